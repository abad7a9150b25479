// The glow is a blurred, widened copy of the shape's alpha in the glow colour
// (running to the tint colour at the fringe when tinted), never outside the
// input image.
#include <gtest/gtest.h>

#include <thread>

#include "Filters/VLGlowFilter.h"
#include "FilterTestImages.h"
#include "Platform/ImageFilter/GaussianBlur.h"

namespace {

using filtertest::render;

constexpr int kSide = 100;
const vl::PixelRect kShape{40, 40, 20, 20};
const vl::PixelRect kAll{0, 0, kSide, kSide};

vl::FilterPtr glow(double width, double blur, bool tint = false) {
  auto f = filtertest::makeFilter("VLGlowFilter");
  EXPECT_TRUE(f);
  f->setDefaults();
  f->setInputImage(filtertest::rectShape(kSide, kSide, kShape));
  f->setInput("inputWidth", width);
  f->setInput("inputBlur", blur);
  f->setInput("inputColor", vl::Value(filtertest::color(1, 0, 0)));
  f->setInput("inputTintColor", vl::Value(filtertest::color(0, 0, 1)));
  f->setInput("inputIsTint", tint);
  return f;
}

// Alpha of the glow along the row through the shape's middle, at x.
float alphaAt(const vl::PixelBuffer& b, int64_t x) { return b.pixel(x, 50).a; }

TEST(VLGlowFilterTest, OutputExtentIsAlwaysTheInputExtent) {
  for (auto [w, r] : std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {0, 5}, {50, 20}, {100, 100}}) {
    auto out = glow(w, r)->outputImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), vl::Rect(0, 0, kSide, kSide)) << "width " << w << " blur " << r;
  }
  // Without an input image the extent is the zero rectangle.
  auto f = filtertest::makeFilter("VLGlowFilter");
  f->setDefaults();
  auto out = f->outputImage();
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->extent().isEmpty());
}

TEST(VLGlowFilterTest, UnblurredUnspreadGlowIsTheShapeInTheGlowColour) {
  vl::PixelBuffer b = render(glow(0, 0)->outputImage(), kAll);
  for (int64_t y = 0; y < kSide; ++y)
    for (int64_t x = 0; x < kSide; ++x) {
      const bool inside = x >= kShape.x && x < kShape.maxX() && y >= kShape.y && y < kShape.maxY();
      vl::Pixel p = b.pixel(x, y);
      ASSERT_NEAR(p.a, inside ? 1.0f : 0.0f, 1e-6) << x << "," << y;
      ASSERT_NEAR(p.r, p.a, 1e-6);
      ASSERT_EQ(p.g, 0.0f);
      ASSERT_EQ(p.b, 0.0f);
    }
}

TEST(VLGlowFilterTest, BlurSpreadsTheGlowOutsideTheShapeWithinTheBlurReach) {
  const double radius = 4;
  vl::PixelBuffer b = render(glow(0, radius)->outputImage(), kAll);
  const int reach = vl::GaussianBlurOperator::reachForRadius(radius);
  const int64_t right = kShape.maxX();  // first column right of the shape
  // Falls off with the distance from the shape ...
  for (int64_t x = right; x < right + reach - 1; ++x) EXPECT_GT(alphaAt(b, x), alphaAt(b, x + 1)) << x;
  EXPECT_GT(alphaAt(b, right + 2), 0.05f);
  // ... and ends at the reach of the blur (below half an 8-bit level: float residue of the running sums).
  EXPECT_LT(alphaAt(b, right + reach + 1), 0.5f / 255);
  // Symmetric about the shape.
  for (int d = 0; d < reach; ++d) EXPECT_NEAR(alphaAt(b, right + d), alphaAt(b, kShape.x - 1 - d), 1e-5) << d;
  // A pure glow colour everywhere (premultiplied red only).
  for (int64_t x = 0; x < kSide; ++x) {
    EXPECT_NEAR(b.pixel(x, 50).r, b.pixel(x, 50).a, 1e-6);
    EXPECT_EQ(b.pixel(x, 50).g, 0.0f);
  }
}

