/*
 * Keeps a process-wide list of named transformers behind one mutex and supplies fallback behaviour
 * for reverse transformation and number reading. Lookups hand out shared ownership, so a
 * transformer in use survives being replaced or removed.
 */
#include "Platform/Foundation/ValueTransformer.h"

#include <algorithm>
#include <mutex>
#include <typeinfo>
#include <utility>

#include "Platform/Foundation/Log.h"

namespace vl {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::shared_ptr<ValueTransformer>>> entries;
};

Registry& registry() {
  // Built on first use, so static initialisers elsewhere can already register.
  static Registry r;
  return r;
}

}  // namespace

Value ValueTransformer::reverseTransformedValue(const Value& value) const {
  if (!allowsReverseTransformation()) {
    logMessage("%s does not support reverse transformation", typeid(*this).name());
    return Value();
  }
  // Without an override the forward transform is applied again, which undoes it only when it is
  // its own inverse, like negation.
  return transformedValue(value);
}

bool ValueTransformer::numberFromValue(const Value& value, double* number) {
  if (!value.isNumber() && !value.isString()) return false;
  // Text without a number, such as "abc", is accepted and gives 0; a refused value leaves the
  // output untouched.
  if (number) *number = value.doubleValue();
  return true;
}

void ValueTransformer::setValueTransformer(const std::string& name, std::shared_ptr<ValueTransformer> transformer) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Replacing keeps the entry's place, so names stay in order of first registration.
  auto it = std::find_if(r.entries.begin(), r.entries.end(), [&](const auto& e) { return e.first == name; });
  if (!transformer) {
    if (it != r.entries.end()) r.entries.erase(it);
    return;
  }
  if (it != r.entries.end())
    it->second = std::move(transformer);
  else
    r.entries.emplace_back(name, std::move(transformer));
}

std::shared_ptr<ValueTransformer> ValueTransformer::valueTransformerForName(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (const auto& e : r.entries)
    if (e.first == name) return e.second;
  return nullptr;
}

std::vector<std::string> ValueTransformer::registeredNames() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<std::string> names;
  names.reserve(r.entries.size());
  for (const auto& e : r.entries) names.push_back(e.first);
  return names;
}

}  // namespace vl
