// Warp engine behaviour beyond the per-type formulas: no-warp types, identity
// strengths, degenerate bounds, bound paths, subdivision rule, Along_Line
// placement and the repeatable random source of Free-Points.
#include <gtest/gtest.h>

#include <cmath>

#include "Geometry/VLTransformConverter.h"
#include "Geometry/VelloraAdditional.h"
#include "Platform/Foundation/Log.h"

using vl::BezierPath;
using vl::PathElement;
using vl::Point;
using vl::Rect;

namespace {

// A closed curved outline and a triangle, away from the origin.
std::shared_ptr<VLBezierPathArray> sampleArray() {
  auto array = std::make_shared<VLBezierPathArray>();
  BezierPath a;
  a.moveTo({30, 20});
  a.curveTo({90, 60}, {50, 10}, {95, 25});
  a.lineTo({60, 110});
  a.curveTo({30, 20}, {40, 90}, {20, 60});
  a.closePath();
  array->addObject(a);
  BezierPath b;
  b.moveTo({120, 30});
  b.lineTo({170, 40});
  b.lineTo({140, 95});
  b.closePath();
  array->addObject(b);
  return array;
}

std::vector<Point> allPoints(const BezierPath& p) {
  std::vector<Point> out;
  for (const auto& e : p.elements()) {
    if (e.type == PathElement::CurveTo)
      out.insert(out.end(), {e.points[0], e.points[1], e.points[2]});
    else if (e.type != PathElement::ClosePath)
      out.push_back(e.points[0]);
  }
  return out;
}

// The paths of `got` equal those of `input` moved by (dx, dy).
void expectTranslatedCopy(const VLBezierPathArray& got, const VLBezierPathArray& input, double dx, double dy,
                          double tolerance = 1e-9) {
  ASSERT_EQ(got.count(), input.count());
  for (size_t i = 0; i < got.count(); ++i) {
    const auto g = allPoints(*got.objectAtIndex(i));
    const auto w = allPoints(*input.objectAtIndex(i));
    ASSERT_EQ(g.size(), w.size());
    ASSERT_EQ(got.objectAtIndex(i)->elementCount(), input.objectAtIndex(i)->elementCount());
    for (size_t k = 0; k < g.size(); ++k) {
      EXPECT_NEAR(g[k].x, w[k].x + dx, tolerance) << "path " << i << " point " << k;
      EXPECT_NEAR(g[k].y, w[k].y + dy, tolerance) << "path " << i << " point " << k;
    }
  }
}

std::shared_ptr<VLBezierPathArray> warp(VLTransformType type, double f1, double f2,
                                        const std::shared_ptr<VLSplines>& splines = nullptr) {
  auto array = sampleArray();
  array->setBoundPath(VLTransformConverter::createBoundPath(array->bounds(), type));
  return VLTransformConverter::processArrayPath(array, type, splines, f1, f2);
}

}  // namespace

TEST(VLTransformConverter, NoWarpTypesOnlyMoveTheFrameToTheOrigin) {
  const auto input = sampleArray();
  const Rect b = input->bounds();
  for (VLTransformType type : {25u, 100u, 101u, 102u, 103u, 300u, 301u, 5000u}) {
    SCOPED_TRACE(type);
    const auto out = warp(type, 0.7, 0.3);
    ASSERT_TRUE(out);
    expectTranslatedCopy(*out, *input, -b.minX(), -b.minY());
    EXPECT_EQ(out->boundPath()->bounds(), Rect(0, 0, b.width(), b.height()));
  }
}

