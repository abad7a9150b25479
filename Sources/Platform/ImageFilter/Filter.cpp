/*
 * Keeps the process-wide table of filter descriptions and implements the filter objects made from
 * it. withName looks up a description, creates the instance and attaches the description; values
 * set by key then collect in the instance until outputImage hands the filter to the description's
 * output function, which reads them back through the typed input readers. One mutex guards the
 * table and another, in each filter, guards its inputs and instance name. Neither is held while
 * factories, output functions or change notifications run, so those may call back into this code.
 */
#include "Platform/ImageFilter/Filter.h"

#include <algorithm>

#include "Platform/Foundation/Log.h"

namespace vl {

void registerBuiltinFilters();  // BuiltinFilters.cpp

namespace {

// Descriptions are shared and constant, so a filter keeps the one it was made with even after its
// name is registered again. The ordered map is what makes the name lists come out sorted.
struct Registry {
  std::mutex m;
  std::map<std::string, std::shared_ptr<const FilterDescription>> filters;
};

// Runs the registration once, at the first lookup, and makes other threads wait until it is done.
// Code reached from registerBuiltinFilters must not look filters up, as that would enter the same
// once_flag again and deadlock.
void ensureBuiltins() {
  static std::once_flag builtins;
  std::call_once(builtins, [] { registerBuiltinFilters(); });
}

// The storage; registering never triggers the built-ins, so they can register themselves.
Registry& rawRegistry() {
  // Allocated once and never deleted, so the table can still be used while static objects are
  // destroyed at exit.
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

VL_DEFINE_OBJECT(Filter, Object)

void Filter::registerProperties(ClassInfo&) {}

void Filter::registerFilter(FilterDescription description) {
  if (description.name.empty()) {
    VLLog("Filter: a filter without a name cannot be registered");
    return;
  }
  if (description.displayName.empty()) description.displayName = description.name;
  auto d = std::make_shared<const FilterDescription>(std::move(description));
  Registry& r = rawRegistry();
  std::lock_guard<std::mutex> lock(r.m);
  // Uses d->name because description has been moved from by now.
  r.filters[d->name] = d;
}

std::shared_ptr<const FilterDescription> Filter::descriptionForName(const std::string& name) {
  // Has to come before the lock: registering takes the same mutex, which is not recursive.
  // filterNamesInCategories keeps this order too.
  ensureBuiltins();
  Registry& r = rawRegistry();
  std::lock_guard<std::mutex> lock(r.m);
  auto it = r.filters.find(name);
  return it == r.filters.end() ? nullptr : it->second;
}

bool Filter::isRegistered(const std::string& name) { return descriptionForName(name) != nullptr; }

FilterPtr Filter::withName(const std::string& name) {
  auto d = descriptionForName(name);
  if (!d) return nullptr;
  FilterPtr f = d->factory ? d->factory(name) : std::make_shared<Filter>();
  if (!f) return nullptr;
  // Happens after construction, so a subclass constructor sees an empty description unless it
  // attaches one itself.
  f->attachDescription(d);
  return f;
}

FilterPtr Filter::withName(const std::string& name, const Dictionary& inputs) {
  FilterPtr f = withName(name);
  if (f) {
    // Goes through setValueForKey, so a "name" entry renames the instance, "outputImage" is
    // ignored and a null value removes the input.
    for (const auto& [k, v] : inputs) f->setValueForKey(v, k);
  }
  return f;
}

std::vector<std::string> Filter::filterNamesInCategories(const std::vector<std::string>& categories) {
  ensureBuiltins();
  Registry& r = rawRegistry();
  std::lock_guard<std::mutex> lock(r.m);
  std::vector<std::string> out;
  for (const auto& [name, d] : r.filters) {
    // A filter must belong to all the given categories. Empty strings are skipped, and an empty
    // list matches every filter.
    bool all = std::all_of(categories.begin(), categories.end(), [&](const std::string& c) {
      return c.empty() || std::find(d->categories.begin(), d->categories.end(), c) != d->categories.end();
    });
    if (all) out.push_back(name);
  }
  return out;
}

std::vector<std::string> Filter::filterNamesInCategory(const std::string& category) {
  return filterNamesInCategories({category});
}

std::string Filter::localizedNameForFilterName(const std::string& name) {
  auto d = descriptionForName(name);
  return d ? d->displayName : std::string();
}

void Filter::attachDescription(std::shared_ptr<const FilterDescription> d) {
  description_ = std::move(d);
  // A name already given, for example by the factory, is kept. No lock is taken, so this must run
  // before other threads can see the filter.
  if (instanceName_.empty() && description_) instanceName_ = description_->name;
}

const FilterDescription& Filter::description() const {
  // Stands in for filters not made by name, so callers always get a valid reference; it has no
  // inputs and no output function.
  static const FilterDescription kNone;
  return description_ ? *description_ : kNone;
}

const std::string& Filter::registeredName() const { return description().name; }

std::string Filter::name() const {
  std::lock_guard<std::mutex> lock(m_);
  return instanceName_;
}

void Filter::setName(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(m_);
    instanceName_ = name;
  }
  // Sent after the inner block has released the mutex; an observer calling name() would otherwise
  // deadlock.
  didChangeValueForKey(Keys::name);
}

std::vector<std::string> Filter::inputKeys() const {
  std::vector<std::string> keys;
  for (const auto& a : description().inputs) keys.push_back(a.key);
  return keys;
}

std::vector<std::string> Filter::outputKeys() const { return description().outputKeys; }

// Each input's dictionary sits under its own key beside the filter-level entries. Null attributes
// are left out, so a missing entry means the value isn't defined.
Dictionary Filter::attributes() const {
  using namespace FilterAttribute;
  const FilterDescription& d = description();
  Dictionary out;
  out[kFilterName] = d.name;
  out[kFilterDisplayName] = d.displayName;
  Array cats;
  for (const auto& c : d.categories) cats.push_back(c);
  out[kFilterCategories] = cats;
  for (const auto& a : d.inputs) {
    Dictionary in;
    in[kClass] = a.className;
    if (!a.type.empty()) in[kType] = a.type;
    if (!a.defaultValue.isNull()) in[kDefault] = a.defaultValue;
    if (!a.minimum.isNull()) in[kMin] = a.minimum;
    if (!a.maximum.isNull()) in[kMax] = a.maximum;
    if (!a.sliderMinimum.isNull()) in[kSliderMin] = a.sliderMinimum;
    if (!a.sliderMaximum.isNull()) in[kSliderMax] = a.sliderMaximum;
    if (!a.identity.isNull()) in[kIdentity] = a.identity;
    out[a.key] = in;
  }
  return out;
}

void Filter::setDefaults() {
  for (const auto& a : description().inputs) {
    // Inputs without a default keep their current value, and observers are told of each one set.
    if (!a.defaultValue.isNull()) setValueForKey(a.defaultValue, a.key);
  }
}

Value Filter::valueForKey(const std::string& key) const {
  if (key == "outputImage") return Value(outputImage());
  if (key == "name") return Value(name());
  if (key == "attributes") return Value(attributes());
  // Declared properties take precedence over stored inputs of the same key. The tests above run
  // before the lock because name() and outputImage() may take it themselves.
  if (classInfo().find(key)) return Object::valueForKey(key);
  std::lock_guard<std::mutex> lock(m_);
  auto it = inputs_.find(key);
  return it == inputs_.end() ? Value() : it->second;
}

void Filter::setValueForKey(const Value& value, const std::string& key) {
  if (key == "name") {
    setName(value.stringValue());
    return;
  }
  // The output is computed, so setting it does nothing.
  if (key == "outputImage") return;
  if (classInfo().find(key)) {
    Object::setValueForKey(value, key);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_);
    if (value.isNull()) {
      // Removing the entry instead of storing null makes inputOrDefault fall back to the
      // registered default.
      inputs_.erase(key);
    } else {
      inputs_[key] = value;
    }
  }
  didChangeValueForKey(key);
}

Value Filter::inputValue(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_);
  auto it = inputs_.find(key);
  return it == inputs_.end() ? Value() : it->second;
}

