/*
 * Checks the path from Bezier outlines to integer polygons, through boolean operations, clean-up
 * and offsetting, and back to outlines. Curves are flattened and coordinates scaled on the way in,
 * so results are compared mostly by area, with tolerances where chords replace arcs. The winding
 * rule of each input decides which regions count as filled, while results come back with the
 * even-odd rule. Combining a list also changes the shared default flatness for a while, which must
 * be restored afterwards.
 */
#include <gtest/gtest.h>

#include <clipper.hpp>
#include <cmath>

#include "Geometry/PathClipper.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VelloraAdditional.h"
#include "Platform/Foundation/Log.h"

using vl::BezierPath;
using vl::PathElement;
using vl::Rect;
namespace PC = PathClipper;

namespace {

// Contours that run the opposite way subtract, so holes lower the sum. The result is in path
// units, not scaled ones, and a path without usable polygons counts as 0.
double area(const BezierPath& p) {
  const auto polys = PC::clipperPolygons(p);
  return polys ? PC::signedArea(*polys) : 0;
}

}  // namespace

TEST(ClipperConversion, ScaleTruncationAndDroppedSubpaths) {
  const auto square = PC::clipperPolygons(BezierPath::withRect(Rect(0, 0, 1, 1)));
  ASSERT_TRUE(square);
  ASSERT_EQ(square->size(), 1u);
  // One path unit is 10,000,000 integer units, and the start point is repeated at the end.
  const ClipperLib::Path expected = {{0, 0}, {10000000, 0}, {10000000, 10000000}, {0, 10000000}, {0, 0}};
  EXPECT_EQ((*square)[0], expected);
  // 0.00000019 scales to 1.9 and is cut towards zero to 1. The negative twin gives -1, where
  // rounding down would give -2.
  EXPECT_EQ(PC::toUnits(0.00000019), 1);
  EXPECT_EQ(PC::toUnits(-0.00000019), -1);

  BezierPath mixed;
  mixed.moveTo({5, 5});  // a lone move
  mixed.moveTo({0, 0});
  mixed.lineTo({3, 0});  // a single line
  mixed.appendRect(Rect(10, 10, 2, 2));
  const auto polys = PC::clipperPolygons(mixed);
  // The lone move and the single line enclose nothing and are dropped, so the rectangle is the
  // first polygon.
  ASSERT_EQ(polys->size(), 1u);
  EXPECT_EQ((*polys)[0][0], ClipperLib::IntPoint(100000000, 100000000));
  // Unlike the conversion, the index functions keep the degenerate subpaths: the moves sit at
  // elements 0, 1 and 3, and counting from element 1 leaves two.
  EXPECT_EQ(PC::subpathIndices(mixed), (std::vector<size_t>{0, 1, 3}));
  EXPECT_EQ(PC::countSubPaths(mixed), 3u);
  EXPECT_EQ(PC::subPathCountStartingAtElement(mixed, 1), 2u);
  // The mixed path is not empty, so the lambda's single line is what gets converted. With no
  // polygon left the answer is empty.
  EXPECT_FALSE(PC::nonIntersectableClipperPolygons(mixed.elementCount() ? [] {
    BezierPath p;
    p.moveTo({0, 0});
    p.lineTo({1, 1});
    return p;
  }() : BezierPath()));

  const BezierPath back = PC::bezierPathWithClipperPolygons(*square);
  EXPECT_EQ(back.windingRule(), vl::WindingRule::EvenOdd);
  EXPECT_EQ(back.elementCount(), 6u);  // move, four lines (the closing copy included), close
  EXPECT_EQ(back.elementAt(5).type, PathElement::ClosePath);
}

