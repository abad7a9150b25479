#include <gtest/gtest.h>

#include <QImage>

#include "Platform/Graphics/Gradient.h"

namespace {

using vl::Gradient;
using vl::RGBAColor;

TEST(GradientTest, InterpolatesBetweenSortedStops) {
  Gradient g({{{1, 1, 1, 1}, 1.0}, {{0, 0, 0, 1}, 0.0}, {{1, 0, 0, 0.5}, 0.5}});
  ASSERT_EQ(g.numberOfColorStops(), 3u);
  EXPECT_EQ(g.stops()[1].location, 0.5);
  struct Case {
    double at;
    RGBAColor expected;
  };
  for (const Case& c : {Case{-1, {0, 0, 0, 1}}, Case{0, {0, 0, 0, 1}}, Case{0.25, {0.5, 0, 0, 0.75}},
                        Case{0.5, {1, 0, 0, 0.5}}, Case{0.75, {1, 0.5, 0.5, 0.75}}, Case{2, {1, 1, 1, 1}}}) {
    RGBAColor got = g.interpolatedColorAtLocation(c.at);
    EXPECT_NEAR(got.red, c.expected.red, 1e-12) << c.at;
    EXPECT_NEAR(got.green, c.expected.green, 1e-12) << c.at;
    EXPECT_NEAR(got.alpha, c.expected.alpha, 1e-12) << c.at;
  }
  EXPECT_EQ(Gradient().interpolatedColorAtLocation(0.3), (RGBAColor{0, 0, 0, 0}));
  Gradient even({RGBAColor{0, 0, 0, 1}, RGBAColor{0.5, 0.5, 0.5, 1}, RGBAColor{1, 1, 1, 1}});
  EXPECT_EQ(even.stops()[1].location, 0.5);
}

TEST(GradientTest, DrawsLinearAndRadialRamps) {
  Gradient g({RGBAColor{0, 0, 0, 1}, RGBAColor{1, 1, 1, 1}});
  auto ctx = vl::GraphicsContext::bitmap(100, 10);
  ASSERT_TRUE(ctx);
  g.drawInRect(ctx->cairo(), vl::Rect(0, 0, 100, 10), 0);
  QImage img = ctx->image();
  EXPECT_LT(qRed(img.pixel(2, 5)), 10);
  EXPECT_GT(qRed(img.pixel(97, 5)), 245);
  EXPECT_NEAR(qRed(img.pixel(50, 5)), 128, 4);

  auto up = vl::GraphicsContext::bitmap(10, 100);
  g.drawInRect(up->cairo(), vl::Rect(0, 0, 10, 100), 90);  // black at the bottom, white at the top
  EXPECT_GT(qRed(up->image().pixel(5, 2)), 245);
  EXPECT_LT(qRed(up->image().pixel(5, 97)), 10);

  auto radial = vl::GraphicsContext::bitmap(100, 100);
  g.drawInRectRelativeCenter(radial->cairo(), vl::Rect(0, 0, 100, 100), {0, 0});
  EXPECT_LT(qRed(radial->image().pixel(50, 50)), 10);
  EXPECT_GT(qRed(radial->image().pixel(1, 1)), 240);
}

}  // namespace
