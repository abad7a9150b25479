// The 3D gradient unit without an engine: its rasterised 1024 x 1 bitmap,
// its setters and its stored dictionary.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ArchiveKeys.h"
#include "Core3/VL3GradientUnit3D.h"
#include "Platform/Foundation/PropertyList.h"
#include "VelloraGradientAdditions.h"

namespace {

// Channels are widened from bytes to int so that EXPECT_NEAR can subtract them and failures print
// as numbers.
struct Pixel {
  int r, g, b, a;
};

// The bitmap is one row high, so x alone gives the offset, at four bytes a pixel; x must stay
// below 1024.
Pixel pixelAt(const std::vector<uint8_t>& bytes, int x) {
  const uint8_t* p = bytes.data() + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

vl::Gradient redToBlue() {
  return vl::Gradient({{vl::Color::rgb(1, 0, 0, 1), 0}, {vl::Color::rgb(0, 0, 1, 1), 1}});
}

}  // namespace

TEST(VL3GradientUnit3DTest, GradientIsRasterisedLeftToRight) {
  struct Case {
    const char* what;
    vl::Gradient gradient;
    double opacity;
    int x;
    Pixel expected;  // premultiplied RGBA
  };
  const vl::Gradient grey = VelloraGradientAdditions::defaultGradient();
  // Colour is multiplied by the opacity as well as alpha: red at 0.5 gives 255 * 0.5 = 127.5,
  // about 128, in both red and alpha, and opacity 0 clears all four channels.
  const std::vector<Case> cases{
      {"default left", grey, 1, 0, {0, 0, 0, 255}},
      {"default middle", grey, 1, 512, {128, 128, 128, 255}},
      {"default right", grey, 1, 1023, {255, 255, 255, 255}},
      {"red to blue left", redToBlue(), 1, 0, {255, 0, 0, 255}},
      {"red to blue right", redToBlue(), 1, 1023, {0, 0, 255, 255}},
      {"half opacity left", redToBlue(), 0.5, 0, {128, 0, 0, 128}},
      {"half opacity right", redToBlue(), 0.5, 1023, {0, 0, 128, 128}},
      {"no opacity", grey, 0, 1023, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = VL3GradientUnit3D::rasterize(c.gradient, c.opacity);
    ASSERT_EQ(bytes.size(), 1024u * 4) << c.what;
    const Pixel p = pixelAt(bytes, c.x);
    // One pixel step changes the default ramp by about 255 / 1024 = 0.25, so a tolerance of 2
    // absorbs rounding and the choice of sampling point.
    EXPECT_NEAR(p.r, c.expected.r, 2) << c.what;
    EXPECT_NEAR(p.g, c.expected.g, 2) << c.what;
    EXPECT_NEAR(p.b, c.expected.b, 2) << c.what;
    EXPECT_NEAR(p.a, c.expected.a, 2) << c.what;
  }
  // The ramp rises steadily across the width.
  const std::vector<uint8_t> ramp = VL3GradientUnit3D::rasterize(grey, 1);
  // The 1024 pixels share 256 levels, so neighbours are often equal and a strict comparison would
  // fail.
  for (int x = 1; x < 1024; ++x) ASSERT_GE(pixelAt(ramp, x).r, pixelAt(ramp, x - 1).r) << x;
  // The unit draws its own gradient at its opacity.
  VL3GradientUnit3D unit;
  unit.setGradient(redToBlue());
  unit.setOpacity(0.5);
  EXPECT_EQ(unit.rasterizedBitmap(), VL3GradientUnit3D::rasterize(redToBlue(), 0.5));
}

TEST(VL3GradientUnit3DTest, DefaultsAndSettersInvalidate) {
  VL3GradientUnit3D unit;
  EXPECT_EQ(unit.name(), "gradientUnit3D");
  EXPECT_EQ(unit.gradient(), VelloraGradientAdditions::defaultGradient());
  EXPECT_FALSE(unit.showGradient());
  EXPECT_FALSE(unit.overlay());
  EXPECT_EQ(unit.blendMode(), 0);
  EXPECT_EQ(unit.opacity(), 1.0);
  EXPECT_FALSE(unit.isCacheValid());
  struct Case {
    const char* key;
    vl::Value value;
  };
  // Each value differs from the default checked above, so each assignment is a real change.
  const std::vector<Case> cases{
      {VL3GradientUnit3D::Keys::showGradient, vl::Value(true)},
      {VL3GradientUnit3D::Keys::overlay, vl::Value(true)},
      {VL3GradientUnit3D::Keys::blendMode, vl::Value(int64_t(3))},
      {VL3GradientUnit3D::Keys::opacity, vl::Value(0.25)},
      {VL3GradientUnit3D::Keys::gradient, vl::Value(std::make_shared<vl::GradientObject>(redToBlue()))},
  };
  for (const Case& c : cases) {
    // The cache has to be valid before each assignment; otherwise the closing check would pass
    // even for a setter that leaves the cache alone.
    unit.setCacheValid(true);
    int invalidated = 0;
    vl::Observation o = unit.observe(VL3GradientUnit3D::Keys::cacheValid, [&](const vl::Value& v) {
      if (!v.boolValue()) ++invalidated;
    });
    unit.setValueForKey(c.value, c.key);
    // Exactly one notification is expected, so a setter that clears the flag twice with notice
    // each time would fail too.
    EXPECT_EQ(invalidated, 1) << c.key;
    EXPECT_FALSE(unit.isCacheValid()) << c.key;
  }
  // The loop reuses one unit, so the five values have accumulated and can be read back together.
  EXPECT_TRUE(unit.showGradient());
  EXPECT_TRUE(unit.overlay());
  EXPECT_EQ(unit.blendMode(), 3);
  EXPECT_EQ(unit.opacity(), 0.25);
  EXPECT_EQ(unit.gradient(), redToBlue());
}

TEST(VL3GradientUnit3DTest, StoredDictionaryRoundTripsAndMissingKeys) {
  VL3GradientUnit3D unit;
  unit.setGradient(redToBlue());
  unit.setShowGradient(true);
  unit.setOverlay(true);
  unit.setBlendMode(2);
  unit.setOpacity(0.3);
  const vl::Value stored = unit.serialize();
  EXPECT_FALSE(stored.contains("unit name"));
  // Opacity is stored in float precision. The double 0.3 and the widened 0.3f differ, so an exact
  // comparison with 0.3 would fail.
  EXPECT_EQ(stored[key_styleGradientOpacity].doubleValue(), static_cast<double>(0.3f));
  EXPECT_EQ(stored[key_styleGradientCompositeOperation].integerValue(), 2);
  // Through the property-list file form and back.
  const vl::Value reread = vl::PropertyList::read(*vl::PropertyList::write(stored, vl::PropertyList::Format::XML));
  VL3GradientUnit3D copy;
  // Set beforehand to show that reading a dictionary invalidates the cached bitmap.
  copy.setCacheValid(true);
  EXPECT_TRUE(copy.deserialize(reread, 691));
  EXPECT_FALSE(copy.isCacheValid());
  EXPECT_EQ(copy.gradient(), redToBlue());
  EXPECT_TRUE(copy.showGradient());
  EXPECT_TRUE(copy.overlay());
  EXPECT_EQ(copy.blendMode(), 2);
  EXPECT_FLOAT_EQ(static_cast<float>(copy.opacity()), 0.3f);
  // No entry (a style without a gradient): the overlay goes off, the
  // gradient and the opacity stay.
  EXPECT_TRUE(copy.deserialize(vl::Value(vl::Dictionary{}), 691));
  // The same object is read again, still holding the values from the first pass. That is how a
  // reset (both flags, and the blend mode from 2 to 0) can be told from a value that is kept.
  EXPECT_FALSE(copy.showGradient());
  EXPECT_FALSE(copy.overlay());
  EXPECT_EQ(copy.blendMode(), 0);
  EXPECT_EQ(copy.gradient(), redToBlue());
  EXPECT_FLOAT_EQ(static_cast<float>(copy.opacity()), 0.3f);
}
