/*
 * Checks path helpers and the path array against shapes small enough to work out by hand. Single
 * paths come first: storing and reloading, cutting into short pieces, arc length, fitting and
 * rectangle hits. The array tests then cover what belongs to the collection itself, above all the
 * bound path it can store and when that path is carried along, compared or dropped. Where an
 * operation refuses its input, a log capture confirms the message and the path is checked to be
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Geometry/PathClipper.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLGeometryLimits.h"
#include "Geometry/VelloraAdditional.h"
#include "Platform/Foundation/Log.h"

using vl::BezierPath;
using vl::PathElement;
using vl::Point;
using vl::Rect;
namespace VA = VelloraAdditional;

namespace {

// Gives exactly two elements, a move and a line, which is the base the element counts below start
// from.
BezierPath line(Point a, Point b) {
  BezierPath p;
  p.moveTo(a);
  p.lineTo(b);
  return p;
}

}  // namespace

TEST(StoredPathForm, RoundTripsEveryElementKindExactly) {
  BezierPath p;
  p.moveTo({0.1, -3.25});
  // 1/3 and 2/7 have no finite decimal form and 1e300 is far outside the usual range, so the
  // stored text must carry enough digits to restore the same doubles.
  p.lineTo({1.0 / 3.0, 1e-7});
  p.curveTo({12.5, 3}, {2.0 / 7.0, 1e300}, {-0.0000001234, 99999.5});
  p.closePath();
  p.moveTo({5, 5});
  p.lineTo({6, 7});
  const vl::Value stored = VA::propertyListRepresentation(p);
  const auto& elements = stored.dictionaryValue().at("elements").arrayValue();
  ASSERT_EQ(elements.size(), 6u);
  EXPECT_EQ(elements[2].dictionaryValue().at("point").stringValue(), "{12.5, 3}");
  EXPECT_EQ(elements[2].dictionaryValue().at("element").stringValue(), "CURVETO");
  EXPECT_EQ(elements[3].dictionaryValue().size(), 1u);  // CLOSE has no point
  BezierPath back;
  VA::loadPropertyListRepresentation(back, stored);
  EXPECT_TRUE(VA::isEqual(back, p));
  // Reading appends to what the path holds.
  VA::loadPropertyListRepresentation(back, stored);
  // Six elements from the first load plus the same six again.
  EXPECT_EQ(back.elementCount(), 12u);
  EXPECT_EQ(VA::propertyListRepresentation(BezierPath()), vl::dict({{"elements", vl::Value(vl::Array{})}}));
}

TEST(StoredPathForm, SkipsUnusableEntries) {
  // Three of the seven entries are usable: the move, the line with three numbers and the close.
  // The others are a curve with only one control point, a line without a point, an unknown kind
  // and a value that is no dictionary; each is skipped without ending the load.
  const vl::Value stored = vl::dict({{"elements",
                                      vl::array({vl::dict({{"element", "MOVETO"}, {"point", "{1, 2}"}}),
                                                 vl::dict({{"element", "CURVETO"}, {"point", "{3, 4}"}, {"control1", "{0, 0}"}}),
                                                 vl::dict({{"element", "LINETO"}}),
                                                 vl::dict({{"element", "ARC"}, {"point", "{9, 9}"}}),
                                                 vl::Value(7),
                                                 vl::dict({{"element", "LINETO"}, {"point", "{5, 6, 7}"}}),
                                                 vl::dict({{"element", "CLOSE"}})})}});
  BezierPath p;
  VA::loadPropertyListRepresentation(p, stored);
  ASSERT_EQ(p.elementCount(), 3u);
  EXPECT_EQ(p.elementAt(1).points[0], (Point{5, 6}));  // the first two numbers
  EXPECT_EQ(p.elementAt(2).type, PathElement::ClosePath);
  BezierPath q;
  VA::loadPropertyListRepresentation(q, vl::Value("not a path"));
  EXPECT_TRUE(q.isEmpty());
}

TEST(PathDivision, CutsLinesIntoPiecesAboutOnePointLong) {
  struct Case { double length; size_t addedPoints; };
  // A line is cut into as many equal pieces as its length has whole units, so it gains one point
  // fewer than that: 5.7 gives 5 pieces of 1.14 and 4 new points, while 1.9 stays whole. The
  // factors 0.6 and 0.8 form a 3-4-5 triangle, so the line has exactly the stated length.
  for (const Case& c : {Case{1.9, 0}, Case{2.0, 1}, Case{5.7, 4}, Case{10.0, 9}}) {
    auto p = std::make_shared<BezierPath>(line({0, 0}, {c.length * 0.6, c.length * 0.8}));
    const auto d = VA::divide(p);
    // Even the 1.9 case, which gains no point, comes back as a new object.
    ASSERT_NE(d, p);
    ASSERT_EQ(d->elementCount(), 2 + c.addedPoints) << c.length;
    for (size_t k = 1; k <= c.addedPoints; ++k) {
      const double f = static_cast<double>(k) / (c.addedPoints + 1);
      EXPECT_NEAR(d->elementAt(k).points[0].x, c.length * 0.6 * f, 1e-12);
      EXPECT_NEAR(d->elementAt(k).points[0].y, c.length * 0.8 * f, 1e-12);
    }
    EXPECT_EQ(d->lineCapStyle(), vl::LineCapStyle::Round);
    EXPECT_EQ(p->elementCount(), 2u);  // the argument is never modified
  }
  auto empty = std::make_shared<BezierPath>();
  EXPECT_EQ(VA::divide(empty), empty);
  // The shared-pointer form hands back the same object for a path without area, here a line of
  // zero height. The by-value form used in the next test does cut such lines.
  auto flat = std::make_shared<BezierPath>(line({0, 0}, {50, 0}));
  EXPECT_EQ(VA::divide(flat), flat);
  // curves are flattened at 0.02, closing segments cut like lines
  BezierPath shape = BezierPath::withOvalInRect(Rect(0, 0, 10, 10));
  shape.appendRect(Rect(20, 0, 4, 4));
  const BezierPath d = VA::divide(shape);
  EXPECT_FALSE(VA::containsCurveElement(d));
  EXPECT_GT(d.elementCount(), 40u);
  // The oval ends at x = 10, so x >= 20 picks out the square alone: 4 corners plus 3 cuts on each
  // of 4 sides, the closing one included.
  size_t rectPoints = 0;
  for (const auto& e : d.elements())
    if (e.type != PathElement::ClosePath && e.points[0].x >= 20) ++rectPoints;
  EXPECT_EQ(rectPoints, 16u);  // four sides of four pieces
}

// Long segments (sizes read from files) are cut into at most kMaxDivisionCuts
// evenly spaced pieces over the whole path; sizes up to the largest layer
// dimension are cut at one point as before.
TEST(PathDivision, CutsPerPathAreCapped) {
  constexpr size_t kCap = VLGeometryLimits::kMaxDivisionCuts;
  struct Case { const char* name; BezierPath path; size_t addedPoints; bool logged; };
  // Uncapped, 99998.5 gives 99998 pieces and so 99997 points. When capped, the pieces of the whole
  // path total kCap: one line gains kCap - 1 points, and two long sides sharing them gain kCap -
  // 2, one fewer than the pieces on each side. The fourth length exceeds 2^63, about 9.22e18, so a
  // piece count taken straight into a 64-bit integer would overflow.
  const Case cases[] = {
      {"largest layer side", line({0, 0}, {99998.5, 0}), 99997, false},
      {"largest layer rectangle", BezierPath::withRect(Rect(0, 0, 99998, 99998)), 4 * 99997, false},
      {"three million points", line({0, 0}, {0, 3e6}), kCap - 1, true},
      {"beyond a long", line({0, 0}, {9.3e18, 0}), kCap - 1, true},
      {"the older layer size", BezierPath::withRect(Rect(-9223372036854775809.0, 0, 9223372036854775809.0, 90)),
       kCap - 2, true},
  };
  for (const Case& c : cases) {
    vl::LogCapture log;
    const BezierPath d = VA::divide(c.path);
    size_t lines = 0, before = 0;
    // Cuts on a closing side show up as added lines too, so the difference in line count is the
    // number of new points.
    for (const auto& e : d.elements()) lines += e.type == PathElement::LineTo;
    for (const auto& e : c.path.elements()) before += e.type == PathElement::LineTo;
    EXPECT_EQ(lines - before, c.addedPoints) << c.name;
    EXPECT_EQ(log.contains("cut into"), c.logged) << c.name;
    for (const auto& e : d.elements()) {
      if (e.type != PathElement::ClosePath) {
        ASSERT_TRUE(std::isfinite(e.points[0].x)) << c.name;
      }
    }
  }
  // the capped cuts stay evenly spaced
  const BezierPath d = VA::divide(line({0, 0}, {0, 3e6}));
  // kCap - 1 cuts make kCap pieces.
  const double step = 3e6 / (kCap - 1 + 1);
  for (size_t k : {size_t{1}, kCap / 2, kCap - 1}) EXPECT_NEAR(d.elementAt(k).points[0].y, step * k, 1e-6) << k;
  // a segment of no finite length is left as it is
  const BezierPath endless = line({-1.7e308, 0}, {1.7e308, 0});
  EXPECT_EQ(VA::divide(endless).elementCount(), 2u);
}

TEST(PathMeasure, LengthAndPointsAlongACubic) {
  BezierPath open;
  open.moveTo({0, 0});
  open.lineTo({10, 0});
  open.lineTo({10, 10});
  open.lineTo({0, 10});
  BezierPath closed = open;
  closed.closePath();
  EXPECT_DOUBLE_EQ(VA::length(closed), 30);  // the closing side is not measured
  open.lineTo({0, 0});
  EXPECT_DOUBLE_EQ(VA::length(open), 40);
  EXPECT_DOUBLE_EQ(VA::length(BezierPath()), 0);
  BezierPath arc;
  arc.appendArcWithCenter({0, 0}, 50, 0, 180);
  EXPECT_NEAR(VA::length(arc), M_PI * 50, 0.05);

  // Control points evenly spaced on a straight line make the curve run at constant speed, so half
  // the length falls at t = 0.5, which is (15, 30).
  const Point p0{0, 0}, p1{10, 20}, p2{20, 40}, p3{30, 60};
  const Point mid = VA::pointProportionalForPartSpline(0.5, p0, p1, p2, p3);
  EXPECT_NEAR(mid.x, 15, 0.02);
  EXPECT_NEAR(mid.y, 30, 0.02);
  EXPECT_EQ(VA::pointProportionalForPartSpline(0, p0, p1, p2, p3), p0);
  // The two ends behave differently: a proportion above 1 stays at the end point, while one below
  // 0 runs on past the start.
  const Point end = VA::pointProportionalForPartSpline(1.5, p0, p1, p2, p3);
  EXPECT_NEAR(end.x, 30, 1e-9);
  const Point back = VA::pointProportionalForPartSpline(-0.1, p0, p1, p2, p3);
  EXPECT_LT(back.x, 0);  // on the backward extension of the first line
  // a curved segment: the point of equal arc length halves differs from t = 0.5
  const Point q0{0, 0}, q1{0, 100}, q2{10, 0}, q3{100, 0};
  const Point half = VA::pointProportionalForPartSpline(0.5, q0, q1, q2, q3);
  BezierPath firstHalf;
  firstHalf.moveTo(q0);
  // arc length up to `half` found by walking the flattened curve
  double acc = 0, total = 0, atHalf = -1;
  BezierPath c;
  c.moveTo(q0);
  // curveTo takes the end point first and the controls after it, unlike the spline functions,
  // which take the four points in curve order.
  c.curveTo(q3, q1, q2);
  const BezierPath f = c.flattened();
  Point prev = q0;
  for (size_t i = 1; i < f.elementCount(); ++i) {
    const Point p = f.elementAt(i).points[0];
    const double d = std::hypot(p.x - prev.x, p.y - prev.y);
    const double dh = std::hypot(half.x - prev.x, half.y - prev.y);
    // The point lies on this segment when its distances to both ends add up to the segment's
    // length. Only the first such segment counts, and its start length plus the distance into it
    // is the length up to the point.
    if (atHalf < 0 && dh <= d + 1e-9 && std::abs(dh + std::hypot(p.x - half.x, p.y - half.y) - d) < 1e-6) atHalf = acc + dh;
    acc += d;
    prev = p;
  }
  total = acc;
  EXPECT_NEAR(atHalf, total / 2, 1e-6);
  // This variant uses t directly, not arc length. At t = 0.5 the four points weigh 1, 3, 3 and 1
  // eighths, giving (16.25, 37.5).
  const Point pt = VA::pointForPartSpline(0.5, q0, q1, q2, q3);
  EXPECT_NEAR(pt.x, (0 + 3 * 0 + 3 * 10 + 100) / 8.0, 1e-12);
  EXPECT_NEAR(pt.y, (0 + 3 * 100 + 0 + 0) / 8.0, 1e-12);
}

TEST(PathFitting, FitsRoundsAndRefusesEmptyRectangles) {
  BezierPath p = BezierPath::withRect(Rect(3, 4, 10, 20));
  VA::transformToFitInRect(p, Rect(0, 0, 100, 100));
  // The 10 by 20 shape could grow 10 times in width but only 5 times in height. The smaller factor
  // keeps its proportions, and the 50 units left over in width are split evenly, hence x = 25.
  EXPECT_EQ(p.bounds(), Rect(25, 0, 50, 100));
  vl::LogCapture log;
  VA::transformToFitInRect(p, Rect(0, 0, 100, 0));
  EXPECT_TRUE(log.contains("empty fitting rect"));
  EXPECT_EQ(p.bounds(), Rect(25, 0, 50, 100));
  VA::translateToZero(p);
  EXPECT_EQ(p.bounds(), Rect(0, 0, 50, 100));
  // Despite the name, this multiplies the coordinates: 50 by 100 becomes 25 by 50.
  VA::translateForScale(p, 0.5);
  EXPECT_EQ(p.bounds(), Rect(0, 0, 25, 50));

  // A radius of 50 is cut down to half the shorter side, 20 / 2. The outline starts in the middle
  // of the edge at y = 20 and runs to x = 10, where the first corner begins.
  const BezierPath rr = VA::bezierPathWithRoundedRect(Rect(0, 0, 40, 20), 50);  // radius 10
  EXPECT_EQ(rr.elementAt(0).points[0], (Point{20, 20}));
  EXPECT_NEAR(rr.elementAt(1).points[0].x, 10, 1e-12);  // line to the first arc
  const Rect b = rr.bounds();
  EXPECT_NEAR(b.minX(), 0, 1e-9);
  EXPECT_NEAR(b.maxX(), 40, 1e-9);
  EXPECT_NEAR(b.minY(), 0, 1e-9);
  EXPECT_NEAR(b.maxY(), 20, 1e-9);
  EXPECT_FALSE(rr.containsPoint({0.5, 0.5}));  // corner cut away
  EXPECT_TRUE(rr.containsPoint({3, 10}));
  EXPECT_TRUE(VA::bezierPathWithRoundedRect(Rect(0, 0, 0, 20), 5).isEmpty());
  EXPECT_TRUE(VA::isEqual(VA::bezierPathWithRoundedRect(Rect(0, 0, 4, 2), 0), BezierPath::withRect(Rect(0, 0, 4, 2))));
  // counter-clockwise: positive area
  EXPECT_GT(PathClipper::signedArea(*PathClipper::clipperPolygons(rr)), 0);
  const BezierPath open = VA::bezierPathWithRect(Rect(0, 0, 10, 10), 2);
  EXPECT_NE(open.elementAt(open.elementCount() - 1).type, PathElement::ClosePath);
}

TEST(PathHitTest, RectangleIntersection) {
  // a ring: the rectangle below lies across the band without any of its nine points inside
  BezierPath ring = BezierPath::withOvalInRect(Rect(0, 0, 100, 100));
  // Reversing the inner oval makes the two windings cancel in the middle, so the hole is there
  // under the nonzero rule as well as the even-odd rule.
  ring.appendPath(BezierPath::withOvalInRect(Rect(2, 2, 96, 96)).reversed());
  EXPECT_TRUE(VA::intersectsRect(ring, Rect(49, 98.5, 2, 4)));  // points at y 98.5, 100.5, 102.5; midX on the band
  EXPECT_TRUE(VA::intersectsRect(ring, Rect(-1, 40, 2.5, 20)));
  EXPECT_FALSE(VA::intersectsRect(ring, Rect(40, 40, 20, 20)));  // in the hole
  EXPECT_FALSE(VA::intersectsRect(ring, Rect(200, 200, 5, 5)));
  // thin band between two sample columns
  BezierPath band = BezierPath::withRect(Rect(4.5, -50, 1, 100));
  EXPECT_TRUE(VA::intersectsRect(band, Rect(0, 0, 20, 20)));
  EXPECT_FALSE(band.containsPoint({0, 0}) || band.containsPoint({10, 10}) || band.containsPoint({20, 20}));
}

TEST(PathArray, BoundsBoundPathCopyAndEquality) {
  auto a = std::make_shared<VLBezierPathArray>();
  vl::LogCapture log;
  a->addObject(VLBezierPathArray::PathPtr());
  EXPECT_TRUE(log.contains("BezierPathArray: attempt to insert nil path"));
  EXPECT_EQ(a->count(), 0u);
  EXPECT_EQ(VLBezierPathArray::bezierPathArrayWithPath(VLBezierPathArray::PathPtr())->count(), 0u);
  EXPECT_FALSE(a->unionPath());

  a->addObject(line({0, 0}, {100, 0}));
  a->addObject(BezierPath::withRect(Rect(5, 5, 10, 10)));
  // The flat line has bounds without area and does not count, although it reaches to x = 100.
  EXPECT_EQ(a->bounds(), Rect(5, 5, 10, 10));

  auto b = std::make_shared<VLBezierPathArray>();
  b->addObject(BezierPath::withRect(Rect(0, 0, 10, 20)));
  // The bound path is made and stored on the first call of boundPath; copying an array that has
  // none does not create one.
  EXPECT_FALSE(b->hasStoredBoundPath());
  auto fresh = b->copy();
  EXPECT_FALSE(fresh->hasStoredBoundPath());
  EXPECT_EQ(b->boundPath()->bounds(), Rect(0, 0, 10, 20));
  b->translateForScale(2);
  // The bound path follows the scaling instead of keeping its old size.
  EXPECT_EQ(b->boundPath()->bounds(), Rect(0, 0, 20, 40));
  auto copy = b->copy();
  EXPECT_TRUE(copy->hasStoredBoundPath());
  EXPECT_NE(copy->objectAtIndex(0), b->objectAtIndex(0));  // shares no path
  EXPECT_TRUE(copy->isEqualTo(*b));
  copy->setBoundPath(std::make_shared<BezierPath>(BezierPath::withRect(Rect(0, 0, 1, 1))));
  EXPECT_TRUE(copy->isEqual(*b));  // bound paths are not compared
  copy->objectAtIndex(0)->transform(vl::AffineTransform::translation(1, 0));
  EXPECT_FALSE(copy->isEqualTo(*b));

  auto x = std::make_shared<VLBezierPathArray>();
  auto y = std::make_shared<VLBezierPathArray>();
  x->addObject(line({0, 0}, {1, 1}));
  x->addObject(line({2, 2}, {3, 3}));
  y->addObject(line({2, 2}, {3, 3}));
  y->addObject(line({0, 0}, {1, 1}));
  // The same paths in another order are not equal.
  EXPECT_FALSE(x->isEqualTo(*y));
  EXPECT_TRUE(VLBezierPathArray().isEqualTo(VLBezierPathArray()));
  EXPECT_FALSE(x->isEqual(vl::Object()));

  // The paths are strung together, not merged geometrically: 2 elements of the line plus 5 of the
  // rectangle.
  const auto u = a->unionPath();
  EXPECT_EQ(u->elementCount(), 7u);
  EXPECT_EQ(VLBezierPathArray::bezierPathArrayWithPath(*b->objectAtIndex(0))->unionPath()->bounds(), Rect(0, 0, 20, 40));
}

TEST(PathArray, StoredFormFitAndDivide) {
  auto a = std::make_shared<VLBezierPathArray>();
  a->addObject(BezierPath::withOvalInRect(Rect(0.5, 0.25, 7, 3)));
  a->addObject(BezierPath());
  a->addObject(line({1, 2}, {30, 4}));
  // Gives the saved array a bound path, while the loading one gets a different one below. Neither
  // is left after the load.
  a->boundPath();
  auto b = std::make_shared<VLBezierPathArray>();
  b->setBoundPath(std::make_shared<BezierPath>());
  b->loadData(a->saveData());
  EXPECT_TRUE(b->isEqualTo(*a));
  EXPECT_FALSE(b->hasStoredBoundPath());  // dropped by loading
  EXPECT_EQ(VLBezierPathArray().saveData(), vl::Value(vl::Array{}));
  // Loading replaces the three paths held so far, whereas loading a single path appends.
  b->loadData(vl::array({vl::Value("junk"), vl::dict({})}));
  EXPECT_EQ(b->count(), 2u);  // unusable entries add empty paths
  EXPECT_EQ(b->countElementsTotal(), 0u);

  vl::LogCapture log;
  auto before = a->copy();
  a->transformToFitInRect(Rect(0, 0, 10, 0));
  EXPECT_TRUE(log.contains("empty fitting rect"));
  EXPECT_TRUE(a->isEqualTo(*before));
  a->transformToFitInRect(Rect(0, 0, 100, 100));
  const Rect fit = a->bounds();
  EXPECT_NEAR(fit.midX(), 50, 1e-9);
  EXPECT_NEAR(fit.midY(), 50, 1e-9);
  EXPECT_NEAR(fit.width(), 100, 1e-9);
  const auto divided = a->divide();
  EXPECT_EQ(divided->count(), 3u);
  EXPECT_FALSE(divided->hasStoredBoundPath());
  // Before fitting, the line spans 29 of the total width of 29.5. With the width stretched to 100
  // it is about 98 long, so it is cut into more than 90 pieces.
  EXPECT_GT(divided->objectAtIndex(2)->elementCount(), 90u);
  a->divideSelf();
  EXPECT_TRUE(a->isEqualTo(*divided));
  EXPECT_NE(a->description().find("\n element 2: "), std::string::npos);
}
