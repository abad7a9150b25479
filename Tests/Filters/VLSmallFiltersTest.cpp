// The small filters: circle, extent stroke, transparent GIF, screen colour and
// blend with mask at a scale.
#include <gtest/gtest.h>

#include <cmath>

#include "Filters/VLBlendWithMask.h"
#include "Filters/VLScreenColorFilter.h"
#include "FilterTestImages.h"

namespace {

using filtertest::color;
using filtertest::makeFilter;
using filtertest::render;

TEST(VLCircleCreatorFilterTest, DiscOfTheSizeAndColourInASquareAtTheOrigin) {
  auto f = makeFilter("VLCircleCreatorFilter");
  ASSERT_TRUE(f);
  f->setDefaults();
  EXPECT_EQ(f->outputImage()->extent(), vl::Rect(0, 0, 256, 256));
  f->setInput("size", 512.0);
  f->setInput("color", vl::Value(color(0, 0.5, 1, 1)));
  auto out = f->outputImage();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->extent(), vl::Rect(0, 0, 512, 512));
  vl::PixelBuffer b = render(out, {-2, -2, 516, 516});
  EXPECT_EQ(b.pixel(256, 256), (vl::Pixel{0, 0.5f, 1, 1}));
  EXPECT_EQ(b.pixel(0, 0).a, 0.0f);         // corner of the square
  EXPECT_EQ(b.pixel(511, 511).a, 0.0f);
  EXPECT_EQ(b.pixel(-1, 256).a, 0.0f);      // outside the square
  EXPECT_GT(b.pixel(0, 256).a, 0.99f);      // the disc reaches the square's sides
  EXPECT_GT(b.pixel(74, 75).a, 0.0f);       // antialiased edge
  EXPECT_LT(b.pixel(74, 75).a, 1.0f);
  EXPECT_FLOAT_EQ(b.pixel(256, 1).a, 1.0f);
  // The disc's area.
  EXPECT_NEAR(filtertest::alphaSum(b, b.rect()), M_PI * 256 * 256, 30.0);
}

