/*
 * Checks the handle class through tables of orientation codes, which are bit sets: 1 left, 2
 * right, 4 top, 8 bottom, 16 horizontal centre, 64 spline. The cases cover mirroring,
 * classification, hit testing against a rectangle and the text description. The dots are built
 * inside each test, so the tests share no state.
 */
#include <gtest/gtest.h>

#include "VLDot.h"

namespace {

TEST(VLDotTest, MirroredOrientations) {
  // Mirroring in x swaps left and right, and a code with neither gains left: 5 becomes 6, 20
  // becomes 21. Mirroring in y does the same with bottom and top: 5 becomes 9, 33 becomes 37.
  const struct {
    int64_t orientation, mirroredX, mirroredY;
  } cases[] = {
      {5, 6, 9},      {9, 10, 5},     {6, 5, 10},     {10, 9, 6},  {20, 21, 24},
      {24, 25, 20},   {33, 34, 37},   {34, 33, 38},   {0, 1, 4},   {0x44, 0x45, 0x48},
      {0x58, 0x59, 0x54},
  };
  for (const auto& c : cases) {
    VLDot dot(c.orientation, {3, 4}, 7);
    EXPECT_EQ(dot.dotXConvertOrientation(), c.mirroredX) << c.orientation;
    EXPECT_EQ(dot.dotYConvertOrientation(), c.mirroredY) << c.orientation;
    auto x = VLDot::dotXConvertedOrientationByDot(dot);
    EXPECT_EQ(x->orientation(), c.mirroredX);
    EXPECT_EQ(x->point(), (vl::Point{3, 4}));
    EXPECT_EQ(x->tag(), 7);
    EXPECT_EQ(VLDot::dotYConvertedOrientationByDot(dot)->orientation(), c.mirroredY);
    // Changes the dot in place, so it has to follow the checks that read the unmirrored dot.
    dot.convertDotX();
    dot.convertDotX();
    // Mirroring twice comes back for any handle that has a horizontal side bit.
    if (c.orientation & (DT_LEFT | DT_RIGHT)) {
      EXPECT_EQ(dot.orientation(), c.orientation);
    }
  }
}

TEST(VLDotTest, KindsOfHandles) {
  // A corner has a horizontal and a vertical side bit; 0x45 is a corner and a spline handle at
  // once, and then does not rotate.
  const struct {
    int64_t orientation;
    bool corner, spline, rotates;
  } cases[] = {
      {5, true, false, true},       {9, true, false, true},      {6, true, false, true},
      {10, true, false, true},      {20, false, false, false},   {24, false, false, false},
      {33, false, false, false},    {34, false, false, false},   {0x40, false, true, false},
      {0x44, false, true, false},   {0x48, false, true, false},  {0x45, true, true, false},
  };
  for (const auto& c : cases) {
    VLDot dot(c.orientation, {});
    EXPECT_EQ(dot.isCornerDot(), c.corner) << c.orientation;
    EXPECT_EQ(dot.isSplineDot(), c.spline) << c.orientation;
    EXPECT_EQ(dot.isAllowedRotateDot(), c.rotates) << c.orientation;
  }
  EXPECT_EQ(VLDot::dotSize(), 6);
}

TEST(VLDotTest, InsideRectangleExcludesRightAndTopEdges) {
  auto dot = VLDot::dot(5, {10, 10}, 0);
  EXPECT_EQ(dot->locatedInsideRect(vl::Rect(0, 0, 20, 20)), dot);
  // Coordinate 10 is outside the span from 0 to 10 but inside the one from 10 to 11: the lower
  // edge counts, the upper one does not.
  EXPECT_EQ(dot->locatedInsideRect(vl::Rect(0, 0, 10, 10)), nullptr);
  EXPECT_EQ(dot->locatedInsideRect(vl::Rect(10, 10, 1, 1)), dot);
  EXPECT_EQ(dot->locatedInsideRect(vl::Rect(11, 0, 20, 20)), nullptr);
}

TEST(VLDotTest, DescriptionNamesPointTagAndOrientationBits) {
  const std::string corner = VLDot(9, {1.5, 2}, 3).description();
  EXPECT_NE(corner.find("; point={1.5, 2}; tag=3; orientation= DT_LEFT DT_BOTTOM;"), std::string::npos) << corner;
  // 0x54 is 0x40 + 0x10 + 0x04, yet five names print: combined spline values are named besides the
  // single bits.
  const std::string up = VLDot(0x54, {}, 0).description();
  EXPECT_NE(up.find("orientation= DT_TOP DT_HCENTER DT_SPLINE DT_SPLINEUP DT_SPLINEDOPUP;"), std::string::npos) << up;
}

}  // namespace
