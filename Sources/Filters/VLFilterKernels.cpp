/*
 * Builds the descriptions through which filter classes register with the engine, and converts
 * engine colours for the kernels. A filter's initialize() assembles its inputs with the attribute
 * helpers and passes them, with a factory, to registerFilterClass().
 */
#include "Filters/VLFilterKernels.h"

namespace VLFilterKernels {

void registerFilterClass(const char* name, const char* displayName, std::vector<std::string> categories,
                         std::vector<vl::FilterInputAttribute> inputs, std::function<vl::FilterPtr()> make) {
  vl::FilterDescription d;
  d.name = name;
  d.displayName = displayName;
  d.categories = std::move(categories);
  d.inputs = std::move(inputs);
  // The name asked for is ignored: every request makes an instance of the class.
  d.factory = [make = std::move(make)](const std::string&) { return make(); };
  vl::Filter::registerFilter(std::move(d));
}

vl::FilterInputAttribute imageAttribute(const char* key) {
  vl::FilterInputAttribute a;
  a.key = key;
  a.className = vl::FilterAttribute::kClassImage;
  a.type = "CIAttributeTypeImage";
  return a;
}

vl::FilterInputAttribute scalarAttribute(const char* key, vl::Value def, vl::Value min, vl::Value max,
                                     vl::Value sliderMin, vl::Value sliderMax, const char* type) {
  vl::FilterInputAttribute a;
  a.key = key;
  a.className = vl::FilterAttribute::kClassNumber;
  a.type = type;
  // The default and bounds are only recorded here, not applied to input values; an empty Value
  // leaves that entry without a number.
  a.defaultValue = std::move(def);
  a.minimum = std::move(min);
  a.maximum = std::move(max);
  a.sliderMinimum = std::move(sliderMin);
  a.sliderMaximum = std::move(sliderMax);
  // Set whatever the default is: the glow's "inputWidth" has default 1 but identity 0.
  a.identity = 0.0;
  return a;
}

vl::FilterInputAttribute colorAttribute(const char* key, vl::Value def) {
  vl::FilterInputAttribute a;
  a.key = key;
  a.className = vl::FilterAttribute::kClassColor;
  a.type = "CIAttributeTypeColor";
  // The default may be an empty Value, as for the stroke's "inputColor"; the filter then picks its
  // own fallback colour when it renders.
  a.defaultValue = std::move(def);
  return a;
}

vl::FilterInputAttribute vectorAttribute(const char* key, std::vector<double> def, const char* type) {
  vl::FilterInputAttribute a;
  a.key = key;
  a.className = vl::FilterAttribute::kClassVector;
  a.type = type;
  a.defaultValue = vl::Value(std::make_shared<vl::FilterVector>(std::move(def)));
  return a;
}

vl::Pixel premultipliedColor(const vl::FilterColor& c) {
  // Kernels scale and add premultiplied pixels, so colour is multiplied by alpha first: (1, 0.5,
  // 0) at alpha 0.5 becomes (0.5, 0.25, 0, 0.5).
  return vl::detail::premultiply(float(c.red()), float(c.green()), float(c.blue()), float(c.alpha()));
}

}  // namespace VLFilterKernels
