// Key colour: every pixel's hue, saturation and brightness move by the
// difference between the key colour and the colour the image is dominated by.
#include <gtest/gtest.h>

#include "Filters/VLKeyColorFilter.h"
#include "FilterTestImages.h"

namespace {

using filtertest::color;
using filtertest::render;

// A null colour leaves its input unset, so the filter falls back on its own default for that
// colour.
vl::FilterPtr keyFilter(const vl::FilterColorPtr& appropriate, const vl::FilterColorPtr& key) {
  auto f = filtertest::makeFilter("VLKeyColorFilter");
  EXPECT_TRUE(f);
  if (appropriate) f->setInput("inputAppropriateColor", vl::Value(appropriate));
  if (key) f->setInput("inputKeyColor", vl::Value(key));
  return f;
}

// Red rises by 1/15 per column and green by 1/3 per row, with blue fixed at 0.5, so the 64 pixels
// spread over many hues and saturations.
vl::FilterImagePtr gradientImage() {
  return filtertest::opaqueImage(16, 4, [](int x, int y) {
    return std::array<float, 3>{float(x) / 15, float(y) / 3, 0.5f};
  });
}

TEST(VLKeyColorFilterTest, EqualColoursLeaveTheImageUnchanged) {
  for (auto c : {color(1, 1, 1), color(0.3, 0.7, 0.2), color(0, 0, 0)}) {
    // The key is a second object built from the same components, so a zero shift has to come from
    // comparing values, not pointers.
    auto f = keyFilter(c, vl::FilterColor::make(c->red(), c->green(), c->blue()));
    auto* k = dynamic_cast<VLKeyColorFilter*>(f.get());
    ASSERT_TRUE(k);
    // Exact comparison is fine here: equal components convert to the same hue, saturation and
    // brightness, and their differences are exactly zero.
    EXPECT_EQ(k->shiftVector(), (std::vector<double>{0, 0, 0}));
    auto image = gradientImage();
    f->setInputImage(image);
    EXPECT_LT(filtertest::maxAbsDifference(render(f->outputImage(), {0, 0, 16, 4}), render(image, {0, 0, 16, 4})),
              1e-5f);
  }
  // Both colours missing: both are the class's cyan.
  auto f = keyFilter(nullptr, nullptr);
  EXPECT_EQ(dynamic_cast<VLKeyColorFilter&>(*f).shiftVector(), (std::vector<double>{0, 0, 0}));
}

TEST(VLKeyColorFilterTest, ThePixelsOfTheAppropriateColourTakeTheKeyColour) {
  struct Case {
    std::array<float, 3> appropriate, key;
  };
  const std::vector<Case> cases{
      {{1, 1, 1}, {1, 0, 0}},          // a white texture keyed red (the texture unit's first setting)
      {{1, 0, 0}, {0, 0, 1}},          // hue only
      {{0.8f, 0.4f, 0.4f}, {0.2f, 0.6f, 0.3f}},
      {{0.2f, 0.2f, 0.6f}, {0.9f, 0.8f, 0.1f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key[0] << " " << c.key[1] << " " << c.key[2]);
    auto f = keyFilter(color(c.appropriate[0], c.appropriate[1], c.appropriate[2]), color(c.key[0], c.key[1], c.key[2]));
    // Filling the image with the appropriate colour makes the expected result simple: adding key
    // minus appropriate to the appropriate colour gives the key itself.
    f->setInputImage(filtertest::opaqueImage(2, 2, [&](int, int) { return c.appropriate; }));
    auto out = f->outputImage();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), vl::Rect(0, 0, 2, 2));
    vl::Pixel p = render(out, {0, 0, 2, 2}).pixel(1, 1);
    EXPECT_NEAR(p.r, c.key[0], 1e-5);
    EXPECT_NEAR(p.g, c.key[1], 1e-5);
    EXPECT_NEAR(p.b, c.key[2], 1e-5);
    EXPECT_FLOAT_EQ(p.a, 1.0f);
  }
}

TEST(VLKeyColorFilterTest, ShiftVectorIsKeyMinusAppropriateClampedToTheUnitRange) {
  struct Case {
    vl::FilterColorPtr appropriate, key;
    std::vector<double> expected;
  };
  // The order is hue, saturation, brightness. Blue to red is 0 - 2/3 = -2/3; the hue difference is
  // not wrapped to the shorter +1/3. In the last two cases brightness differences of 3 and -4 are
  // cut to 1 and -1.
  const std::vector<Case> cases{
      {color(1, 1, 1), color(1, 0, 0), {0, 1, 0}},
      {color(0, 0, 1), color(1, 0, 0), {-2.0 / 3, 0, 0}},
      {color(0, 0, 0), color(0, 0.5, 0), {1.0 / 3, 1, 0.5}},
      // Components beyond 1 (extended range) give a brightness difference beyond 1.
      {color(0, 0, 0), color(3, 0, 0), {0, 1, 1}},
      {color(4, 4, 4), color(0, 0, 0), {0, 0, -1}},
  };
  for (const Case& c : cases) {
    auto f = keyFilter(c.appropriate, c.key);
    std::vector<double> v = dynamic_cast<VLKeyColorFilter&>(*f).shiftVector();
    ASSERT_EQ(v.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-6) << c.key->stringRepresentation() << " " << i;
  }
}

TEST(VLKeyColorFilterTest, ShiftMovesEveryPixelAndKeepsAlpha) {
  // Brightness down by 0.5 (black key against a grey of brightness 0.5... from white).
  auto f = keyFilter(color(1, 1, 1), color(0.5, 0.5, 0.5));
  // The rectangle covers two of the three pixels at half alpha, which leaves pixel 2 clear. The
  // shift is (0, 0, -0.5), so brightness 0.8 becomes 0.3 and each component is scaled by 0.3 / 0.8
  // = 0.375.
  f->setInputImage(filtertest::rectShape(3, 1, {0, 0, 2, 1}, 0.8f, 0.4f, 0.2f, 0.5f));
  vl::PixelBuffer b = render(f->outputImage(), {0, 0, 3, 1});
  const vl::Pixel p = b.pixel(0, 0);
  EXPECT_NEAR(p.a, 0.5f, 1e-6);
  // Straight (0.8, 0.4, 0.2) at brightness 0.3: (0.3, 0.15, 0.075).
  EXPECT_NEAR(p.r / p.a, 0.3f, 1e-5);
  // Rendered pixels are premultiplied, so dividing by alpha recovers the straight colour that the
  // shift worked on.
  EXPECT_NEAR(p.g / p.a, 0.15f, 1e-5);
  EXPECT_NEAR(p.b / p.a, 0.075f, 1e-5);
  // A clear pixel must stay zero in each channel, or the shift would add colour outside the shape.
  EXPECT_EQ(b.pixel(2, 0), vl::Pixel{});
}

}  // namespace