TEST(VLExtentStrokeFilterTest, EachWholeUnitOfWidthGrowsTheShapeByOnePixel) {
  const vl::PixelRect all{0, 0, 21, 21};
  auto dot = filtertest::rectShape(21, 21, {10, 10, 1, 1}, 1, 1, 1, 1);
  auto stroke = [&](double width) {
    auto f = makeFilter("VLExtentStroke");
    EXPECT_TRUE(f);
    f->setInputImage(dot);
    f->setInput("inputWidth", width);
    f->setInput("inputColor", vl::Value(color(1, 0, 0, 1)));
    return f->outputImage();
  };
  // Below one whole unit the input comes back as it is.
  EXPECT_EQ(stroke(0.9), dot);
  EXPECT_EQ(stroke(-3), dot);
  EXPECT_EQ(stroke(std::nan("")), dot);
  struct Case {
    double width;
    int grown;
  };
  for (const Case& c : std::vector<Case>{{1, 1}, {2.7, 2}, {5, 5}}) {
    SCOPED_TRACE(c.width);
    auto out = stroke(c.width);
    ASSERT_NE(out, dot);
    EXPECT_EQ(out->extent(), dot->extent());
    vl::PixelBuffer b = render(out, all);
    // The shape keeps its own colour; the growth has the stroke colour.
    EXPECT_EQ(b.pixel(10, 10), (vl::Pixel{1, 1, 1, 1}));
    for (auto [dx, dy] : std::vector<std::pair<int, int>>{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      EXPECT_EQ(b.pixel(10 + dx * c.grown, 10 + dy * c.grown), (vl::Pixel{1, 0, 0, 1}));
      EXPECT_EQ(b.pixel(10 + dx * (c.grown + 1), 10 + dy * (c.grown + 1)).a, 0.0f);
    }
    // Corners grow at part strength: rounder than a square.
    EXPECT_GT(b.pixel(10 + c.grown, 10 + c.grown).a, 0.0f);
    EXPECT_LT(b.pixel(10 + c.grown, 10 + c.grown).a, 1.0f);
  }
  // Growth stops at the image's extent.
  auto edge = filtertest::rectShape(5, 5, {0, 0, 1, 5});
  auto f = makeFilter("VLExtentStroke");
  f->setInputImage(edge);
  f->setInput("inputWidth", 10.0);
  f->setInput("inputColor", vl::Value(color(0, 1, 0, 1)));
  vl::PixelBuffer b = render(f->outputImage(), {-3, 0, 11, 5});
  EXPECT_EQ(b.pixel(4, 2).a, 1.0f);
  EXPECT_EQ(b.pixel(-1, 2).a, 0.0f);
  EXPECT_EQ(b.pixel(5, 2).a, 0.0f);
}

TEST(TransparentGifFilterTest, AlphaBecomesAllOrNothingAtTheTolerance) {
  // Alphas 0, 0.25, 0.5, 0.75, 1 of a straight orange.
  vl::PixelBuffer px(vl::PixelRect{0, 0, 5, 1});
  for (int x = 0; x < 5; ++x) {
    float a = float(x) / 4;
    px.setPixel(x, 0, {1.0f * a, 0.5f * a, 0, a});
  }
  auto image = vl::FilterImage::imageWithPixelBuffer(std::move(px));
  struct Case {
    double tolerance;
    std::array<bool, 5> opaque;
  };
  const std::vector<Case> cases{{-0.1, {true, true, true, true, true}},
                                {0, {false, true, true, true, true}},
                                {0.5, {false, false, false, true, true}},
                                {0.99, {false, false, false, false, true}},
                                {1, {false, false, false, false, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tolerance);
    auto f = makeFilter("TransparentGifFilter");
    ASSERT_TRUE(f);
    f->setDefaults();
    f->setInputImage(image);
    f->setInput("inputTolerance", c.tolerance);
    auto out = f->outputImage();
    EXPECT_EQ(out->extent(), image->extent());
    vl::PixelBuffer b = render(out, {0, 0, 5, 1});
    for (int x = 0; x < 5; ++x) {
      vl::Pixel p = b.pixel(x, 0);
      if (!c.opaque[size_t(x)]) {
        EXPECT_EQ(p, vl::Pixel{}) << x;
      } else if (x == 0) {
        EXPECT_EQ(p, (vl::Pixel{0, 0, 0, 1}));  // nothing to keep: opaque black
      } else {
        EXPECT_EQ(p, (vl::Pixel{1, 0.5f, 0, 1})) << x;  // the straight colour, opaque
      }
    }
  }
}

TEST(VLScreenColorFilterTest, ScreensTheImageWithTheBackgroundOverTheImageExtent) {
  auto image = filtertest::opaqueImage(4, 1, [](int x, int) {
    static const std::array<std::array<float, 3>, 4> c{{{0, 0, 0}, {1, 1, 1}, {0.5f, 0.2f, 0.8f}, {0.5f, 0.5f, 0.5f}}};
    return c[size_t(x)];
  });
  auto background = filtertest::opaqueImage(6, 1, [](int, int) { return std::array<float, 3>{0.5f, 0.4f, 0.2f}; });
  auto f = makeFilter("VLScreenColorFilter");
  ASSERT_TRUE(f);
  f->setInputImage(image);
  f->setInput("inputBackgroundImage", vl::Value(background));
  auto* screen = dynamic_cast<VLScreenColorFilter*>(f.get());
  ASSERT_TRUE(screen);
  screen->setInputScale(3.0);  // no effect on the output
  EXPECT_DOUBLE_EQ(screen->inputScale().doubleValue(), 3.0);
  auto out = f->outputImage();
  EXPECT_EQ(out->extent(), vl::Rect(0, 0, 4, 1));
  vl::PixelBuffer b = render(out, {0, 0, 6, 1});
  EXPECT_EQ(b.pixel(0, 0), (vl::Pixel{0.5f, 0.4f, 0.2f, 1}));  // black leaves the background
  EXPECT_EQ(b.pixel(1, 0), (vl::Pixel{1, 1, 1, 1}));           // white stays white
  vl::Pixel p = b.pixel(2, 0);
  EXPECT_NEAR(p.r, 0.75f, 1e-6);  // 1 - (1 - 0.5)(1 - 0.5)
  EXPECT_NEAR(p.g, 0.52f, 1e-6);
  EXPECT_NEAR(p.b, 0.84f, 1e-6);
  EXPECT_EQ(b.pixel(4, 0), vl::Pixel{});  // outside the image's extent
  // Never darker than either input.
  vl::Pixel q = b.pixel(3, 0);
  EXPECT_GE(q.r, 0.5f);
  EXPECT_GE(q.g, 0.5f);
}

TEST(VLBlendWithMaskTest, KeepsTheImageWhereTheMaskIsWhiteWithTheMaskShrunkByTheScale) {
  const int side = 64;
  auto image = filtertest::opaqueImage(side, side, [](int, int) { return std::array<float, 3>{1, 0.5f, 0}; });
  // White over the lower-left 32 x 32, black elsewhere.
  auto mask = filtertest::opaqueImage(side, side, [](int x, int y) {
    float v = (x < 32 && y < 32) ? 1.0f : 0.0f;
    return std::array<float, 3>{v, v, v};
  });
  auto blend = [&](vl::Value scale) {
    auto f = makeFilter("VLBlendWithMask");
    EXPECT_TRUE(f);
    f->setInputImage(image);
    f->setInput("inputMaskImage", vl::Value(mask));
    dynamic_cast<VLBlendWithMask&>(*f).setInputScale(scale);
    return render(f->outputImage(), {0, 0, side, side});
  };
  struct Case {
    double scale;
    int keptSide;  // side of the kept lower-left square
  };
  for (const Case& c : std::vector<Case>{{1, 32}, {2, 16}, {4, 8}}) {
    SCOPED_TRACE(c.scale);
    vl::PixelBuffer b = blend(c.scale);
    EXPECT_NEAR(b.pixel(1, 1).r, 1.0f, 0.02);  // resampling softens the mask at the image edge
    EXPECT_NEAR(b.pixel(c.keptSide / 2, c.keptSide / 2).g, 0.5f, 0.01);
    EXPECT_NEAR(b.pixel(c.keptSide - 2, 1).a, 1.0f, 0.02);
    EXPECT_NEAR(b.pixel(c.keptSide + 2, 1).a, 0.0f, 0.02);
    EXPECT_NEAR(b.pixel(1, c.keptSide + 2).a, 0.0f, 0.02);
    EXPECT_NEAR(filtertest::alphaSum(b, b.rect()), double(c.keptSide) * c.keptSide, c.keptSide * 0.5);
  }
  // No scale reads as 1; a scale that is no positive number is logged and taken as 1.
  const vl::PixelBuffer one = blend(1.0);
  EXPECT_LT(filtertest::maxAbsDifference(blend(vl::Value()), one), 1e-6f);
  EXPECT_LT(filtertest::maxAbsDifference(blend(0.0), one), 1e-6f);
  EXPECT_LT(filtertest::maxAbsDifference(blend(-2.0), one), 1e-6f);
}

}  // namespace
