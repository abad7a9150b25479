#pragma once
// Filter: a named image filter with inputs set by key ("inputImage",
// "inputRadius", ...) and an "outputImage". Filters are made by name from a
// process-wide registry that holds every built-in filter and any filter the
// program registers (name -> description with display name, categories, input
// attributes and a factory). A filter answers the key "outputImage" with a new
// lazy FilterImage made from its current inputs.
//
// A filter made by name starts without input values; built-in filters read a
// missing input as its default, and setDefaults() stores every default.
//
// A new filter is either a subclass overriding outputImage() or a plain
// description whose `output` function computes the image from the filter's inputs.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Foundation/Object.h"
#include "Platform/ImageFilter/FilterImage.h"
#include "Platform/ImageFilter/FilterValues.h"

namespace vl {

class Filter;
using FilterPtr = std::shared_ptr<Filter>;

// Category names.
namespace FilterCategory {
inline constexpr const char* kCompositeOperation = "CICategoryCompositeOperation";
inline constexpr const char* kBlur = "CICategoryBlur";
inline constexpr const char* kColorAdjustment = "CICategoryColorAdjustment";
inline constexpr const char* kColorEffect = "CICategoryColorEffect";
inline constexpr const char* kGeometryAdjustment = "CICategoryGeometryAdjustment";
inline constexpr const char* kGenerator = "CICategoryGenerator";
inline constexpr const char* kStylize = "CICategoryStylize";
inline constexpr const char* kTileEffect = "CICategoryTileEffect";
inline constexpr const char* kStillImage = "CICategoryStillImage";
inline constexpr const char* kVideo = "CICategoryVideo";
inline constexpr const char* kInterlaced = "CICategoryInterlaced";
inline constexpr const char* kNonSquarePixels = "CICategoryNonSquarePixels";
inline constexpr const char* kBuiltIn = "CICategoryBuiltIn";
}  // namespace FilterCategory

// Attribute dictionary keys and input classes, as the attributes dictionary spells them.
namespace FilterAttribute {
inline constexpr const char* kFilterName = "CIAttributeFilterName";
inline constexpr const char* kFilterDisplayName = "CIAttributeFilterDisplayName";
inline constexpr const char* kFilterCategories = "CIAttributeFilterCategories";
inline constexpr const char* kClass = "CIAttributeClass";
inline constexpr const char* kType = "CIAttributeType";
inline constexpr const char* kDefault = "CIAttributeDefault";
inline constexpr const char* kMin = "CIAttributeMin";
inline constexpr const char* kMax = "CIAttributeMax";
inline constexpr const char* kSliderMin = "CIAttributeSliderMin";
inline constexpr const char* kSliderMax = "CIAttributeSliderMax";
inline constexpr const char* kIdentity = "CIAttributeIdentity";
inline constexpr const char* kDisplayName = "CIAttributeDisplayName";
inline constexpr const char* kClassImage = "CIImage";
inline constexpr const char* kClassNumber = "NSNumber";
inline constexpr const char* kClassColor = "CIColor";
inline constexpr const char* kClassVector = "CIVector";
inline constexpr const char* kClassTransform = "NSAffineTransform";
}  // namespace FilterAttribute

struct FilterInputAttribute {
  std::string key;
  std::string className;  // FilterAttribute::kClass...
  std::string type;       // "CIAttributeTypeScalar", ... or empty
  Value defaultValue;     // null: no default entry
  Value minimum, maximum, sliderMinimum, sliderMaximum, identity;
};

struct FilterDescription {
  std::string name;
  std::string displayName;
  std::vector<std::string> categories;
  std::vector<FilterInputAttribute> inputs;
  std::vector<std::string> outputKeys{"outputImage"};
  // Makes an instance (receives the name asked for); empty: a plain Filter.
  std::function<FilterPtr(const std::string& name)> factory;
  // For plain filters: the output image from the filter's inputs.
  std::function<FilterImagePtr(const Filter& filter)> output;
};

class Filter : public Object {
  VL_OBJECT(Filter, Object)

  struct Keys : Object::Keys {
    VL_KEYS(name)
  };

 public:
  Filter() = default;

  // A new filter of a registered name, or null for an unknown name.
  static FilterPtr withName(const std::string& name);
  // The same with inputs set from a dictionary of key -> value.
  static FilterPtr withName(const std::string& name, const Dictionary& inputs);
  // Adds a filter to the registry or replaces the one of the same name.
  static void registerFilter(FilterDescription description);
  static bool isRegistered(const std::string& name);
  // Names of the registered filters in a category (every filter for an empty category), sorted.
  static std::vector<std::string> filterNamesInCategory(const std::string& category);
  static std::vector<std::string> filterNamesInCategories(const std::vector<std::string>& categories);
  // The display name, or the empty string for an unknown filter.
  static std::string localizedNameForFilterName(const std::string& name);
  static std::shared_ptr<const FilterDescription> descriptionForName(const std::string& name);

  // The registered name this filter was made under.
  const std::string& registeredName() const;
  // A name of the instance (starts as the registered name; layers find their filters by it).
  std::string name() const;
  void setName(const std::string& name);
  const FilterDescription& description() const;

  std::vector<std::string> inputKeys() const;
  std::vector<std::string> outputKeys() const;
  // The attributes dictionary: name, display name, categories and one
  // dictionary per input key.
  Dictionary attributes() const;
  // Sets every input that has a default to that default.
  virtual void setDefaults();

  // Input values: set by key (observers of the key are told), read back by key.
  // "outputImage" answers outputImage(), "name" the instance name.
  Value valueForKey(const std::string& key) const override;
  void setValueForKey(const Value& value, const std::string& key) override;
  // Any key names an input.
  bool definesKey(const std::string&) const override { return true; }
  // The stored input, or null.
  Value inputValue(const std::string& key) const;
  // The stored input, or the input's registered default.
  Value inputOrDefault(const std::string& key) const;
  FilterImagePtr imageInput(const std::string& key = "inputImage") const;
  double numberInput(const std::string& key, double fallback = 0) const;
  FilterColorPtr colorInput(const std::string& key) const;
  std::vector<double> vectorInput(const std::string& key) const;
  AffineTransform transformInput(const std::string& key) const;

  // Convenience for code: set an input directly.
  void setInput(const std::string& key, const Value& value) { setValueForKey(value, key); }
  void setInputImage(const FilterImagePtr& image) { setValueForKey(Value(image), "inputImage"); }

  // A new filter of the same registered name with the same inputs and instance
  // name (made through the registry, so subclasses copy too); null for a filter
  // that was not made by name.
  FilterPtr copy() const;

  // A new image from the current inputs; null when a required input is missing.
  virtual FilterImagePtr outputImage() const;

 protected:
  // Subclasses may call this before registration is complete (they receive the
  // description from withName anyway).
  void attachDescription(std::shared_ptr<const FilterDescription> d);

 private:
  std::shared_ptr<const FilterDescription> description_;
  std::string instanceName_;
  mutable std::mutex m_;
  std::map<std::string, Value> inputs_;
};

}  // namespace vl
