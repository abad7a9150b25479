/*
 * Tests path building, flattening, measuring, hit testing and reversal. Most cases use circles,
 * rectangles or quarter arcs, whose lengths, bounds and insides are known from geometry, and
 * compare the path's answers with those. Others read the element list directly, where the order of
 * moves, lines, curves and closes matters. Flatness carries through several of them: it belongs to
 * a path, with a default kept per thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BezierPath.h"

using vl::BezierPath;
using vl::PathElement;
using vl::Point;
using vl::Rect;
using vl::WindingRule;

namespace {

// Largest distance of the flattened outline (vertices and chord midpoints,
// where a chord sags most) from a circle.
double maxCircleDeviation(const BezierPath& flat, Point c, double r) {
  double worst = 0;
  Point prev{};
  for (const auto& e : flat.elements()) {
    // A close adds no vertex to measure, and prev stays at the last real point.
    if (e.type == PathElement::ClosePath) continue;
    // The first point is the end point only for moves and lines, so the path passed in must
    // already be free of curves.
    const Point p = e.points[0];
    worst = std::max(worst, std::abs(std::hypot(p.x - c.x, p.y - c.y) - r));
    if (e.type == PathElement::LineTo) {
      const Point m{(p.x + prev.x) / 2, (p.y + prev.y) / 2};
      worst = std::max(worst, std::abs(std::hypot(m.x - c.x, m.y - c.y) - r));
    }
    prev = p;
  }
  return worst;
}

}  // namespace

TEST(BezierPath, FlatteningHonoursTheFlatness) {
  const BezierPath circle = BezierPath::withOvalInRect(Rect(-100, -100, 200, 200));
  // The cubic circle itself is within 0.03 of the true circle at r = 100.
  size_t previousCount = 0;
  for (double flatness : {1.0, 0.2, 0.02}) {
    BezierPath p = circle;
    p.setFlatness(flatness);
    const BezierPath flat = p.flattened();
    for (const auto& e : flat.elements()) EXPECT_NE(e.type, PathElement::CurveTo);
    EXPECT_LE(maxCircleDeviation(flat, {0, 0}, 100), flatness + 0.03) << flatness;
    // A finer flatness must cost more segments, which shows that the setting is really used and
    // the error bound is not met by chance.
    EXPECT_GT(flat.elementCount(), previousCount) << flatness;
    previousCount = flat.elementCount();
  }
  EXPECT_DOUBLE_EQ(BezierPath::defaultFlatness(), 0.02);
  EXPECT_NEAR(circle.arcLength(), 2 * M_PI * 100, 0.2);
}

TEST(BezierPath, DefaultFlatnessIsPerThread) {
  const BezierPath circle = BezierPath::withOvalInRect(Rect(0, 0, 500, 500));
  size_t coarse = 0, fine = 0;
  // Each thread writes its own counter, and both are read only after the joins. The repeats give
  // the two threads a chance to overlap, so a default shared between them could show up in the
  // fine count.
  std::thread a([&] {
    BezierPath::setDefaultFlatness(2.0);
    for (int i = 0; i < 50; ++i) coarse = circle.flattened().elementCount();
  });
  std::thread b([&] {
    for (int i = 0; i < 50; ++i) fine = circle.flattened().elementCount();
  });
  a.join();
  b.join();
  EXPECT_LT(coarse, fine);
  BezierPath p = circle;
  EXPECT_EQ(p.flattened().elementCount(), fine);  // this thread still has 0.02
  vl::LogCapture log;
  // Zero is refused with a log line and the earlier default stays in force.
  BezierPath::setDefaultFlatness(0);
  EXPECT_DOUBLE_EQ(BezierPath::defaultFlatness(), 0.02);
  EXPECT_TRUE(log.contains("flatness"));
}

TEST(BezierPath, BoundsAreTightForCurves) {
  BezierPath p;
  p.moveTo({0, 0});
  // The end point comes first, then the two controls. With both controls at y = 100, y(t) = 300t(1
  // - t), which is 75 at t = 0.5, while the box around the controls reaches 100.
  p.curveTo({100, 0}, {0, 100}, {100, 100});  // peaks at y = 75
  const Rect b = p.bounds();
  EXPECT_DOUBLE_EQ(b.minX(), 0);
  EXPECT_DOUBLE_EQ(b.maxX(), 100);
  EXPECT_NEAR(b.maxY(), 75, 1e-9);
  EXPECT_DOUBLE_EQ(p.controlPointBounds().maxY(), 100);
  EXPECT_EQ(BezierPath().bounds(), Rect());
  const Rect oval = BezierPath::withOvalInRect(Rect(3, 4, 10, 20)).bounds();
  EXPECT_NEAR(oval.minX(), 3, 1e-9);
  EXPECT_NEAR(oval.maxY(), 24, 1e-9);
}

TEST(BezierPath, ContainsPointFollowsTheWindingRule) {
  BezierPath p;
  p.appendRect(Rect(0, 0, 10, 10));
  p.appendRect(Rect(3, 3, 4, 4));  // same direction
  struct Case { Point pt; bool nonZero; bool evenOdd; };
  // (5, 5) lies in both squares: the winding number is 2, so non-zero counts it as inside, but two
  // is even, so even-odd leaves it out.
  const Case cases[] = {{{5, 5}, true, false}, {{1, 1}, true, true}, {{11, 5}, false, false}, {{-1, -1}, false, false}};
  for (const auto& c : cases) {
    p.setWindingRule(WindingRule::NonZero);
    EXPECT_EQ(p.containsPoint(c.pt), c.nonZero) << c.pt.x << "," << c.pt.y;
    p.setWindingRule(WindingRule::EvenOdd);
    EXPECT_EQ(p.containsPoint(c.pt), c.evenOdd) << c.pt.x << "," << c.pt.y;
  }
  // A hole drawn the other way is a hole under both rules.
  BezierPath ring;
  ring.appendRect(Rect(0, 0, 10, 10));
  // The reversed inner square winds -1 against the outer +1, so points within it sum to 0.
  ring.appendPath(BezierPath::withRect(Rect(3, 3, 4, 4)).reversed());
  EXPECT_FALSE(ring.containsPoint({5, 5}));
  EXPECT_TRUE(ring.containsPoint({1, 5}));
  // Curves count: the inside of a circle.
  const BezierPath circle = BezierPath::withOvalInRect(Rect(0, 0, 10, 10));
  EXPECT_TRUE(circle.containsPoint({5, 9.9}));
  // This point is inside the bounding box but about 6.4 from the centre, beyond the radius of 5.
  EXPECT_FALSE(circle.containsPoint({0.5, 0.5}));
}

TEST(BezierPath, ReversingKeepsTheShapeAndTurnsTheDirection) {
  BezierPath p;
  p.moveTo({0, 0});
  p.lineTo({10, 0});
  p.curveTo({0, 10}, {10, 5}, {5, 10});
  p.closePath();
  p.moveTo({20, 20});
  p.lineTo({30, 20});  // open sub-path
  // Each sub-path is reversed in its own place: the closed one still comes first, now starting at
  // its old last point (0, 10), and the open one follows from (30, 20).
  const BezierPath r = p.reversed();
  ASSERT_EQ(r.elementCount(), p.elementCount());
  EXPECT_EQ(r.elementAt(0).points[0], (Point{0, 10}));
  EXPECT_EQ(r.elementAt(1).type, PathElement::CurveTo);
  EXPECT_EQ(r.elementAt(1).points[0], (Point{5, 10}));  // controls swap
  EXPECT_EQ(r.elementAt(1).points[1], (Point{10, 5}));
  EXPECT_EQ(r.elementAt(1).points[2], (Point{10, 0}));
  EXPECT_EQ(r.elementAt(3).type, PathElement::ClosePath);
  EXPECT_EQ(r.elementAt(4).points[0], (Point{30, 20}));
  EXPECT_TRUE(r.reversed() == p);
  EXPECT_NEAR(r.arcLength(), p.arcLength(), 1e-9);
}

TEST(BezierPath, SegmentAfterCloseStartsAtTheClosedSubpath) {
  BezierPath p;
  p.moveTo({1, 1});
  p.lineTo({5, 1});
  p.closePath();
  p.lineTo({1, 5});
  // The line after the close brings its own move to (1, 1), so the four calls leave five elements.
  ASSERT_EQ(p.elementCount(), 5u);
  EXPECT_EQ(p.elementAt(3).type, PathElement::MoveTo);
  EXPECT_EQ(p.elementAt(3).points[0], (Point{1, 1}));
  EXPECT_EQ(p.subpathStarts(), (std::vector<size_t>{0, 3}));
  vl::LogCapture log;
  BezierPath q;
  // With no current point to draw from, the line is stored as a move and a message is logged.
  q.lineTo({2, 2});
  EXPECT_EQ(q.elementAt(0).type, PathElement::MoveTo);
  EXPECT_TRUE(log.contains("current point"));
}

TEST(BezierPath, ArcsAndTangentArcs) {
  BezierPath arc;
  arc.appendArcWithCenter({0, 0}, 10, 0, 90);
  EXPECT_EQ(arc.elementAt(0).points[0], (Point{10, 0}));
  const Point end = arc.elementAt(arc.elementCount() - 1).endPoint();
  EXPECT_NEAR(end.x, 0, 1e-12);
  EXPECT_NEAR(end.y, 10, 1e-12);
  // Clockwise from 90 to 0 is the same quarter; counter-clockwise is the other three.
  BezierPath cw;
  cw.appendArcWithCenter({0, 0}, 10, 90, 0, true);
  BezierPath ccw;
  ccw.appendArcWithCenter({0, 0}, 10, 90, 0, false);
  // The full circumference is 20 pi, so a quarter is 5 pi and three quarters are 15 pi.
  EXPECT_NEAR(cw.arcLength(), M_PI * 5, 0.05);
  EXPECT_NEAR(ccw.arcLength(), M_PI * 15, 0.05);
  // Angles far apart: the arc is what their difference modulo a turn gives,
  // and building it ends.
  BezierPath far;
  // At 1e300 adding 360 leaves a double unchanged, so stepping by whole turns would never reach
  // the end angle. The bound of five allows one starting move and up to four curves.
  far.appendArcWithCenter({0, 0}, 10, 1e300, 0, false);
  EXPECT_GE(far.elementCount(), 1u);
  EXPECT_LE(far.elementCount(), 5u);
  BezierPath farTurns;
  // A million extra turns reduce to a start at 90, leaving the 270 degrees counter-clockwise to 0.
  farTurns.appendArcWithCenter({0, 0}, 10, 90 + 360 * 1e6, 0, false);
  EXPECT_NEAR(farTurns.arcLength(), M_PI * 15, 0.05);
  BezierPath farClockwise;
  farClockwise.appendArcWithCenter({0, 0}, 10, 0, 90 + 360 * 1e6, true);
  EXPECT_NEAR(farClockwise.arcLength(), M_PI * 15, 0.05);

  // A rounded corner: from (10, 0) toward (0, 0), then up to (0, 10), radius 2.
  BezierPath corner;
  corner.moveTo({10, 0});
  // At a right-angled corner the tangent points lie one radius from it along each side, so the arc
  // runs from (2, 0) to (0, 2), with a line leading in from (10, 0).
  corner.appendArcFromPoint({0, 0}, {0, 10}, 2);
  EXPECT_NEAR(corner.elementAt(1).points[0].x, 2, 1e-12);
  EXPECT_NEAR(corner.elementAt(1).points[0].y, 0, 1e-12);
  const Point t2 = corner.elementAt(corner.elementCount() - 1).endPoint();
  EXPECT_NEAR(t2.x, 0, 1e-12);
  EXPECT_NEAR(t2.y, 2, 1e-12);
  const Rect b = corner.bounds();
  EXPECT_NEAR(b.minX(), 0, 1e-9);
  EXPECT_NEAR(b.minY(), 0, 1e-9);
  // the arc bulges toward the corner but stays on its circle about (2, 2)
  const BezierPath flat = corner.flattened();
  // Starts at 2 to skip the opening move and the end of the lead-in line, leaving the points that
  // come from the arc.
  for (size_t i = 2; i < flat.elementCount(); ++i) {
    const Point p = flat.elementAt(i).points[0];
    EXPECT_NEAR(std::hypot(p.x - 2, p.y - 2), 2, 0.01);
  }
}

TEST(BezierPath, TransformAndEquality) {
  BezierPath p = BezierPath::withRect(Rect(0, 0, 2, 3));
  BezierPath q = p;
  q.setWindingRule(WindingRule::EvenOdd);
  EXPECT_TRUE(p == q);  // attributes are not compared
  q.transform(vl::AffineTransform::translation(1, 1));
  EXPECT_FALSE(p == q);
  EXPECT_EQ(q.bounds(), Rect(1, 1, 2, 3));
  EXPECT_EQ(p.bounds(), Rect(0, 0, 2, 3));  // the copy was deep
}
