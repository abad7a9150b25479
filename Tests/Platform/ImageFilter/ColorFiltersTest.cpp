#include <gtest/gtest.h>

#include <cmath>

#include "ImageFilterTestSupport.h"

using namespace vl;
using namespace iftest;

namespace {
Pixel one(const FilterImagePtr& img) { return render(img, {0, 0, 1, 1}).pixel(0, 0); }
FilterImagePtr px(float r, float g, float b, float a) {
  return makeImage({0, 0, 1, 1}, [=](int64_t, int64_t) { return Pixel{r * a, g * a, b * a, a}; });
}
void expectStraight(const Pixel& p, float r, float g, float b, float a) {
  EXPECT_NEAR(p.a, a, 1e-4);
  ASSERT_GT(p.a, 0);
  EXPECT_NEAR(p.r / p.a, r, 1e-3);
  EXPECT_NEAR(p.g / p.a, g, 1e-3);
  EXPECT_NEAR(p.b / p.a, b, 1e-3);
}
}  // namespace

TEST(ColorFilters, PerPixelFormulasOnStraightColour) {
  auto src = px(0.2f, 0.6f, 0.9f, 0.5f);
  expectStraight(one(apply("CIColorInvert", {{"inputImage", Value(src)}})), 0.8f, 0.4f, 0.1f, 0.5f);
  // Colour matrix: swap red and blue, alpha times 0.5.
  auto cm = apply("CIColorMatrix", {{"inputImage", Value(src)},
                                    {"inputRVector", Value(FilterVector::make({0, 0, 1, 0}))},
                                    {"inputBVector", Value(FilterVector::make({1, 0, 0, 0}))},
                                    {"inputAVector", Value(FilterVector::make({0, 0, 0, 0.5}))}});
  expectStraight(one(cm), 0.9f, 0.6f, 0.2f, 0.25f);
  EXPECT_EQ(cm->extent(), Rect(0, 0, 1, 1));
  // Colour controls: defaults change nothing; saturation 0 gives the luminance.
  expectStraight(one(apply("CIColorControls", {{"inputImage", Value(src)}})), 0.2f, 0.6f, 0.9f, 0.5f);
  float l = 0.2125f * 0.2f + 0.7154f * 0.6f + 0.0721f * 0.9f;
  expectStraight(one(apply("CIColorControls", {{"inputImage", Value(src)}, {"inputSaturation", 0.0}})), l, l, l, 0.5f);
  expectStraight(one(apply("CIColorControls", {{"inputImage", Value(src)}, {"inputBrightness", 0.1}, {"inputContrast", 2.0}})),
                 0.1f, 0.9f, 1.0f, 0.5f);
  // Mask to alpha: white with the luminance as alpha.
  Pixel m = one(apply("CIMaskToAlpha", {{"inputImage", Value(px(0.5f, 0.5f, 0.5f, 1))}}));
  EXPECT_NEAR(m.a, 0.5f, 1e-4);
  EXPECT_NEAR(m.r, m.a, 1e-6);
  // Hue adjust by 0 is the identity and keeps grey grey at any angle.
  expectStraight(one(apply("CIHueAdjust", {{"inputImage", Value(src)}})), 0.2f, 0.6f, 0.9f, 0.5f);
  expectStraight(one(apply("CIHueAdjust", {{"inputImage", Value(px(0.4f, 0.4f, 0.4f, 1))}, {"inputAngle", 2.0}})),
                 0.4f, 0.4f, 0.4f, 1);
  // Hue adjust by a half turn keeps the luminance of a colour.
  Pixel h = one(apply("CIHueAdjust", {{"inputImage", Value(px(0.6f, 0.4f, 0.35f, 1))}, {"inputAngle", M_PI}}));
  EXPECT_NEAR(0.213 * h.r + 0.715 * h.g + 0.072 * h.b, 0.213 * 0.6 + 0.715 * 0.4 + 0.072 * 0.35, 1e-3);
  EXPECT_LT(h.r, 0.4f);  // red turned towards cyan
  // White point: components scaled by the white point's.
  expectStraight(one(apply("CIWhitePointAdjust", {{"inputImage", Value(src)},
                                                  {"inputColor", Value(FilterColor::make(0.5, 0.5, 0.5, 0.5))}})),
                 0.1f, 0.3f, 0.45f, 0.5f);
  // Monochrome: black stays black, white stays white, mid grey becomes the colour.
  auto mono = [&](float g) {
    return one(apply("CIColorMonochrome", {{"inputImage", Value(px(g, g, g, 1))},
                                           {"inputColor", Value(FilterColor::make(1, 0, 0, 1))}}));
  };
  expectStraight(mono(0), 0, 0, 0, 1);
  expectStraight(mono(1), 1, 1, 1, 1);
  Pixel mid = mono(0.5f);
  EXPECT_NEAR(mid.r, 1, 0.02);
  EXPECT_NEAR(mid.g, 0, 0.02);
}

