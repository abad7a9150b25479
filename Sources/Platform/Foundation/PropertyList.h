#pragma once
// Property lists: reading and writing Values in the XML and the binary
// ("bplist00") property-list formats.
//
// Mapping of Value types:
//   Boolean, Integer (signed 64-bit and unsigned up to 2^64-1), Real, String
//   (UTF-8 in memory), Data, Date, Array and Dictionary map to their
//   property-list kinds one to one. Point, Size, Rect and Range are written as
//   their string forms ("{x, y}" and so on) and read back as strings.
//   A PlistUID object (below) is the archive reference type: the binary
//   format stores it as its own kind (marker 0x8n); the XML format, which has
//   no such kind, stores it as the dictionary {"CF$UID": n} and reads such a
//   dictionary back as a PlistUID.
//   Null and any other object have no property-list form: writing one fails.
//
// Readers never trust their input: malformed, truncated, cyclic, absurdly
// large or too deeply nested input is refused with a logged error and a null
// result.
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

namespace vl {

// A reference to an object of a keyed archive (an index into "$objects").
class PlistUID : public Object {
  VL_OBJECT(PlistUID, Object)

  struct Keys : Object::Keys {
    VL_KEYS(value)
  };

 public:
  explicit PlistUID(uint64_t value = 0) : value_(value) {}
  uint64_t value() const { return value_; }
  bool isEqual(const Object& other) const override;

  static Value make(uint64_t value) { return Value(std::make_shared<PlistUID>(value)); }
  // The UID held by a value, or nothing when it holds none.
  static std::optional<uint64_t> from(const Value& v);

 private:
  uint64_t value_;
};

namespace PropertyList {

enum class Format { XML, Binary };

// Containers nested deeper than this are refused by readers and writers.
constexpr int kMaxDepth = 512;

// A binary list may reference one object many times; the reader shares such
// a value instead of copying it, and refuses a list whose values, each shared
// one counted once per reference with all it holds, pass this number.
constexpr uint64_t kMaxObjects = 1'000'000;

// Detects the format (binary "bplist00" or XML); answers null and sets *error
// (and logs) on any malformed input.
Value read(const Data& bytes, Format* formatOut = nullptr, std::string* error = nullptr);
std::optional<Data> write(const Value& value, Format format, std::string* error = nullptr);
Value readFile(const std::string& path, Format* formatOut = nullptr, std::string* error = nullptr);
// Atomic: the file is replaced only when the whole list was written.
bool writeFile(const Value& value, const std::string& path, Format format, std::string* error = nullptr);

}  // namespace PropertyList
}  // namespace vl
