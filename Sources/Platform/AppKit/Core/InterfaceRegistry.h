#pragma once
// InterfaceRegistry: named interface builders standing in for interface
// files. The widget layer registers one builder per name ("Document",
// "Preferences", "Assistant", ...); model code asks for an interface by name
// and an owner, and without a registered builder (headless use) gets nothing.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl {

class InterfaceRegistry {
 public:
  // Builds the interface for an owner and answers its top object, usually a
  // std::shared_ptr of a controller.
  using Builder = std::function<std::any(void* owner)>;

  // A null builder removes the name.
  static void registerInterface(const std::string& name, Builder builder);
  static bool hasInterface(const std::string& name);
  static std::vector<std::string> registeredInterfaces();

  // The built top object; empty when nothing is registered under the name.
  static std::any load(const std::string& name, void* owner);
  // The top object as a std::shared_ptr<T>; null when nothing is registered
  // or the builder answered something else (logged).
  template <class T>
  static std::shared_ptr<T> loadAs(const std::string& name, void* owner) {
    std::any top = load(name, owner);
    if (!top.has_value()) return nullptr;
    if (auto* p = std::any_cast<std::shared_ptr<T>>(&top)) return *p;
    reportWrongType(name);
    return nullptr;
  }

 private:
  static void reportWrongType(const std::string& name);
};

}  // namespace vl
