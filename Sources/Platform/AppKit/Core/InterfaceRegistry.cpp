/*
 * Maps names to builder functions behind one mutex, so that code can ask for an interface without
 * knowing who builds it. Registration fills the map, and load copies a builder out and runs it
 * with the caller's owner pointer.
 */
#include "Platform/AppKit/Core/InterfaceRegistry.h"

#include <map>
#include <mutex>

#include "Platform/Foundation/Log.h"

namespace vl {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, InterfaceRegistry::Builder> builders;
};

Registry& registry() {
  // Made on first use, so builders can be registered during static initialization, whatever the
  // order of the source files.
  static Registry r;
  return r;
}

}  // namespace

void InterfaceRegistry::registerInterface(const std::string& name, Builder builder) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (builder)
    r.builders[name] = std::move(builder);
  else
    r.builders.erase(name);
}

bool InterfaceRegistry::hasInterface(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.builders.count(name) != 0;
}

std::vector<std::string> InterfaceRegistry::registeredInterfaces() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<std::string> names;
  for (const auto& [name, builder] : r.builders) names.push_back(name);
  return names;
}

std::any InterfaceRegistry::load(const std::string& name, void* owner) {
  Builder builder;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.builders.find(name);
    if (it == r.builders.end()) return {};
    // The copy keeps the builder alive even if its name is replaced or removed while it runs.
    builder = it->second;
  }
  // Called without the lock: a builder may load further interfaces.
  return builder(owner);
}

void InterfaceRegistry::reportWrongType(const std::string& name) {
  logMessage("interface \"%s\" did not build the expected object", name.c_str());
}

}  // namespace vl
