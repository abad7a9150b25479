/*
 * Pins the VLToolBox geometry helpers and some free functions for units and angles with inputs
 * small enough to check by hand. Answers arrive as return values, through out-parameters, or as
 * changes to a path behind a pointer, and the tests cover these three ways. No state passes from
 * one test to another, though the snapping calls share their out-parameters on purpose.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Geometry/VLToolBox.h"

using vl::Point;
using vl::Rect;

namespace {
void expectNear(Point a, Point b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}
}  // namespace

TEST(ToolBoxGeometry, RotationFittingAndSnapping) {
  // With y pointing up, a clockwise quarter turn takes (1, 0) to (0, -1).
  expectNear(VLToolBox::rotatePoint({1, 0}, 90, {0, 0}), {0, -1});  // clockwise
  EXPECT_EQ(VLToolBox::rotatePoint({1, 0}, 0.00000001, {0, 0}), (Point{1, 0}));
  // Without scaling the size is only centred: (200 - 50) / 2 = 75 and (100 - 50) / 2 = 25. With
  // scaling the smaller ratio, 100 / 50 = 2, gives 100 by 100 starting at x = 50.
  EXPECT_EQ(VLToolBox::fitRectForSize({50, 50}, Rect(0, 0, 200, 100), false), Rect(75, 25, 50, 50));
  EXPECT_EQ(VLToolBox::fitRectForSize({50, 50}, Rect(0, 0, 200, 100), true), Rect(50, 0, 100, 100));

  bool occurred = false;
  double position = -1, delta = -1;
  const std::vector<double> src{10}, guides{12, 11};
  // Guide 11 wins over 12 because it is nearer to 10, although it comes later in the list. The
  // delta is 11 - 10 = 1.
  EXPECT_EQ(VLToolBox::snapOccur(&occurred, &position, &delta, 3, 0, &src, &guides), 11);
  EXPECT_TRUE(occurred);
  EXPECT_EQ(delta, 1);
  EXPECT_EQ(position, 10);
  // The flag is still true from the call before, so this also shows that a call without sources
  // resets it.
  EXPECT_EQ(VLToolBox::snapOccur(&occurred, &position, &delta, 3, 0, nullptr, &guides), 0);
  EXPECT_FALSE(occurred);

  struct Shift { Point p; Point want; };
  // The point goes to the nearest axis or diagonal by projection: (10, 9) lands on the diagonal at
  // (10 + 9) / 2 = 9.5, while (10, 1) drops to the x axis.
  for (const Shift& s : {Shift{{10, 9}, {9.5, 9.5}}, Shift{{10, 1}, {10, 0}}, Shift{{1, 10}, {0, 10}},
                         Shift{{-10, -9}, {-9.5, -9.5}}, Shift{{10, -9}, {9.5, -9.5}}})
    expectNear(VLToolBox::snappedByShiftKeyPoint(s.p, {0, 0}), s.want);
  expectNear(VLToolBox::pointOppositeToPoint({3, 0}, {0, 0}, 2), {-2, 0});
  expectNear(VLToolBox::pointOppositeToPoint({1, 1}, {0, 0}, std::sqrt(2.0)), {-1, -1});
  expectNear(VLToolBox::nearestPointToPoint({5, 5}, {0, 0}, {10, 0}), {5, 0});
  // The nearest point stays on the segment, so a projection before its start gives the start. In
  // the distance below, the nearest point is likewise the end (10, 0), 5 across and 4 down.
  expectNear(VLToolBox::nearestPointToPoint({-5, 5}, {0, 0}, {10, 0}), {0, 0});
  EXPECT_NEAR(VLToolBox::distanceBetweenPoint({15, 4}, {0, 0}, {10, 0}), std::hypot(5, 4), 1e-12);
}

TEST(ToolBoxGeometry, HitTests) {
  // The control points are evenly spaced on a straight line, so the curve is the diagonal and its
  // position grows evenly with the parameter.
  const Point curve[4] = {{0, 0}, {100.0 / 3, 100.0 / 3}, {200.0 / 3, 200.0 / 3}, {100, 100}};
  double t = -1;
  EXPECT_TRUE(VLToolBox::intersectsCurve(curve, Rect(17, 17, 6, 6), &t));
  // Counted from the last control point, 1 - 0.796875 = 0.203125 gives the position 20.3125 on
  // both axes, inside the span 17 to 23.
  EXPECT_DOUBLE_EQ(t, 0.796875);
  EXPECT_FALSE(VLToolBox::intersectsCurve(curve, Rect(60, 10, 6, 6), &t));

  const Point tri[3] = {{0, 0}, {10, 0}, {0, 10}};
  EXPECT_TRUE(VLToolBox::containsTriangle(tri, {2, 2}));
  EXPECT_TRUE(VLToolBox::containsTriangle(tri, {5, 0}));  // on an edge
  EXPECT_FALSE(VLToolBox::containsTriangle(tri, {6, 6}));
  const Point quad[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(VLToolBox::containsFourangle(quad, {9, 9}));

  EXPECT_TRUE(VLToolBox::isIntersectRect(Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), 0));
  // a long thin rectangle turned by 45 degrees reaches a square off its axis
  EXPECT_TRUE(VLToolBox::isIntersectRect(Rect(70, 70, 5, 5), Rect(0, 48, 100, 4), 45) ||
              VLToolBox::isIntersectRect(Rect(70, 25, 5, 5), Rect(0, 48, 100, 4), 45));
  // Turned by 90 degrees about its centre (50, 50), the bar covers x 48 to 52 and y 0 to 100. It
  // leaves the square at x = 90 and reaches the one at y = 90.
  EXPECT_FALSE(VLToolBox::isIntersectRect(Rect(90, 46, 5, 5), Rect(0, 48, 100, 4), 90));
  EXPECT_TRUE(VLToolBox::isIntersectRect(Rect(48, 90, 4, 5), Rect(0, 48, 100, 4), 90));
  EXPECT_EQ(VLToolBox::orientationPoint({1, 1}, {0, 0}), 6);
  EXPECT_EQ(VLToolBox::orientationPoint({-1, -1}, {0, 0}), 9);
  // The width doubles from 4 to 8 while the centre stays at x = 2, so the growth is shared by both
  // sides.
  const Rect eq = VLToolBox::rectWithEqualAreasTo(Rect(0, 0, 4, 4), 4);
  EXPECT_NEAR(eq.width(), 8, 1e-12);
  EXPECT_NEAR(eq.midX(), 2, 1e-12);
}

TEST(ToolBoxGeometry, UnitsAndAngles) {
  struct Conv { double v; int from, to; double want; };
  for (const Conv& c : {Conv{210, 0, 4, 21}, Conv{1, 1, 3, 72}, Conv{72, 2, 1, 1}, Conv{2, 4, 0, 20}})
    EXPECT_NEAR(SizeToSize(c.v, c.from, c.to), c.want, 1e-12);
  // Angles come back within one full turn from 0: -pi/2 gains 2 pi, and 5 pi loses two turns.
  EXPECT_NEAR(YPNormalizeMathAngle(-M_PI / 2), 3 * M_PI / 2, 1e-12);
  EXPECT_NEAR(YPNormalizeMathAngle(5 * M_PI), M_PI, 1e-12);
  EXPECT_TRUE(YPCounterClockwiseAngels(0, M_PI / 2, M_PI));
  EXPECT_FALSE(YPCounterClockwiseAngels(0, M_PI, M_PI / 2));
  // Two equal angles have no order around the circle, so the call throws instead of answering.
  EXPECT_THROW(YPCounterClockwiseAngels(1, 1, 2), YPCounterClockwiseAngelsTwoAngleEqualsException);
  EXPECT_FALSE(anglesEqual(0, 2 * M_PI - 1e-9));
  EXPECT_EQ(lookRotateCursorByAngle(0.1), 7);
  EXPECT_EQ(lookRotateCursorByAngle(M_PI), 11);
  EXPECT_EQ(lookRotateCursorByAngle(3 * M_PI / 2), 5);
}

TEST(ToolBoxGeometry, StretchingOutlines) {
  // The factors are 8 / 4 = 2 and 4 / 8 = 0.5, so the corner (2, 2) moves to (4, 1).
  vl::BezierPath p = vl::BezierPath::withRect(Rect(2, 2, 4, 8));
  VLToolBox::stretchPath(&p, {8, 4});
  EXPECT_EQ(p.bounds(), Rect(4, 1, 8, 4));  // scaled about the origin
  VLBezierPathArray a;
  a.addObject(vl::BezierPath::withRect(Rect(0, 0, 2, 2)));
  a.addObject(vl::BezierPath::withRect(Rect(2, 2, 2, 2)));
  // The array is scaled as one shape: its joint bounds of 4 by 4 grow by 10 and 5, which keeps the
  // squares in their relative places.
  VLToolBox::stretchPathArray(&a, {40, 20});
  EXPECT_EQ(a.bounds(), Rect(0, 0, 40, 20));
  VLToolBox::stretchPath(nullptr, {1, 1});
}