TEST(ClipperBooleans, SquaresCombine) {
  const BezierPath a = BezierPath::withRect(Rect(0, 0, 10, 10));
  const BezierPath b = BezierPath::withRect(Rect(5, 5, 10, 10));
  const BezierPath far = BezierPath::withRect(Rect(50, 50, 1, 1));
  struct Case { int clipType; double area; };
  // The codes are intersection, union, difference and exclusive or. The squares of 100 share 5 x 5
  // = 25, which gives 25, 200 - 25 = 175, 100 - 25 = 75 and 200 - 50 = 150.
  for (const Case& c : {Case{0, 25}, Case{1, 175}, Case{2, 75}, Case{3, 150}}) {
    const BezierPath r = PC::pathFromPath(a, b, c.clipType);
    EXPECT_NEAR(area(r), c.area, 1e-9) << c.clipType;
    EXPECT_EQ(r.windingRule(), vl::WindingRule::EvenOdd);
  }
  const BezierPath u = PC::pathFromUnionWithPath(a, b);
  EXPECT_EQ(PC::countSubPaths(u), 1u);
  EXPECT_EQ(u.elementAt(u.elementCount() - 1).type, PathElement::ClosePath);
  EXPECT_TRUE(PC::pathFromIntersectionWithPath(a, far).isEmpty());
  EXPECT_FALSE(PC::intersectsPath(a, far));
  EXPECT_TRUE(PC::intersectsPath(a, b));
  // touching bounds but disjoint shapes
  BezierPath tri;
  tri.moveTo({15, 20});
  tri.lineTo({20, 20});
  tri.lineTo({20, 15});
  tri.closePath();
  // The bounds overlap in a 5 x 5 corner, yet the triangle's nearest point, (17.5, 17.5), is 7.5 *
  // sqrt(2), about 10.6, from the circle's centre, beyond its radius of 10. A test on bounds alone
  // would answer wrongly.
  EXPECT_FALSE(PC::intersectsPath(BezierPath::withOvalInRect(Rect(0, 0, 20, 20)), tri));

  const BezierPath hole = PC::pathFromDifferenceWithPath(a, BezierPath::withRect(Rect(2, 2, 3, 3)));
  EXPECT_EQ(PC::countSubPaths(hole), 2u);
  // The cut-out leaves 100 - 3 * 3 = 91 as an outer contour and a hole.
  EXPECT_NEAR(area(hole), 91, 1e-9);
  EXPECT_FALSE(hole.containsPoint({3, 3}));
  EXPECT_TRUE(hole.containsPoint({1, 1}));

  EXPECT_NEAR(area(PC::pathFromExclusiveOrWithPath(a, BezierPath())), 100, 1e-9);
}

TEST(ClipperBooleans, FillTypesFollowTheWindingRules) {
  // two overlapping squares in one path, drawn the same way
  BezierPath two = BezierPath::withRect(Rect(0, 0, 10, 10));
  two.appendRect(Rect(5, 0, 10, 10));
  // This square covers both shapes completely, so the intersection measures nothing but how the
  // other path is filled.
  const BezierPath big = BezierPath::withRect(Rect(-100, -100, 300, 300));
  two.setWindingRule(vl::WindingRule::NonZero);
  EXPECT_NEAR(area(PC::pathFromIntersectionWithPath(two, big)), 150, 1e-9);
  two.setWindingRule(vl::WindingRule::EvenOdd);
  // The squares overlap in 5 x 10 = 50. Non-zero fills it once, 200 - 50 = 150; even-odd leaves it
  // empty, 200 - 2 * 50 = 100.
  EXPECT_NEAR(area(PC::pathFromIntersectionWithPath(two, big)), 100, 1e-9);
  EXPECT_NEAR(area(PC::pathFromIntersectionWithPath(big, two)), 100, 1e-9);  // clip fill type too

  struct Rule { int winding; int fill; };
  // The two enumerations number their rules the other way round, so 0 and 1 swap. An unknown rule
  // such as 7 falls back to fill type 0, even-odd.
  for (const Rule& r : {Rule{0, 1}, Rule{1, 0}, Rule{7, 0}}) EXPECT_EQ(PC::windingRuleToPolyFillType(r.winding), r.fill);
  struct Op { int op; int clip; };
  for (const Op& o : {Op{0, 1}, Op{4, 1}, Op{100, 1}, Op{1, 3}, Op{2, 2}, Op{3, 0}})
    EXPECT_EQ(PC::compositeOperationToClipType(o.op), o.clip) << o.op;
}