TEST(VLTransformConverter, IdentityStrengthsLeaveTheOutlineAsItIs) {
  const auto input = sampleArray();
  const Rect b = input->bounds();
  const struct {
    VLTransformType type;
    double f1, f2;
  } cases[] = {{3, -1, 0}, {4, -1, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {16, 0.6, -1}, {0, 0, 0},
               {8, 0, 0},  {9, 0, 0},  {10, 0, 0}, {11, 0, 0}, {13, 0, 0}, {17, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto out = warp(c.type, c.f1, c.f2);
    ASSERT_TRUE(out);
    expectTranslatedCopy(*out, *input, -b.minX(), -b.minY(), 1e-9);
  }
}

TEST(VLTransformConverter, RingStrengthIsClampedAndFullStrengthWrapsOnce) {
  const auto clamped = warp(VLTransformRing, -5, 0);
  const auto limit = warp(VLTransformRing, -0.99, 0);
  expectTranslatedCopy(*clamped, *limit, 0, 0, 1e-12);

  // s = 1: the left and right edges of the frame meet at the bottom of the circle.
  Rect r(0, 0, 200, 50);
  const Point left = VLTransformConverter::f_proc(VLTransformRing, nullptr, r, {0, 10}, 1, 0);
  const Point right = VLTransformConverter::f_proc(VLTransformRing, nullptr, r, {200, 10}, 1, 0);
  EXPECT_NEAR(left.x, right.x, 1e-9);
  EXPECT_NEAR(left.y, right.y, 1e-9);
  EXPECT_NEAR(left.y, -210, 1e-9);  // radius w + dy, straight down
}

TEST(VLTransformConverter, SemiRingInnerRadiusIgnoresTheOutlineSize) {
  for (double w : {10.0, 500.0}) {
    const Rect r(3, 4, w, 20);
    const Point mid = VLTransformConverter::f_proc(VLTransformSemiRing, nullptr, r, {3 + w / 2, 4}, -0.5, 0);
    EXPECT_NEAR(mid.x, 0, 1e-9);
    EXPECT_NEAR(mid.y, 50, 1e-9);  // 100 * (f1 + 1) at the bottom edge
  }
}

TEST(VLTransformConverter, DegenerateBoundsGiveTheOriginForEveryType) {
  for (VLTransformType type = 0; type < 25; ++type) {
    for (const Rect& r : {Rect(5, 5, 0, 10), Rect(5, 5, 10, 0)}) {
      const Point p = VLTransformConverter::f_proc(type, nullptr, r, {7, 8}, 0.5, 0.2);
      EXPECT_EQ(p, Point(0, 0)) << type;
    }
  }
}

TEST(VLTransformConverter, MissingOrEmptyArraysAnswerNothing) {
  EXPECT_FALSE(VLTransformConverter::processArrayPath(std::shared_ptr<VLBezierPathArray>(), 3, nullptr, 0.2, 0));
  EXPECT_FALSE(VLTransformConverter::processArrayPath(std::make_shared<VLBezierPathArray>(), 3, nullptr, 0.2, 0));
}

TEST(VLTransformConverter, ArrayWithoutBoundPathGetsAnEmptyWarpedFrame) {
  const auto array = sampleArray();
  const auto out = VLTransformConverter::processArrayPath(array, VLTransformSlant, nullptr, 0.3, 0);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->hasStoredBoundPath());
  EXPECT_TRUE(out->boundPath()->isEmpty());
  EXPECT_EQ(out->count(), 2u);
}

TEST(VLTransformConverter, BoundPathShapes) {
  const Rect r(10, 20, 100, 50);
  const struct {
    VLTransformType type;
    size_t elements;
    bool closed;
  } cases[] = {{14, 103, false}, {3, 103, false}, {16, 103, false}, {24, 103, false}, {10, 8, true},
               {12, 8, true},    {17, 10, true},  {0, 5, true},     {22, 5, true},    {301, 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto p = VLTransformConverter::createBoundPath(r, c.type);
    ASSERT_EQ(p->elementCount(), c.elements);
    EXPECT_EQ(p->elementTypeAt(c.elements - 1) == PathElement::ClosePath, c.closed);
    EXPECT_EQ(p->bounds(), r);
    for (size_t i = 1; i < p->elementCount(); ++i)
      if (p->elementTypeAt(i) != PathElement::ClosePath) {
        EXPECT_EQ(p->elementTypeAt(i), PathElement::LineTo);
      }
  }
  // The 50-step frame: the top edge in steps of w / 50, ending on its start.
  const auto ring = VLTransformConverter::createBoundPath(r, VLTransformRing);
  EXPECT_EQ(ring->elementAt(2).points[0], Point(12, 70));
  EXPECT_EQ(ring->elementAt(52).points[0], Point(110, 20));
  EXPECT_EQ(ring->elementAt(53).points[0], Point(108, 20));
  EXPECT_EQ(ring->elementAt(102).points[0], Point(10, 20));
}

TEST(VLTransformConverter, SubdivisionRule) {
  const struct {
    VLTransformType type;
    double f1, f2;
    bool divide;
  } cases[] = {
      {0, 0.05, 0, true},    {0, 0.049, 0, false}, {2, -0.05, 0, true},  {13, 0.01, 0, false},
      {17, -0.3, 0, true},   {3, -0.95, 0, true},  {4, -0.951, 0, false}, {3, 0, 0, true},
      {16, 0.2, -0.95, true}, {16, 0.2, -0.96, false}, {16, 0.01, 0, false}, {14, 0, 0, true},
      {15, 0, 0, true},      {18, 0, 0, true},     {22, 0, 0, true},     {24, 0, 0, true},
      {100, 0, 0, true},     {103, 0, 0, true},    {25, 1, 1, false},    {300, 1, 1, false},
      {301, 1, 1, false},    {999, 0, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VLTransformConverter::mustDividePath(c.type, c.f1, c.f2), c.divide)
        << c.type << " " << c.f1 << " " << c.f2;
}

TEST(VLTransformConverter, SplineCurveRightEdgeUsesTheLastSegment) {
  auto s = VLSplines::splinesWithTransform(VLTransformSplineCurve, {90, 30}, 3);
  // Raise the last segment's up chain so that only it changes the top edge.
  ASSERT_TRUE(s->setDot(VLSplines::kDotSplineUp, {70, 60}, 6, VLTransformSplineCurve));
  const Rect b(0, 0, 90, 30);
  // Bounds of the last third: u = 1 at the right edge gives the segment's end anchor.
  const Point right = VLTransformConverter::f_proc(VLTransformSplineCurve, s.get(), b, {90, 30}, 0, 0);
  EXPECT_NEAR(right.x, 90, 1e-4);
  EXPECT_NEAR(right.y, 30, 1e-4);
  // The middle of the last third follows the raised handle: cubic at u = 1/2.
  const Point mid = VLTransformConverter::f_proc(VLTransformSplineCurve, s.get(), b, {75, 30}, 0, 0);
  const double expectedY = (30 + 3 * 30 + 3 * 60 + 30) / 8.0;  // anchors at 30, handles 30 (mirrored) and 60
  EXPECT_NEAR(mid.y, expectedY, 1e-4);
  // A point beyond the right edge is still taken by the last segment, not read past it.
  const Point beyond = VLTransformConverter::f_proc(VLTransformSplineCurve, s.get(), b, {1e12, 15}, 0, 0);
  EXPECT_TRUE(std::isfinite(beyond.x) && std::isfinite(beyond.y));
  // An envelope without segments leaves points alone.
  VLSplines none;
  EXPECT_EQ(VLTransformConverter::f_proc(VLTransformSplineCurve, &none, b, {12, 13}, 0, 0), Point(12, 13));
}

TEST(VLTransformConverter, AlongLineWholeWidthPathSitsOnTheScaledChord) {
  auto envelope = std::make_shared<VLSplines>();
  const Point p0{0, 0}, p1{50, 80}, p2{150, 80}, p3{200, 0};
  envelope->setOneSpline({p0, p1, p2, p3}, 4);
  BezierPath curve;
  curve.moveTo(p0);
  curve.curveTo(p3, p1, p2);
  const double length = VelloraAdditional::length(curve);

  auto array = std::make_shared<VLBezierPathArray>();
  array->addObject(BezierPath::withRect(Rect(10, 0, 100, 20)));
  const auto quad = VLTransformConverter::splinesForAlongLine(*array, array->bounds(), 0, envelope.get());
  ASSERT_TRUE(quad);
  ASSERT_EQ(quad->countPoints(), 4u);
  const Point a = quad->numPoint(0), b = quad->numPoint(1), c = quad->numPoint(2);
  // k = L / 100: chord scaled to L about its midpoint (100, 0), height 20 * k upward.
  EXPECT_NEAR(a.x, 100 - length / 2, 1e-9);
  EXPECT_NEAR(b.x, 100 + length / 2, 1e-9);
  EXPECT_NEAR(a.y, 0, 1e-9);
  EXPECT_NEAR(c.x, a.x, 1e-9);
  EXPECT_NEAR(c.y, 20 * length / 100, 1e-9);

  // Through the whole warp the bound path lands on the envelope's own quad.
  array->setBoundPath(VLTransformConverter::createBoundPath(array->bounds(), VLTransformAlongLine));
  const auto out = VLTransformConverter::processArrayPath(array, VLTransformAlongLine, envelope, 0, 0);
  ASSERT_TRUE(out);
  const auto frame = allPoints(*out->boundPath());
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_EQ(frame[0], p0);  // lower left -> point 0
  EXPECT_EQ(frame[1], p1);  // lower right -> point 1
  EXPECT_EQ(frame[2], p3);  // upper right -> point 3
  EXPECT_EQ(frame[3], p2);  // upper left -> point 2
  const auto rectPoints = allPoints(*out->objectAtIndex(0));
  EXPECT_NEAR(rectPoints[0].x, a.x, 1e-9);
  EXPECT_NEAR(rectPoints[2].y, c.y, 1e-9);
}

TEST(VLTransformConverter, AlongLineKeepsOrderAndHeightAboveTheBottom) {
  auto envelope = VLSplines::splinesWithTransform(VLTransformAlongLine, {300, 100});  // straight baseline
  auto array = std::make_shared<VLBezierPathArray>();
  array->addObject(BezierPath::withRect(Rect(0, 0, 100, 50)));
  array->addObject(BezierPath::withRect(Rect(200, 10, 100, 20)));
  array->setBoundPath(VLTransformConverter::createBoundPath(array->bounds(), VLTransformAlongLine));
  const auto out = VLTransformConverter::processArrayPath(array, VLTransformAlongLine, envelope, 0, 0);
  ASSERT_TRUE(out);
  // A straight line of the array's width is the identity placement.
  expectTranslatedCopy(*out, *array, 0, 0, 1e-6);
}

TEST(VLTransformConverter, FreePointsIsRepeatableWithAnInjectedSource) {
  auto counter = [] {
    return [n = 0]() mutable { return n++; };
  };
  VLTransformConverter::setRandomSource(counter());
  const auto a = warp(VLTransformFreePoints, 1, 0);
  VLTransformConverter::setRandomSource(counter());
  const auto b = warp(VLTransformFreePoints, 1, 0);
  VLTransformConverter::setRandomSource(nullptr);
  ASSERT_TRUE(a && b);
  expectTranslatedCopy(*a, *b, 0, 0, 0);
  // Draws 0, 1, 2, ... give offsets -1, 0, 1, -1, ... (x first), times (f1 + 1) / 10.
  VLTransformConverter::setRandomSource(counter());
  const Rect r(0, 0, 10, 10);
  const Point p{4, 5};
  const Point expected[] = {{3.8, 5}, {4.2, 4.8}, {4, 5.2}};
  for (const Point& e : expected) {
    const Point q = VLTransformConverter::f_proc(VLTransformFreePoints, nullptr, r, p, 1, 0);
    EXPECT_NEAR(q.x, e.x, 1e-12);
    EXPECT_NEAR(q.y, e.y, 1e-12);
  }
  // A source answering negative numbers still gives offsets of -1, 0 or 1.
  VLTransformConverter::setRandomSource([] { return -4; });
  const Point q = VLTransformConverter::f_proc(VLTransformFreePoints, nullptr, r, p, 0, 0);
  EXPECT_NEAR(q.x, 4.1, 1e-12);
  EXPECT_NEAR(q.y, 5.1, 1e-12);
  VLTransformConverter::setRandomSource(nullptr);
}
