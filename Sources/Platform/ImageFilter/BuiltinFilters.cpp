/*
 * Describes the built-in filters and registers them with Filter. The small helpers fill in one
 * input description each, and add joins them with names, categories and an output closure into a
 * FilterDescription. When a closure runs it reads the current inputs from the Filter it is given
 * and returns a FilterImage. Those that take an image answer null without one, and several return
 * the input itself when the settings would change nothing.
 */
#include "Platform/ImageFilter/BuiltinFilters.h"

#include <cmath>

#include "Platform/ImageFilter/GaussianBlur.h"
#include "Platform/ImageFilter/LanczosScale.h"

namespace vl {

void registerBuiltinFilters() {
  builtin::registerGeometryFilters();
  builtin::registerColorFilters();
  builtin::registerCompositingFilters();
  builtin::registerStylizeFilters();
}

namespace builtin {

FilterInputAttribute image(const char* key) {
  FilterInputAttribute a;
  a.key = key;
  a.className = FilterAttribute::kClassImage;
  a.type = "CIAttributeTypeImage";
  return a;
}

// An empty Value leaves a bound open, as for the maximum of inputRadius. The bounds only describe
// the input here, so the closures check the numbers they read themselves.
FilterInputAttribute scalar(const char* key, double def, Value min, Value max, Value sliderMin, Value sliderMax,
                            Value identity, const char* type) {
  FilterInputAttribute a;
  a.key = key;
  a.className = FilterAttribute::kClassNumber;
  a.type = type;
  a.defaultValue = def;
  a.minimum = min;
  a.maximum = max;
  a.sliderMinimum = sliderMin;
  a.sliderMaximum = sliderMax;
  a.identity = identity;
  return a;
}

FilterInputAttribute color(const char* key, double r, double g, double b, double a) {
  FilterInputAttribute at;
  at.key = key;
  at.className = FilterAttribute::kClassColor;
  at.type = "CIAttributeTypeColor";
  at.defaultValue = Value(FilterColor::make(r, g, b, a));
  return at;
}

FilterInputAttribute vector(const char* key, std::vector<double> def, const char* type) {
  FilterInputAttribute a;
  a.key = key;
  a.className = FilterAttribute::kClassVector;
  a.type = type;
  a.defaultValue = Value(std::make_shared<FilterVector>(std::move(def)));
  return a;
}

FilterInputAttribute transform(const char* key) {
  FilterInputAttribute a;
  a.key = key;
  a.className = FilterAttribute::kClassTransform;
  a.type = "CIAttributeTypeTransform";
  a.defaultValue = Value(FilterTransform::make(AffineTransform::identity()));
  return a;
}

void add(const char* name, const char* displayName, std::vector<std::string> categories,
         std::vector<FilterInputAttribute> inputs, std::function<FilterImagePtr(const Filter&)> output) {
  FilterDescription d;
  d.name = name;
  d.displayName = displayName;
  d.categories = std::move(categories);
  // Added for every filter registered through here, so callers list only the other categories.
  d.categories.push_back(FilterCategory::kBuiltIn);
  d.inputs = std::move(inputs);
  d.output = std::move(output);
  Filter::registerFilter(std::move(d));
}

// A radius of 25000 is treated as 10000.
constexpr double kMaxBlurRadius = 10000;

void registerGeometryFilters() {
  using namespace FilterCategory;
  add("CIGaussianBlur", "Gaussian Blur", {kBlur, kStillImage, kVideo},
      {image(), scalar("inputRadius", 10, 0.0, Value(), 0.0, 100.0, 0.0, "CIAttributeTypeDistance")},
      [](const Filter& f) -> FilterImagePtr {
        auto in = f.imageInput();
        if (!in) return nullptr;
        // The fallback repeats the default declared for this input above; the two have to be
        // changed together.
        double r = f.numberInput("inputRadius", 10);
        // Written as a negation so that NaN is caught along with zero and negative radii. A
        // positive radius too small to reach a neighbouring pixel also returns the input
        // unchanged, without creating an operator.
        if (!(r > 0) || GaussianBlurOperator::reachForRadius(r) == 0) return in;
        // Radii beyond any drawing's size only cost memory.
        r = std::min(r, kMaxBlurRadius);
        return FilterImage::imageWithOperator(std::make_shared<GaussianBlurOperator>(r), {in});
      });

  add("CIAffineTransform", "Affine Transform", {kGeometryAdjustment, kStillImage, kVideo},
      {image(), transform()}, [](const Filter& f) -> FilterImagePtr {
        auto in = f.imageInput();
        return in ? in->imageByApplyingTransform(f.transformInput("inputTransform")) : nullptr;
      });

  add("CIAffineTile", "Affine Tile", {kTileEffect, kStillImage, kVideo}, {image(), transform()},
      [](const Filter& f) -> FilterImagePtr {
        auto in = f.imageInput();
        return in ? in->imageByTiling(f.transformInput("inputTransform")) : nullptr;
      });

  // The default rectangle starts near -9e307 and is about 1.8e308 wide and high, so it extends
  // equally far on both sides of the origin. Its far edge stays near 9e307, within the range of a
  // double.
  add("CICrop", "Crop", {kGeometryAdjustment, kStillImage, kVideo},
      {image(), vector("inputRectangle", {-8.988465674311579e307, -8.988465674311579e307, 1.7976931348623157e308,
                                          1.7976931348623157e308},
                       "CIAttributeTypeRectangle")},
      [](const Filter& f) -> FilterImagePtr {
        auto in = f.imageInput();
        if (!in) return nullptr;
        Rect r = rectFromValue(f.inputOrDefault("inputRectangle"), infiniteRect());
        // An infinite rectangle cuts nothing off, so no crop step is added.
        if (isInfiniteRect(r)) return in;
        return in->imageByCroppingToRect(r);
      });

  add("CILanczosScaleTransform", "Lanczos Scale Transform", {kGeometryAdjustment, kStillImage, kVideo},
      {image(), scalar("inputScale", 1, 0.0, Value(), 0.05, 1.5, 1.0),
       scalar("inputAspectRatio", 1, 0.0, Value(), 0.05, 2.0, 1.0)},
      [](const Filter& f) -> FilterImagePtr {
        auto in = f.imageInput();
        if (!in) return nullptr;
        double s = f.numberInput("inputScale", 1), k = f.numberInput("inputAspectRatio", 1);
        // The negated tests also reject NaN. Unusable scales give an empty image, which callers
        // can tell from the null of a missing input. The product is checked as well as s because
        // both become factors: s = 200 with k = 100 passes the test on s but gives 20000.
        if (!(s > 0) || !(k > 0) || s * k > 1e4 || s > 1e4) return FilterImage::emptyImage();
        if (s == 1 && k == 1) return in;
        // The aspect ratio affects only the first factor: a scale of 0.5 with ratio 2 gives 1 and
        // 0.5.
        return FilterImage::imageWithOperator(std::make_shared<LanczosScaleOperator>(s * k, s), {in});
      });

  // This filter has no image input, so its result depends on the colour alone and is null only
  // when no colour can be read.
  add("CIConstantColorGenerator", "Constant Color", {kGenerator, kStillImage, kVideo},
      {color("inputColor", 1, 0, 0, 1)}, [](const Filter& f) -> FilterImagePtr {
        auto c = f.colorInput("inputColor");
        return c ? FilterImage::imageWithColor(*c) : nullptr;
      });
}

}  // namespace builtin
}  // namespace vl
