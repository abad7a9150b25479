// Colourise: hue turn, saturation factor and brightness shift per pixel, or a
// one-hue recolouring when the colourise flag is positive.
#include <gtest/gtest.h>

#include "Filters/VLColorHSBAdjustFilter.h"
#include "Filters/VLFilterKernels.h"
#include "FilterTestImages.h"

namespace {

using filtertest::render;

const vl::PixelRect kAll{0, 0, 8, 1};

// Eight colours along one row: primaries, secondaries, a mid tone and grey.
vl::FilterImagePtr palette() {
  static const std::array<std::array<float, 3>, 8> colours{{{1, 0, 0},
                                                             {0, 1, 0},
                                                             {0, 0, 1},
                                                             {1, 1, 0},
                                                             {0, 1, 1},
                                                             {1, 0, 1},
                                                             {0.6f, 0.3f, 0.2f},
                                                             {0.5f, 0.5f, 0.5f}}};
  return filtertest::opaqueImage(8, 1, [](int x, int) { return colours[size_t(x)]; });
}

vl::FilterImagePtr adjusted(const vl::FilterImagePtr& image, std::vector<double> v) {
  auto f = filtertest::makeFilter("VLColorHSBAdjustFilter");
  EXPECT_TRUE(f);
  f->setDefaults();
  f->setInputImage(image);
  f->setInput("inputHSBVector", vl::Value(std::make_shared<vl::FilterVector>(std::move(v))));
  return f->outputImage();
}

VLFilterKernels::HSB hsbOf(const vl::Pixel& p) { return VLFilterKernels::hsbFromRGB(p.r / p.a, p.g / p.a, p.b / p.a); }

TEST(VLColorHSBAdjustFilterTest, NeutralValuesLeaveTheImageUnchanged) {
  auto f = filtertest::makeFilter("VLColorHSBAdjustFilter");
  f->setDefaults();  // (0, 1, 0, 0)
  auto image = palette();
  f->setInputImage(image);
  auto out = f->outputImage();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->extent(), image->extent());
  EXPECT_LT(filtertest::maxAbsDifference(render(out, kAll), render(image, kAll)), 1e-6f);
}

TEST(VLColorHSBAdjustFilterTest, KernelTurnsHueScalesSaturationAndShiftsBrightness) {
  struct Case {
    std::vector<double> v;
    std::array<float, 3> in, out;
  };
  const std::vector<Case> cases{
      {{1.0 / 3, 1, 0, 0}, {1, 0, 0}, {0, 1, 0}},         // a third of a turn: red to green
      {{-1.0 / 3, 1, 0, 0}, {1, 0, 0}, {0, 0, 1}},        // backwards: red to blue
      {{1.5, 1, 0, 0}, {1, 0, 0}, {0, 1, 1}},             // turns wrap: 1.5 is half a turn
      {{0, 0, 0, 0}, {1, 0, 0}, {1, 1, 1}},               // no saturation: grey of the brightness
      {{0, 0.5, 0, 0}, {1, 0, 0}, {1, 0.5f, 0.5f}},       // half saturation
      {{0, 2, 0, 0}, {1, 0.5f, 0.5f}, {1, 0, 0}},         // saturation doubled, capped at 1
      {{0, 1, -0.5, 0}, {1, 0, 0}, {0.5f, 0, 0}},         // darker
      {{0, 1, 0.5, 0}, {0.4f, 0.2f, 0.2f}, {0.9f, 0.45f, 0.45f}},  // brighter, same hue and saturation
      {{0, 1, -2, 0}, {0.3f, 0.6f, 0.9f}, {0, 0, 0}},     // brightness clamps at black
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v[0] << " " << c.v[1] << " " << c.v[2]);
    auto in = filtertest::opaqueImage(1, 1, [&](int, int) { return c.in; });
    vl::Pixel p = render(adjusted(in, c.v), {0, 0, 1, 1}).pixel(0, 0);
    EXPECT_NEAR(p.r, c.out[0], 1e-5);
    EXPECT_NEAR(p.g, c.out[1], 1e-5);
    EXPECT_NEAR(p.b, c.out[2], 1e-5);
    EXPECT_FLOAT_EQ(p.a, 1.0f);
  }
}

TEST(VLColorHSBAdjustFilterTest, KernelKeepsAlphaAndTransparentPixels) {
  auto image = filtertest::rectShape(4, 1, {1, 0, 2, 1}, 1, 0, 0, 0.5f);
  vl::PixelBuffer b = render(adjusted(image, {1.0 / 3, 1, 0, 0}), {0, 0, 4, 1});
  EXPECT_EQ(b.pixel(0, 0), vl::Pixel{});
  EXPECT_NEAR(b.pixel(1, 0).a, 0.5f, 1e-6);
  EXPECT_NEAR(b.pixel(1, 0).g, 0.5f, 1e-5);
  EXPECT_NEAR(b.pixel(1, 0).r, 0.0f, 1e-5);
}

TEST(VLColorHSBAdjustFilterTest, AnyPositiveFlagRecoloursInTheOneHue) {
  const double hue = 0.6;
  const vl::PixelBuffer kernel = render(adjusted(palette(), {hue, 1, 0, 0}), kAll);
  const vl::PixelBuffer reference = render(adjusted(palette(), {hue, 1, 0, 1}), kAll);
  for (double w : {1e-6, 0.5, 1.0, 7.0}) {
    SCOPED_TRACE(w);
    vl::PixelBuffer b = render(adjusted(palette(), {hue, 1, 0, w}), kAll);
    EXPECT_EQ(filtertest::maxAbsDifference(b, reference), 0.0f);
  }
  // Exactly 0 takes the per-pixel branch, which keeps the palette's variety of hues.
  EXPECT_GT(filtertest::maxAbsDifference(kernel, reference), 0.1f);
  // Every coloured pixel of the monochrome result has the hue asked for.
  for (int64_t x = 0; x < 8; ++x) {
    vl::Pixel p = reference.pixel(x, 0);
    VLFilterKernels::HSB h = hsbOf(p);
    if (h.s > 0.05f) {
      EXPECT_NEAR(h.h, hue, 0.01) << x;
    }
  }
  // Saturation 0 in the monochrome branch leaves only greys.
  vl::PixelBuffer grey = render(adjusted(palette(), {hue, 0, 0, 1}), kAll);
  for (int64_t x = 0; x < 8; ++x) EXPECT_LT(hsbOf(grey.pixel(x, 0)).s, 1e-4) << x;
}

TEST(VLColorHSBAdjustFilterTest, BrightnessInTheMonochromeBranchLightens) {
  vl::PixelBuffer base = render(adjusted(palette(), {0.1, 1, 0, 1}), kAll);
  vl::PixelBuffer light = render(adjusted(palette(), {0.1, 1, 0.3, 1}), kAll);
  for (int64_t x = 0; x < 8; ++x) {
    const vl::Pixel a = base.pixel(x, 0), b = light.pixel(x, 0);
    EXPECT_GT(b.r + b.g + b.b, a.r + a.g + a.b) << x;
  }
}

TEST(VLColorHSBAdjustFilterTest, NoImageNoOutput) {
  auto f = filtertest::makeFilter("VLColorHSBAdjustFilter");
  f->setDefaults();
  EXPECT_EQ(f->outputImage(), nullptr);
}

}  // namespace