TEST(ClipperBooleans, CombiningAListRestoresTheFlatness) {
  EXPECT_FALSE(PC::combineBezierPathes({}, 0, 0.5));
  const BezierPath circle = BezierPath::withOvalInRect(Rect(0, 0, 10, 10));
  const auto one = PC::combineBezierPathes({circle}, 0, 0.5);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->windingRule(), vl::WindingRule::EvenOdd);
  BezierPath coarse = circle;
  coarse.setFlatness(0.5);
  // The count matches a circle flattened at 0.5, which shows that the requested flatness was used;
  // the next check shows that the default is back afterwards.
  EXPECT_EQ(one->elementCount(), coarse.flattened().elementCount() + 1);  // plus the closing copy
  EXPECT_DOUBLE_EQ(BezierPath::defaultFlatness(), 0.02);
  const auto three = PC::combineBezierPathes(
      {BezierPath::withRect(Rect(0, 0, 4, 4)), BezierPath::withRect(Rect(2, 0, 4, 4)), BezierPath::withRect(Rect(4, 0, 4, 4))},
      0);
  // The squares span x from 0 to 8 with overlaps, so their union is 8 * 4 = 32.
  EXPECT_NEAR(area(*three), 32, 1e-9);
  const auto cut = PC::combineBezierPathes(
      {BezierPath::withRect(Rect(0, 0, 8, 4)), BezierPath::withRect(Rect(0, 0, 2, 4)), BezierPath::withRect(Rect(6, 0, 2, 4))},
      2);
  // The first path is the subject and the later ones are cut from it: 32 - 8 - 8 = 16. Order
  // therefore matters for this operation.
  EXPECT_NEAR(area(*cut), 16, 1e-9);
}

TEST(ClipperOutlines, NestedContoursBecomeHoles) {
  // an "O": both contours counter-clockwise, non-zero winding (so filled solid)
  BezierPath o = BezierPath::withOvalInRect(Rect(0, 0, 100, 100));
  o.appendPath(BezierPath::withOvalInRect(Rect(20, 20, 60, 60)));
  EXPECT_TRUE(o.containsPoint({50, 50}));
  const auto polys = PC::nonIntersectableClipperPolygons(o);
  ASSERT_TRUE(polys);
  ASSERT_EQ(polys->size(), 2u);
  int outer = 0, holes = 0;
  // Clipper's orientation is true for outer contours and false for holes, so the inner circle must
  // come back reversed although both were drawn the same way.
  for (const auto& p : *polys) (ClipperLib::Orientation(p) ? outer : holes)++;
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(holes, 1);
  EXPECT_NEAR(PC::signedArea(*polys), M_PI * (50 * 50 - 30 * 30), 3);
  // a self-intersecting bow tie resolved by its fill rule
  BezierPath bow;
  bow.moveTo({0, 0});
  bow.lineTo({10, 10});
  bow.lineTo({10, 0});
  bow.lineTo({0, 10});
  bow.closePath();
  // The edges cross at (5, 5) and form two triangles of 25 each. They run in opposite directions,
  // so without resolving the crossing their signed areas would cancel to 0.
  EXPECT_NEAR(PC::signedArea(*PC::nonIntersectableClipperPolygons(bow)), 50, 1e-9);
  vl::LogCapture log;
  BezierPath odd = BezierPath::withRect(Rect(0, 0, 1, 1));
  // A value outside the enumeration must be logged and still give polygons.
  odd.setWindingRule(static_cast<vl::WindingRule>(5));
  EXPECT_TRUE(PC::nonIntersectableClipperPolygons(odd));
  EXPECT_TRUE(log.contains("Unknown winding rule"));
}

TEST(ClipperOffset, GrowsAndShrinksPolygons) {
  const auto square = PC::nonIntersectableClipperPolygons(BezierPath::withRect(Rect(0, 0, 10, 10)));
  struct Case { PC::OffsetJoin join; double distance; double area; double tol; };
  // round corners are chords of their arcs within 0.02, so a little short of the circle
  for (const Case& c : {Case{PC::OffsetJoin::Miter, 1, 144, 1e-6}, Case{PC::OffsetJoin::Round, 1, 140 + M_PI - 0.05, 0.05},
                        Case{PC::OffsetJoin::Square, -2, 36, 1e-6}, Case{PC::OffsetJoin::Miter, -6, 0, 0}}) {
    // Growing by 1 with mitred corners gives 12 x 12 = 144; round corners give 100 + 40 + pi at
    // most. Shrinking by 2 leaves 6 x 6 = 36, and shrinking by 6 exceeds half the side, so nothing
    // remains.
    EXPECT_NEAR(PC::signedArea(PC::offsetPolygons(*square, c.distance, c.join)), c.area, c.tol) << c.distance;
  }
  const BezierPath grown = PC::pathByOffsetting(BezierPath::withRect(Rect(0, 0, 10, 10)), 1, PC::OffsetJoin::Miter);
  const Rect b = grown.bounds();
  EXPECT_NEAR(b.minX(), -1, 1e-6);
  EXPECT_NEAR(b.maxY(), 11, 1e-6);
}
