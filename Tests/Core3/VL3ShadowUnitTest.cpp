/*
 * Checks the numbers behind shadows and inner shadows without drawing any. Lengths are kept
 * divided by the effect scale factor and multiplied by it when read, so the order of setting the
 * factor and a length matters. The cases follow these lengths into extents and offsets, and then
 * through dictionaries, where the build number decides whether the factor is folded into them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3ShadowUnit.h"

namespace {

using vl::Color;
using vl::Rect;
using vl::Value;

TEST(VL3ShadowUnitTest, NewUnitsHaveTheDocumentedDefaults) {
  VL3ShadowUnit shadow;
  EXPECT_EQ(shadow.blur(), 5);
  EXPECT_EQ(shadow.offset(), 0);
  EXPECT_EQ(shadow.azimuth(), 0);
  EXPECT_EQ(shadow.color().red(), 0);
  EXPECT_EQ(shadow.color().green(), 0);
  EXPECT_EQ(shadow.color().blue(), 0);
  EXPECT_DOUBLE_EQ(shadow.color().alpha(), 0.8);
  // Comparing the dictionaries covers the serialized values of both units in one step.
  EXPECT_EQ(VL3ShadowUnit::initBridgeObject()->serialize(), shadow.serialize());

  VL3InnerShadowUnit inner;
  EXPECT_EQ(inner.name(), "innerShadowUnit");
  EXPECT_EQ(inner.blur(), 5);
  EXPECT_EQ(inner.width(), 0);
  EXPECT_FALSE(inner.isInnerShadow());
  EXPECT_EQ(inner.compositeOperationIndex(), 0);
}

TEST(VL3ShadowUnitTest, LengthsAndExtentsFollowTheFactor) {
  VL3ShadowUnit unit;
  unit.setScaleFactor(2);
  unit.setBlur(10);
  unit.setOffset(6);
  EXPECT_EQ(unit.storedBlur(), 5);
  EXPECT_EQ(unit.storedOffset(), 3);
  EXPECT_EQ(unit.blur(), 10);
  EXPECT_EQ(unit.offset(), 6);
  // The extent covers the shadow as drawn: 2 x blur + offset on every side.
  for (double factor : {1.0, 2.0, 7.0}) {
    unit.setScaleFactor(factor);
    // The stored blur 5 and offset 3 give 2 x 5 + 3 = 13, and the factor multiplies the sum: 91 on
    // each side at factor 7.
    const double grow = 13 * factor;
    EXPECT_EQ(unit.extentBound(Rect(0, 0, 100, 100)), Rect(-grow, -grow, 100 + 2 * grow, 100 + 2 * grow)) << factor;
  }
  unit.setScaleFactor(0);  // a zero factor must not make the stored values infinite
  unit.setBlur(4);
  EXPECT_EQ(unit.storedBlur(), 4);
}

TEST(VL3ShadowUnitTest, DirectionAsTheControlsShowIt) {
  // Azimuth counts in turns, and the result fits pi/2 - 2 pi x azimuth, wrapped into one positive
  // turn. For 0.5 that is pi/2 - pi = -pi/2, which wraps to 3 pi/2.
  const struct {
    double azimuth, radians;
  } cases[] = {{0, M_PI / 2}, {0.5, 3 * M_PI / 2}, {0.25, 0}, {0.75, M_PI}, {1, M_PI / 2}};
  for (const auto& c : cases) {
    VL3ShadowUnit unit;
    unit.setAzimuth(c.azimuth);
    EXPECT_NEAR(unit.azimuthInRadiansAsControls(), c.radians, 1e-12) << c.azimuth;
  }
}

TEST(VL3ShadowUnitTest, OffsetSizeTurnsTheStoredOffsetByTheAzimuth) {
  // With factor 2, an offset of 8 is stored as 4, and it is this 4 that gets turned, so a caller
  // that wants the drawn distance must apply the factor. The components are 4 x sin and 4 x cos of
  // the azimuth as an angle.
  const struct {
    double azimuth, dx, dy;
  } cases[] = {{0, 0, 4}, {0.25, 4, 0}, {0.5, 0, -4}, {0.75, -4, 0}};
  for (const auto& c : cases) {
    VL3ShadowUnit unit;
    unit.setScaleFactor(2);
    unit.setOffset(8);
    unit.setAzimuth(c.azimuth);
    EXPECT_NEAR(unit.offsetSize().width, c.dx, 1e-12) << c.azimuth;
    EXPECT_NEAR(unit.offsetSize().height, c.dy, 1e-12) << c.azimuth;
  }
}

TEST(VL3ShadowUnitTest, CurrentBuildsFoldTheFactorIntoTheLengths) {
  const Value d = vl::dict({{"unit name", "shadowUnit"},
                            {"shadow blur", 4.0},
                            {"shadow distance", 2.0},
                            {"shadow angle", 0.3},
                            {"effect scale factor", 1.5}});
  // From build 690 on, 4 x 1.5 = 6 is stored and the factor becomes 1; up to 689 both stay as
  // read. The drawn blur is 6 either way, and the angle is not a length, so it is left alone.
  const struct {
    double build, blur, offset, factor;
  } cases[] = {{691, 6, 3, 1}, {690, 6, 3, 1}, {689, 4, 2, 1.5}, {600, 4, 2, 1.5}};
  for (const auto& c : cases) {
    VL3InnerShadowUnit unit;  // reads the shadow entries the same way
    ASSERT_TRUE(unit.deserialize(d, c.build));
    EXPECT_EQ(unit.storedBlur(), c.blur) << c.build;
    EXPECT_EQ(unit.storedOffset(), c.offset) << c.build;
    EXPECT_EQ(unit.scaleFactor(), c.factor) << c.build;
    EXPECT_EQ(unit.azimuth(), 0.3);
  }
  VL3ShadowUnit negative;
  // A negative factor is not folded in, even at a current build: both numbers are kept as read.
  ASSERT_TRUE(negative.deserialize(vl::dict({{"shadow blur", 4.0}, {"effect scale factor", -2.0}}), 691));
  EXPECT_EQ(negative.storedBlur(), 4);
  EXPECT_EQ(negative.scaleFactor(), -2);
}

TEST(VL3ShadowUnitTest, MissingValuesReadAsZeroWhiteAndOff) {
  VL3InnerShadowUnit unit;
  // The switch and the width are moved off their defaults first, to show that an absent entry
  // overwrites the old value instead of keeping it. Blur likewise reads as 0 and not as the 5 of a
  // new unit.
  unit.setIsInnerShadow(true);
  unit.setWidth(3);
  ASSERT_TRUE(unit.deserialize(vl::dict({{"unit name", "innerShadowUnit"}}), 691));
  EXPECT_EQ(unit.blur(), 0);
  EXPECT_EQ(unit.offset(), 0);
  EXPECT_EQ(unit.azimuth(), 0);
  EXPECT_EQ(unit.color(), VL3Unit2D::unarchivedStoredColor(Value()));
  EXPECT_FALSE(unit.isInnerShadow());
  EXPECT_EQ(unit.width(), 0);
  EXPECT_EQ(unit.compositeOperationIndex(), 0);
}

TEST(VL3ShadowUnitTest, DictionariesCarryEveryValue) {
  VL3InnerShadowUnit unit;
  unit.setColor(Color::rgb(0, 0.5, 0, 1));
  unit.setBlur(3);
  unit.setOffset(1.5);
  unit.setAzimuth(0.6);
  unit.setWidth(2.5);
  unit.setIsInnerShadow(true);
  unit.setCompositeOperationIndex(2);
  Value d = unit.serialize();
  EXPECT_EQ(d["shadow blur"], Value(3.0));
  EXPECT_EQ(d["shadow distance"], Value(1.5));
  EXPECT_EQ(d["shadow angle"], Value(0.6));
  EXPECT_EQ(d["is inner shadow"], Value(true));
  EXPECT_EQ(d["width"], Value(2.5));
  EXPECT_EQ(d["composite operation"], Value(2));
  EXPECT_EQ(VL3Unit2D::unarchivedStoredColor(d["shadow color"]), unit.color());
}

// Growth on each side: half the spread's whole part, the blur's reach (the
// sampled Gaussian is cut at three standard deviations) and the offset.
TEST(VL3ShadowUnitTest, InnerShadowExtentCoversSpreadBlurAndOffset) {
  // The spread of 7.9 counts as 7, half of which is 3.5. The spread is not multiplied by the
  // factor: width 4 adds 2 at factor 3 as well. A drawn blur of 6 adds 16, not 3 x 6 = 18, so the
  // reach is not a plain multiple of the blur.
  const struct {
    double width, blur, offset, factor;
    double growth;
  } cases[] = {
      {7.9, 0, 0, 1, 3.5},
      {7.9, 0, 2, 1, 5.5},
      {4, 2, 1, 1, 2 + 6 + 1},
      {4, 2, 1, 3, 2 + 16 + 3},  // blur 6 and offset 3 as drawn
      {0, 1, 0, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " blur " << c.blur << " offset " << c.offset);
    VL3InnerShadowUnit unit;
    unit.setWidth(c.width);
    unit.setBlur(c.blur);
    unit.setOffset(c.offset);
    // Set last on purpose: the lengths are stored at factor 1 and then grow with it. Set first, it
    // would be divided out again and the drawn blur would remain 2.
    unit.setScaleFactor(c.factor);
    const Rect r(10, 20, 100, 50);
    EXPECT_EQ(unit.extentBound(r), r.insetBy(-c.growth, -c.growth));
  }
}

}  // namespace
