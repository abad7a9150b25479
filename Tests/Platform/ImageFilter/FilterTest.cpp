/*
 * Checks filters obtained by name: reading and setting inputs by key, copying, adding a filter
 * class at run time, and rendering the built-in ones. A test gets its filter from
 * Filter::withName, gives it inputs, and then judges the values read back or the pixels that
 * render() makes from outputImage(). The registry is shared by the whole process and no test here
 * takes an entry out again, so a registered name must not be one that another test expects to be
 * absent.
 */
#include <gtest/gtest.h>

#include "ImageFilterTestSupport.h"

using namespace vl;
using namespace iftest;

TEST(Filter, MadeByNameWithInputsByKeyAndDefaults) {
  EXPECT_EQ(Filter::withName("NoSuchFilter"), nullptr);
  EXPECT_EQ(Filter::withName("Default"), nullptr);
  auto f = Filter::withName("CIColorControls");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->registeredName(), "CIColorControls");
  EXPECT_EQ(f->name(), "CIColorControls");
  // Inputs are null until they are set or setDefaults() runs; withName() alone does not fill them
  // in.
  EXPECT_TRUE(f->valueForKey("inputSaturation").isNull());
  f->setDefaults();
  EXPECT_EQ(f->valueForKey("inputSaturation").doubleValue(), 1.0);
  EXPECT_EQ(f->valueForKey("inputBrightness").doubleValue(), 0.0);
  EXPECT_EQ(f->valueForKey("inputContrast").doubleValue(), 1.0);
  EXPECT_EQ(f->inputKeys(), (std::vector<std::string>{"inputImage", "inputSaturation", "inputBrightness", "inputContrast"}));
  Dictionary attrs = f->attributes();
  EXPECT_EQ(attrs["CIAttributeFilterName"].stringValue(), "CIColorControls");
  EXPECT_EQ(attrs["inputContrast"]["CIAttributeDefault"].doubleValue(), 1.0);
  EXPECT_EQ(attrs["inputImage"]["CIAttributeClass"].stringValue(), "CIImage");
  // Observers of an input key hear of each set; key paths through "name" work.
  int heard = 0;
  // The expected value adds 1 and any other adds 100, so a total of 1 proves a single call
  // carrying 0.25. A repeated call would give 2, a wrong value 100.
  auto obs = f->observe("inputBrightness", [&](const Value& v) { heard += v.doubleValue() == 0.25 ? 1 : 100; });
  f->setValueForKeyPath(0.25, "inputBrightness");
  EXPECT_EQ(heard, 1);
  f->setValueForKey("colorize", "name");
  EXPECT_EQ(f->name(), "colorize");
  // outputImage by key.
  f->setInputImage(FilterImage::imageWithColor(1, 1, 1, 1));
  EXPECT_TRUE(f->valueForKey("outputImage").objectAs<FilterImage>());
  // A copy has the same inputs and name and changes independently.
  auto c = f->copy();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name(), "colorize");
  EXPECT_EQ(c->valueForKey("inputBrightness").doubleValue(), 0.25);
  c->setValueForKey(0.5, "inputBrightness");
  EXPECT_EQ(f->valueForKey("inputBrightness").doubleValue(), 0.25);
  // A Filter constructed directly, without a registered name behind it, copies to null.
  EXPECT_EQ(Filter().copy(), nullptr);
}

namespace {
// Scales all four premultiplied components by one factor, so the colour keeps its ratio to alpha
// while coverage falls: opaque white at 0.5 becomes 0.5 in each component.
class HalfAlphaFilter : public Filter {
 public:
  FilterImagePtr outputImage() const override {
    auto in = imageInput();
    if (!in) return nullptr;
    // The fallback serves filters on which setDefaults() was never called, as in the test below.
    // Keep it equal to the default in the description.
    float k = float(numberInput("inputFactor", 0.5));
    return FilterImage::imageWithColorKernel(
        [k](const Pixel* p, Point) { return Pixel{p[0].r * k, p[0].g * k, p[0].b * k, p[0].a * k}; }, {in},
        in->extent());
  }
};
}  // namespace

