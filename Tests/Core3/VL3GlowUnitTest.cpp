#include <gtest/gtest.h>

#include <cmath>

#include "Core3/VL3GlowUnit.h"

namespace {

using vl::Color;
using vl::Rect;
using vl::Value;

TEST(VL3GlowUnitTest, NewUnitIsOffRedBlurFiveWidthSevenTintedMagenta) {
  VL3GlowUnit unit;
  EXPECT_FALSE(unit.isGlow());
  EXPECT_EQ(unit.color(), Color::rgb(1, 0, 0, 1));
  EXPECT_EQ(unit.blur(), 5);
  EXPECT_EQ(unit.width(), 7);
  EXPECT_TRUE(unit.isTint());
  EXPECT_EQ(unit.tintColor(), Color::rgb(1, 0, 1, 1));
  EXPECT_EQ(unit.compositeOperationIndex(), 0);
}

TEST(VL3GlowUnitTest, ReadingUpgradesOldGlowValues) {
  const struct {
    double blur, width, factor, build;
    double expectedBlur, expectedWidth, expectedFactor;
  } cases[] = {
      {5, 7, 1, 600, 10.875, 8.75, 1},
      {5, 7, 1, 500, 11.75, 17.5, 1},  // width doubled to 14 first
      {0, 7, 1, 600, 0.4375, 100, 1},
      {-1, 7, 1, 600, 0.4375, 100, 1},
      {5, 7, 2, 620, 5, 7, 2},     // current glow model, factor kept before 690
      {3, 7, 2, 691, 6, 7, 1},     // factor folded into the blur
      {3, 7, 2, 690, 6, 7, 1},
      {3, 7, 0, 691, 3, 7, 0},     // a factor of 0 is not folded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blur " << c.blur << " width " << c.width << " build " << c.build);
    VL3GlowUnit unit;
    ASSERT_TRUE(unit.deserialize(
        vl::dict({{"glow blur", c.blur}, {"glow width", c.width}, {"effect scale factor", c.factor}}), c.build));
    EXPECT_DOUBLE_EQ(unit.storedBlur(), c.expectedBlur);
    EXPECT_DOUBLE_EQ(unit.width(), c.expectedWidth);
    EXPECT_EQ(unit.scaleFactor(), c.expectedFactor);
  }
}

TEST(VL3GlowUnitTest, MissingValuesReadAsZeroWhiteAndOffBeforeTheUpgrades) {
  VL3GlowUnit unit;
  ASSERT_TRUE(unit.deserialize(vl::dict({{"unit name", "glowUnit"}}), 691));
  const Color white = VL3Unit2D::unarchivedStoredColor(Value());
  EXPECT_FALSE(unit.isGlow());
  EXPECT_FALSE(unit.isTint());
  EXPECT_EQ(unit.color(), white);
  EXPECT_EQ(unit.tintColor(), white);
  EXPECT_EQ(unit.blur(), 0);
  EXPECT_EQ(unit.width(), 0);
  EXPECT_EQ(unit.compositeOperationIndex(), 0);
  // At build 600 the zero values go through the old-glow conversion.
  ASSERT_TRUE(unit.deserialize(vl::dict({{"unit name", "glowUnit"}}), 600));
  EXPECT_EQ(unit.blur(), 0);
  EXPECT_EQ(unit.width(), 100);
  EXPECT_FALSE(unit.deserialize(Value(), 691));
}

TEST(VL3GlowUnitTest, DictionaryCarriesEveryValue) {
  VL3GlowUnit unit;
  unit.setIsGlow(true);
  unit.setColor(Color::rgb(0.1, 0.2, 0.3, 1));
  unit.setTintColor(Color::rgb(0.4, 0.5, 0.6, 0.7));
  unit.setIsTint(false);
  unit.setScaleFactor(2);
  unit.setBlur(9);
  unit.setWidth(33);
  unit.setCompositeOperationIndex(3);
  Value d = unit.serialize();
  EXPECT_EQ(d["isGlow"], Value(true));
  EXPECT_EQ(d["glow blur"], Value(4.5));
  EXPECT_EQ(d["glow width"], Value(33.0));
  EXPECT_EQ(d["glow is tint"], Value(false));
  EXPECT_EQ(d["glow composite operation"], Value(3));
  EXPECT_EQ(d["effect scale factor"], Value(2.0));
  EXPECT_EQ(VL3Unit2D::unarchivedStoredColor(d["glow color"]), unit.color());
  EXPECT_EQ(VL3Unit2D::unarchivedStoredColor(d["glow tint color"]), unit.tintColor());

  VL3GlowUnit read;
  ASSERT_TRUE(read.deserialize(d, 691));
  EXPECT_EQ(read.blur(), 9);  // the visible blur survives the fold
  EXPECT_EQ(read.scaleFactor(), 1);
}

// The plain unit copy reads as build 527 and would run the old-glow
// conversion (blur 5, width 7 becoming 10.875 and 8.75).
TEST(VL3GlowUnitTest, ACopyKeepsBlurWidthAndFactor) {
  VL3GlowUnit unit;
  unit.setScaleFactor(2);
  std::shared_ptr<VL3Unit> copy = unit.copy();
  auto glow = std::dynamic_pointer_cast<VL3GlowUnit>(copy);
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->storedBlur(), 5);
  EXPECT_EQ(glow->width(), 7);
  EXPECT_EQ(glow->scaleFactor(), 2);
  EXPECT_EQ(glow->blur(), 10);
  const VL3Unit& asBase = unit;
  EXPECT_EQ(asBase.copy()->serialize(), unit.serialize());
}

TEST(VL3GlowUnitTest, IsGlowNotifiesOnlyOnAChange) {
  auto unit = std::make_shared<VL3GlowUnit>();
  int heard = 0;
  vl::Observation o = unit->observe("isGlow", [&](const Value&) { ++heard; });
  unit->setIsGlow(false);
  EXPECT_EQ(heard, 0);
  unit->setIsGlow(true);
  unit->setIsGlow(true);
  EXPECT_EQ(heard, 1);
}

// Growth on each side: half the whole part of the spread plus the reach of
// the blur radius as drawn (three standard deviations of the sampled
// Gaussian), so that the glow of a grown layer is not cut off.
TEST(VL3GlowUnitTest, ExtentIsMeasuredWithTheBlurAsDrawn) {
  const struct {
    double width, shownBlur, factor;
    double growth;
  } cases[] = {
      {7, 0, 1, 3.5},
      {7.9, 2, 1, 3.5 + 6},
      {7, 4, 2, 3.5 + 10},  // stored radius 2, drawn 4
      {0, 1, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " blur " << c.shownBlur << " factor " << c.factor);
    VL3GlowUnit unit;
    unit.setScaleFactor(c.factor);
    unit.setBlur(c.shownBlur);
    unit.setWidth(c.width);
    const Rect r(-5, 5, 80, 20);
    EXPECT_EQ(unit.extentBound(r), r.insetBy(-c.growth, -c.growth));
  }
  VL3GlowUnit broken;  // a spread that is not a number counts as none
  broken.setWidth(std::nan(""));
  broken.setBlur(0);
  EXPECT_EQ(broken.extentBound(Rect(0, 0, 10, 10)), Rect(0, 0, 10, 10));
}

}  // namespace
