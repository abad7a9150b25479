#pragma once
// Named property keys. Every class with key-value properties names its keys
// in a public nested `struct Keys`, a member per key named as the key string,
// and uses the members in its registration, its change notices and its
// observers; callers use them too. The struct derives from the superclass's
// Keys, so a subclass's Keys also holds the inherited keys:
//
//   struct Keys : VL3Unit2D::Keys {
//     VL_KEYS(color, tintColor, blur)
//     VL_STORED_KEYS(isGlow, key_isGlow)
//   };
//
// VL_KEYS(a, b) declares `static constexpr const char* a = "a";` and so on and
// lists the class's own keys in `names`. VL_STORED_KEYS(member, constant, ...)
// declares keys that are also stored dictionary keys from the constant (the
// string is written once) and lists them in `storedNames`; a constant whose
// string is not the member's name does not compile. Tests walk both lists to
// check that each key is one the class answers. vl::keyPath joins keys into
// a key path.
#include <string>
#include <string_view>

#define VL_KEYS_PARENS ()
#define VL_KEYS_EXPAND(...) VL_KEYS_EXPAND3(VL_KEYS_EXPAND3(VL_KEYS_EXPAND3(VL_KEYS_EXPAND3(__VA_ARGS__))))
#define VL_KEYS_EXPAND3(...) VL_KEYS_EXPAND2(VL_KEYS_EXPAND2(VL_KEYS_EXPAND2(VL_KEYS_EXPAND2(__VA_ARGS__))))
#define VL_KEYS_EXPAND2(...) VL_KEYS_EXPAND1(VL_KEYS_EXPAND1(VL_KEYS_EXPAND1(VL_KEYS_EXPAND1(__VA_ARGS__))))
#define VL_KEYS_EXPAND1(...) __VA_ARGS__

// macro(a) for each argument.
#define VL_KEYS_FOR_EACH(macro, ...) __VA_OPT__(VL_KEYS_EXPAND(VL_KEYS_FOR_EACH_HELPER(macro, __VA_ARGS__)))
#define VL_KEYS_FOR_EACH_HELPER(macro, a, ...) \
  macro(a) __VA_OPT__(VL_KEYS_FOR_EACH_AGAIN VL_KEYS_PARENS(macro, __VA_ARGS__))
#define VL_KEYS_FOR_EACH_AGAIN() VL_KEYS_FOR_EACH_HELPER

// macro(a, b) for each pair of arguments.
#define VL_KEYS_FOR_EACH_PAIR(macro, ...) __VA_OPT__(VL_KEYS_EXPAND(VL_KEYS_FOR_EACH_PAIR_HELPER(macro, __VA_ARGS__)))
#define VL_KEYS_FOR_EACH_PAIR_HELPER(macro, a, b, ...) \
  macro(a, b) __VA_OPT__(VL_KEYS_FOR_EACH_PAIR_AGAIN VL_KEYS_PARENS(macro, __VA_ARGS__))
#define VL_KEYS_FOR_EACH_PAIR_AGAIN() VL_KEYS_FOR_EACH_PAIR_HELPER

#define VL_KEYS_MEMBER(name) static constexpr const char* name = #name;
#define VL_KEYS_NAME(name) name,
#define VL_KEYS_STORED_MEMBER(name, stored)  \
  static constexpr const char* name = stored; \
  static_assert(std::string_view(stored) == #name, "a key member is named as its string");
#define VL_KEYS_STORED_NAME(name, stored) name,

#define VL_KEYS(...)                                   \
  VL_KEYS_FOR_EACH(VL_KEYS_MEMBER, __VA_ARGS__)        \
  static constexpr const char* const names[] = {VL_KEYS_FOR_EACH(VL_KEYS_NAME, __VA_ARGS__)};

#define VL_STORED_KEYS(...)                                  \
  VL_KEYS_FOR_EACH_PAIR(VL_KEYS_STORED_MEMBER, __VA_ARGS__) \
  static constexpr const char* const storedNames[] = {VL_KEYS_FOR_EACH_PAIR(VL_KEYS_STORED_NAME, __VA_ARGS__)};

namespace vl {

// The key path "a.b.c" of the keys a, b and c.
template <class... Rest>
std::string keyPath(std::string_view first, Rest... rest) {
  std::string path(first);
  ((path += '.', path += std::string_view(rest)), ...);
  return path;
}

}  // namespace vl