TEST(VLGlowFilterTest, WidthWidensTheGlow) {
  const double radius = 4;
  const std::vector<double> widths{0, 25, 50, 90};
  std::vector<vl::PixelBuffer> buffers;
  for (double w : widths) buffers.push_back(render(glow(w, radius)->outputImage(), kAll));
  for (size_t i = 1; i < widths.size(); ++i) {
    SCOPED_TRACE(widths[i]);
    // More coverage at every distance, strictly more in the fall-off.
    for (int64_t x = kShape.maxX(); x < kShape.maxX() + 8; ++x) {
      EXPECT_GE(alphaAt(buffers[i], x), alphaAt(buffers[i - 1], x));
    }
    EXPECT_GT(alphaAt(buffers[i], kShape.maxX() + 3), alphaAt(buffers[i - 1], kShape.maxX() + 3));
    EXPECT_GT(filtertest::alphaSum(buffers[i], kAll), filtertest::alphaSum(buffers[i - 1], kAll));
  }
  // Full width: every pixel the blur reaches is fully covered.
  vl::PixelBuffer full = render(glow(100, radius)->outputImage(), kAll);
  const int reach = vl::GaussianBlurOperator::reachForRadius(radius);
  EXPECT_FLOAT_EQ(alphaAt(full, kShape.maxX() + reach / 2), 1.0f);
  EXPECT_LT(alphaAt(full, kShape.maxX() + reach + 1), 0.5f / 255);
}

TEST(VLGlowFilterTest, TintRunsFromTheGlowColourAtTheShapeToTheTintColourAtTheFringe) {
  vl::PixelBuffer b = render(glow(0, 5, true)->outputImage(), kAll);
  auto straight = [&](int64_t x) {
    vl::Pixel p = b.pixel(x, 50);
    return std::array<float, 3>{p.r / p.a, p.g / p.a, p.b / p.a};
  };
  // Over the shape the glow is dense: mostly the glow colour.
  EXPECT_GT(straight(50)[0], 0.9f);
  EXPECT_LT(straight(50)[2], 0.1f);
  // Moving out the red share falls and the blue share rises.
  const int64_t x0 = kShape.maxX();
  for (int64_t x = x0; x < x0 + 10; ++x) {
    EXPECT_GT(straight(x)[0], straight(x + 1)[0]) << x;
    EXPECT_LT(straight(x)[2], straight(x + 1)[2]) << x;
  }
  EXPECT_GT(straight(x0 + 10)[2], 0.9f);
  // Without the tint the colour is the glow colour at every distance.
  vl::PixelBuffer plain = render(glow(0, 5, false)->outputImage(), kAll);
  for (int64_t x = x0; x < x0 + 10; ++x) {
    vl::Pixel p = plain.pixel(x, 50);
    EXPECT_NEAR(p.r / p.a, 1.0f, 1e-5);
    EXPECT_EQ(p.b, 0.0f);
  }
}

TEST(VLGlowFilterTest, CompositeOperationInputsDoNotChangeTheOutput) {
  auto a = glow(30, 3, true);
  auto b = glow(30, 3, true);
  b->setInput("inputCompositeOperation", 4);
  b->setInput("inputGlowCompositeOperation", 7);
  EXPECT_EQ(filtertest::maxAbsDifference(render(a->outputImage(), kAll), render(b->outputImage(), kAll)), 0.0f);
}

TEST(VLGlowFilterTest, GlowOfAPartlyTransparentShapeScalesWithItsAlpha) {
  auto f = glow(0, 0);
  f->setInputImage(filtertest::rectShape(kSide, kSide, kShape, 1, 1, 1, 0.5f));
  f->setInput("inputColor", vl::Value(filtertest::color(0, 1, 0, 0.5)));
  vl::PixelBuffer b = render(f->outputImage(), kAll);
  EXPECT_NEAR(b.pixel(50, 50).a, 0.25f, 1e-6);
  EXPECT_NEAR(b.pixel(50, 50).g, 0.25f, 1e-6);
}

TEST(VLGlowFilterTest, OneInstanceServesSeveralThreadsAtOnce) {
  auto f = glow(20, 6, true);
  const vl::PixelBuffer expected = render(f->outputImage(), kAll);
  std::vector<float> differences(4, -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < differences.size(); ++i) {
    threads.emplace_back([&, i] {
      float d = 0;
      for (int k = 0; k < 5; ++k) {
        vl::FilterContext context({1, int64_t(4096) * 4096, 0});
        d = std::max(d, filtertest::maxAbsDifference(context.renderToBuffer(f->outputImage(), kAll), expected));
      }
      differences[i] = d;
    });
  }
  for (auto& t : threads) t.join();
  for (float d : differences) EXPECT_EQ(d, 0.0f);
}

TEST(VLGlowFilterTest, RegionOfInset2GrowsByTheWholePartOfTheWidth) {
  auto f = std::make_shared<VLGlowFilter>();
  f->setInput("inputWidth", 7.9);
  EXPECT_EQ(f->regionOfInset2(0, vl::Rect(10, 10, 20, 30), vl::Value()), vl::Rect(3, 3, 34, 44));
}

}  // namespace
