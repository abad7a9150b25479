// The inner shadow stays inside the shape, lies along the edges that face
// away from its direction and moves with the offset.
#include <gtest/gtest.h>

#include <cmath>

#include "Filters/VLInnerShadowFilter.h"
#include "FilterTestImages.h"

namespace {

using filtertest::alphaSum;
using filtertest::render;

constexpr int kSide = 100;
const vl::PixelRect kShape{30, 30, 40, 40};
const vl::PixelRect kAll{0, 0, kSide, kSide};

vl::FilterPtr innerShadow(double offset, double angle, double blur = 0, double width = 0,
                          const vl::PixelRect& shape = kShape) {
  auto f = filtertest::makeFilter("VLInnerShadowFilter");
  EXPECT_TRUE(f);
  f->setDefaults();
  f->setInputImage(filtertest::rectShape(kSide, kSide, shape));
  f->setInput("inputOffset", offset);
  f->setInput("inputAzimuth", angle);
  f->setInput("inputBlur", blur);
  f->setInput("inputWidth", width);
  f->setInput("inputColor", vl::Value(filtertest::color(0, 0, 0, 0.8)));
  return f;
}

bool inShape(int64_t x, int64_t y, const vl::PixelRect& s = kShape) {
  return x >= s.x && x < s.maxX() && y >= s.y && y < s.maxY();
}

TEST(VLInnerShadowFilterTest, NeverColoursPixelsOutsideTheShape) {
  struct Case {
    double offset, angle, blur, width;
  };
  const std::vector<Case> cases{{0, 0, 0, 0}, {5, 0, 0, 0}, {10, 1.0, 3, 0}, {20, -2.5, 8, 50}, {3, 4, 30, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " " << c.angle << " " << c.blur << " " << c.width);
    auto out = innerShadow(c.offset, c.angle, c.blur, c.width)->outputImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), vl::Rect(0, 0, kSide, kSide));
    vl::PixelBuffer b = render(out, kAll);
    double inside = 0;
    for (int64_t y = 0; y < kSide; ++y)
      for (int64_t x = 0; x < kSide; ++x) {
        if (!inShape(x, y)) {
          ASSERT_EQ(b.pixel(x, y).a, 0.0f) << x << "," << y;
        } else {
          inside += b.pixel(x, y).a;
        }
      }
    if (c.offset > 0 || c.blur > 0) {
      EXPECT_GT(inside, 1.0);
    }
  }
}

TEST(VLInnerShadowFilterTest, WithoutOffsetOrBlurThereIsNoShadow) {
  vl::PixelBuffer b = render(innerShadow(0, 0)->outputImage(), kAll);
  EXPECT_EQ(alphaSum(b, kAll), 0.0);
}

// Bands of four pixels along the inside of each edge of the shape.
struct Bands {
  double left, right, bottom, top;
};
Bands bands(const vl::PixelBuffer& b) {
  const vl::PixelRect s = kShape;
  return {alphaSum(b, {s.x, s.y, 4, s.height}), alphaSum(b, {s.maxX() - 4, s.y, 4, s.height}),
          alphaSum(b, {s.x, s.y, s.width, 4}), alphaSum(b, {s.x, s.maxY() - 4, s.width, 4})};
}

TEST(VLInnerShadowFilterTest, ShadowLiesAlongTheEdgesFacingAwayFromItsDirection) {
  // The outside is moved by the offset in the direction of the angle, so the
  // shadow falls inside the edge it comes from.
  struct Case {
    double angle;
    double Bands::*shadowed;
    double Bands::*clear;
  };
  const std::vector<Case> cases{{0, &Bands::left, &Bands::right},
                                {M_PI, &Bands::right, &Bands::left},
                                {M_PI / 2, &Bands::bottom, &Bands::top},
                                {-M_PI / 2, &Bands::top, &Bands::bottom}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    Bands k = bands(render(innerShadow(6, c.angle)->outputImage(), kAll));
    // A full band of 4 x 40 pixels at alpha 0.8.
    EXPECT_NEAR(k.*(c.shadowed), 4 * 40 * 0.8, 1e-3);
    EXPECT_EQ(k.*(c.clear), 0.0);
  }
}