TEST(ColorFilters, BlendWithMaskAndHeightField) {
  auto fg = FilterImage::imageWithColor(1, 0, 0, 1)->imageByCroppingToRect(Rect(0, 0, 4, 1));
  auto bg = FilterImage::imageWithColor(0, 0, 1, 1)->imageByCroppingToRect(Rect(0, 0, 4, 1));
  auto mask = makeImage({0, 0, 4, 1}, [](int64_t x, int64_t) {
    float v = float(x) / 3;
    return Pixel{v, v, v, 1};
  });
  PixelBuffer b = render(apply("CIBlendWithMask", {{"inputImage", Value(fg)}, {"inputBackgroundImage", Value(bg)},
                                                   {"inputMaskImage", Value(mask)}}),
                         {0, 0, 4, 1});
  for (int64_t x = 0; x < 4; ++x) {
    EXPECT_NEAR(b.pixel(x, 0).r, float(x) / 3, 1e-4);
    EXPECT_NEAR(b.pixel(x, 0).b, 1 - float(x) / 3, 1e-4);
  }
  // A 41 x 41 white square: height 0 outside, rising from the edge to 1 at the radius.
  auto square = makeImage({0, 0, 61, 61}, [](int64_t x, int64_t y) {
    bool in = x >= 10 && x < 51 && y >= 10 && y < 51;
    return in ? Pixel{1, 1, 1, 1} : Pixel{};
  });
  auto hf = apply("CIHeightFieldFromMask", {{"inputImage", Value(square)}, {"inputRadius", 8.0}});
  EXPECT_EQ(hf->extent(), Rect(0, 0, 61, 61));
  PixelBuffer h = render(hf, {0, 0, 61, 61});
  EXPECT_EQ(h.pixel(5, 30).r, 0.0f);
  EXPECT_EQ(h.pixel(30, 30).r, 1.0f);
  for (int64_t x = 10; x < 18; ++x) EXPECT_LT(h.pixel(x, 30).r, h.pixel(x + 1, 30).r) << x;
  EXPECT_FLOAT_EQ(h.pixel(30, 10).r, h.pixel(10, 30).r);  // the same distance from an edge
  // Rendering a part gives the same heights as the whole.
  PixelBuffer part = render(hf, {12, 25, 10, 10});
  EXPECT_EQ(part.pixel(14, 30), h.pixel(14, 30));
}

TEST(ColorFilters, ShadedMaterialLooksUpTheBallByTheSurfaceDirection) {
  // Ball: red on its left half, blue on its right, green in a small centre disc.
  auto ball = makeImage({0, 0, 64, 64}, [](int64_t x, int64_t y) {
    double dx = x + 0.5 - 32, dy = y + 0.5 - 32;
    if (dx * dx + dy * dy < 36) return Pixel{0, 1, 0, 1};
    return x < 32 ? Pixel{1, 0, 0, 1} : Pixel{0, 0, 1, 1};
  });
  // Height field: flat on the left, rising to the right on the right.
  auto field = makeImage({0, 0, 40, 10}, [](int64_t x, int64_t) {
    float h = x < 20 ? 0.5f : std::min(1.0f, 0.5f + 0.05f * float(x - 20));
    return Pixel{h, h, h, 1};
  });
  auto shaded = apply("CIShadedMaterial", {{"inputImage", Value(field)}, {"inputShadingImage", Value(ball)},
                                           {"inputScale", 20.0}});
  ASSERT_TRUE(shaded);
  EXPECT_EQ(shaded->extent(), Rect(0, 0, 40, 10));
  PixelBuffer b = render(shaded, {0, 0, 40, 10});
  EXPECT_EQ(b.pixel(5, 5), (Pixel{0, 1, 0, 1}));      // facing the viewer: the ball's centre
  EXPECT_GT(b.pixel(25, 5).r, 0.9f);                  // facing left: the ball's left side
  // No shading image: nothing to shade with.
  EXPECT_TRUE(apply("CIShadedMaterial", {{"inputImage", Value(field)}})->extent().isEmpty());
}