TEST(Filter, FiltersOfTheProgramRegisterByName) {
  FilterDescription d;
  d.name = "TestHalfAlphaFilter";
  d.displayName = "Half Alpha";
  d.categories = {FilterCategory::kCompositeOperation};
  FilterInputAttribute factor;
  factor.key = "inputFactor";
  factor.className = FilterAttribute::kClassNumber;
  factor.defaultValue = 0.5;
  d.inputs = {factor};
  // Makes a new object per call, so filters of this name do not share inputs.
  d.factory = [](const std::string&) { return std::make_shared<HalfAlphaFilter>(); };
  Filter::registerFilter(d);
  auto f = Filter::withName("TestHalfAlphaFilter");
  ASSERT_TRUE(f);
  // The cast shows that withName() hands out the factory's own object, not a generic Filter.
  EXPECT_TRUE(std::dynamic_pointer_cast<HalfAlphaFilter>(f));
  EXPECT_EQ(Filter::localizedNameForFilterName("TestHalfAlphaFilter"), "Half Alpha");
  auto names = Filter::filterNamesInCategory(FilterCategory::kCompositeOperation);
  EXPECT_NE(std::find(names.begin(), names.end(), "TestHalfAlphaFilter"), names.end());
  f->setInputImage(FilterImage::imageWithColor(1, 1, 1, 1));
  EXPECT_FLOAT_EQ(render(f->outputImage(), {0, 0, 1, 1}).pixel(0, 0).a, 0.5f);
  // outputImage() has to be asked for again after an input changes; the new image then uses 0.25.
  f->setInput("inputFactor", 0.25);
  EXPECT_FLOAT_EQ(render(f->outputImage(), {0, 0, 1, 1}).pixel(0, 0).a, 0.25f);
}

TEST(Filter, EveryNamedBuiltInExists) {
  for (const char* n :
       {"CIGaussianBlur", "CIHeightFieldFromMask", "CIAffineTile", "CIAffineTransform", "CICrop", "CIBlendWithMask",
        "CIColorControls", "CIColorInvert", "CIColorMatrix", "CIMaskToAlpha", "CIHueAdjust", "CIColorMonochrome",
        "CIConstantColorGenerator", "CIShadedMaterial", "CIWhitePointAdjust", "CILanczosScaleTransform",
        "CISourceOverCompositing", "CISourceInCompositing", "CIMultiplyCompositing"}) {
    auto f = Filter::withName(n);
    ASSERT_TRUE(f) << n;
    f->setDefaults();  // defaults alone must not crash, with or without an image
    (void)f->outputImage();
    f->setInputImage(makeImage({0, 0, 8, 8}, patternPixel));
    // These keys are set on every filter, whether it declares them or not: CIColorControls has no
    // mask input. Setting an undeclared key must therefore be harmless.
    f->setInput("inputBackgroundImage", Value(makeImage({0, 0, 8, 8}, patternPixel)));
    f->setInput("inputMaskImage", Value(makeImage({0, 0, 8, 8}, patternPixel)));
    f->setInput("inputShadingImage", Value(makeImage({0, 0, 8, 8}, patternPixel)));
    auto out = f->outputImage();
    ASSERT_TRUE(out) << n;
    PixelBuffer b = render(out, {0, 0, 8, 8});
    for (int64_t i = 0; i < 64; ++i) {
      const float* p = b.data() + i * 4;
      // Valid premultiplied output has alpha in 0..1 and no colour above alpha, give or take
      // rounding. A NaN fails too, since comparisons with it are false.
      ASSERT_TRUE(p[3] >= 0 && p[3] <= 1.0001f && p[0] <= p[3] + 1e-4f && p[1] <= p[3] + 1e-4f && p[2] <= p[3] + 1e-4f)
          << n << " pixel " << i;
    }
  }
}