TEST(VLInnerShadowFilterTest, ShadowDeepensWithTheOffset) {
  double previous = 0;
  for (double offset : {2.0, 5.0, 9.0, 14.0}) {
    vl::PixelBuffer b = render(innerShadow(offset, 0)->outputImage(), kAll);
    // Unblurred: exactly the strip of the offset's width along the left edge.
    const int64_t depth = int64_t(offset);
    EXPECT_NEAR(b.pixel(kShape.x + depth - 1, 50).a, 0.8f, 1e-5) << offset;
    EXPECT_EQ(b.pixel(kShape.x + depth, 50).a, 0.0f) << offset;
    double total = alphaSum(b, kAll);
    EXPECT_GT(total, previous);
    previous = total;
  }
}

TEST(VLInnerShadowFilterTest, BlurAndWidthCarryTheShadowFurtherIn) {
  // Depth: the first column, counted from the left edge, whose shadow is below 0.05.
  auto depth = [](const vl::PixelBuffer& b) {
    int64_t x = kShape.x;
    while (x < kShape.maxX() && b.pixel(x, 50).a >= 0.05f) ++x;
    return x - kShape.x;
  };
  const int64_t sharp = depth(render(innerShadow(4, 0, 0, 0)->outputImage(), kAll));
  const int64_t blurred = depth(render(innerShadow(4, 0, 4, 0)->outputImage(), kAll));
  const int64_t spread = depth(render(innerShadow(4, 0, 4, 80)->outputImage(), kAll));
  EXPECT_EQ(sharp, 4);
  EXPECT_GT(blurred, sharp);
  EXPECT_GT(spread, blurred);
  // The blurred shadow also reaches the edges that face its direction.
  Bands k = bands(render(innerShadow(4, 0, 4, 0)->outputImage(), kAll));
  EXPECT_GT(k.right, 0.0);
  EXPECT_GT(k.left, k.right);
}

TEST(VLInnerShadowFilterTest, ShapeRunningOffTheImageCastsNoShadowAtTheImageEdge) {
  // The shape fills the image's left columns; reads beyond the image repeat
  // the edge, so the shape counts as continuing there.
  const vl::PixelRect shape{0, 30, 50, 40};
  vl::PixelBuffer b = render(innerShadow(6, 0, 0, 0, shape)->outputImage(), kAll);
  for (int64_t x = 0; x < 6; ++x) EXPECT_EQ(b.pixel(x, 50).a, 0.0f) << x;
  // The top and bottom edges still shadow when the direction points at them.
  vl::PixelBuffer up = render(innerShadow(6, M_PI / 2, 0, 0, shape)->outputImage(), kAll);
  EXPECT_NEAR(up.pixel(0, 30).a, 0.8f, 1e-5);
}

TEST(VLInnerShadowFilterTest, ShadowHasTheShadowColour) {
  auto f = innerShadow(6, 0);
  f->setInput("inputColor", vl::Value(filtertest::color(0.2, 0.4, 1.0, 0.5)));
  vl::PixelBuffer b = render(f->outputImage(), kAll);
  vl::Pixel p = b.pixel(kShape.x + 1, 50);
  EXPECT_NEAR(p.a, 0.5f, 1e-5);
  EXPECT_NEAR(p.r, 0.1f, 1e-5);
  EXPECT_NEAR(p.g, 0.2f, 1e-5);
  EXPECT_NEAR(p.b, 0.5f, 1e-5);
}

TEST(VLInnerShadowFilterTest, MissingImageAnswersAnEmptyImage) {
  auto f = filtertest::makeFilter("VLInnerShadowFilter");
  f->setDefaults();
  f->setInput("inputOffset", 5.0);
  f->setInput("inputBlur", 3.0);
  auto out = f->outputImage();
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->extent().isEmpty());
}

}  // namespace