Value Filter::inputOrDefault(const std::string& key) const {
  Value v = inputValue(key);
  if (!v.isNull()) return v;
  for (const auto& a : description().inputs) {
    if (a.key == key) return a.defaultValue;
  }
  return Value();
}

// Reads only the stored value, so an image that was never set is null whatever the description
// says.
FilterImagePtr Filter::imageInput(const std::string& key) const { return inputValue(key).objectAs<FilterImage>(); }

double Filter::numberInput(const std::string& key, double fallback) const {
  Value v = inputOrDefault(key);
  if (v.isNumber() || v.isString()) return v.doubleValue();
  // A vector is accepted as a number through its first component. The fallback applies only when
  // neither the stored value nor the default can be converted.
  if (auto vec = v.objectAs<FilterVector>(); vec && vec->count() > 0) return vec->x();
  return fallback;
}

FilterColorPtr Filter::colorInput(const std::string& key) const { return colorFromValue(inputOrDefault(key)); }

std::vector<double> Filter::vectorInput(const std::string& key) const { return vectorFromValue(inputOrDefault(key)); }

AffineTransform Filter::transformInput(const std::string& key) const {
  return transformFromValue(inputOrDefault(key));
}

FilterPtr Filter::copy() const {
  if (!description_) return nullptr;
  FilterPtr f = withName(description_->name);
  if (!f) return nullptr;
  std::map<std::string, Value> inputs;
  std::string name;
  {
    // Takes inputs and name together as one consistent snapshot, then releases the lock before the
    // new filter's setters run.
    std::lock_guard<std::mutex> lock(m_);
    inputs = inputs_;
    name = instanceName_;
  }
  for (const auto& [k, v] : inputs) f->setValueForKey(v, k);
  f->setName(name);
  return f;
}

FilterImagePtr Filter::outputImage() const {
  const FilterDescription& d = description();
  // Without an output function the result is null; a subclass that overrides this method needs
  // none.
  return d.output ? d.output(*this) : nullptr;
}

}  // namespace vl
