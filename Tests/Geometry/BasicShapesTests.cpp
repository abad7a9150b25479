/*
 * Checks the shape generators, which turn a type number, a rectangle and up to two float
 * parameters into an outline. The tests go from names and default parameters to the drawn
 * geometry, then to flat rectangles and extreme parameters. Outlines are mostly judged through
 * their corner lists, bounds and polygon area. FLT_MAX stands for a parameter that is not given,
 * so a type that needs it answers with a null path and a log entry. A log capture has to exist
 * before the call whose message it should catch.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "Geometry/BasicShapes.h"
#include "Geometry/PathClipper.h"
#include "Geometry/VLGeometryLimits.h"
#include "Platform/Foundation/Log.h"

using vl::BezierPath;
using vl::PathElement;
using vl::Point;
using vl::Rect;

namespace {

// Collects the end point of each element except closes, which add no corner of their own. A curve
// gives just its end point, and an outline that draws back to its start lists that point twice, so
// counts below are often one higher than the number of distinct corners.
std::vector<Point> corners(const BezierPath& p) {
  std::vector<Point> out;
  for (const auto& e : p.elements())
    if (e.type != PathElement::ClosePath) out.push_back(e.endPoint());
  return out;
}

void expectNear(Point a, Point b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

}  // namespace

TEST(BasicShapes, NamesAndDefaults) {
  struct Name { const char* name; int type; };
  // The two directions are not mirror images: "Horizontal Line" reads as 0 here, while type 37
  // still gives that name below. A name that is not known, such as "Star", also reads as 0.
  for (const Name& n : {Name{"Rectangle", 41}, Name{"Rounded Rectangle 2", 42}, Name{"Horizontal Line", 0},
                        Name{"Star", 0}, Name{"Moon", 29}, Name{"Rectangular Triangle Left", 8}})
    EXPECT_EQ(typeFromString(n.name), n.type) << n.name;
  EXPECT_EQ(stringFromType(1), "");
  EXPECT_EQ(stringFromType(43), "");
  EXPECT_EQ(stringFromType(37), "Horizontal Line");
  struct Defaults { int type; float p1, p2; };
  for (const Defaults& d : {Defaults{30, 4, 2}, Defaults{41, FLT_MAX, FLT_MAX}, Defaults{8, FLT_MAX, FLT_MAX},
                            Defaults{33, 6.4f, 15}, Defaults{17, 0, FLT_MAX}, Defaults{99, FLT_MAX, FLT_MAX}}) {
    // Starting from zero shows that FLT_MAX is really written for an unused parameter, not left
    // over.
    float p1 = 0, p2 = 0;
    defaultParamForPathType(d.type, Rect(), &p1, &p2);
    EXPECT_EQ(p1, d.p1) << d.type;
    EXPECT_EQ(p2, d.p2) << d.type;
  }
  EXPECT_EQ(shapes().size(), 30u);
  for (const std::string& n : shapes()) EXPECT_NE(typeFromString(n), 0) << n;
}

TEST(BasicShapes, EveryTypeDrawsInsideItsRectangle) {
  const Rect r(10, 20, 100, 50);
  // The range runs past both ends of the drawable types, 8 to 42, so numbers outside it must give
  // a null path instead of some fallback shape. Types 37 and 38 lie inside it but have no outline
  // either.
  for (int type = 0; type <= 45; ++type) {
    const auto p = pathByTypeRect(type, r);
    const bool hasShape = type >= 8 && type <= 42 && type != 37 && type != 38;
    ASSERT_EQ(static_cast<bool>(p), hasShape) << type;
    if (!p) continue;
    ASSERT_FALSE(p->isEmpty()) << type;
    const Rect b = p->bounds();
    if (type != 36) {  // the wave's curves swing past its edges
      const double tol = 0.05;  // cubic circle arcs bulge a little past their circle
      EXPECT_GE(b.minX(), r.minX() - tol) << type;
      EXPECT_LE(b.maxX(), r.maxX() + tol) << type;
      EXPECT_GE(b.minY(), r.minY() - tol) << type;
      EXPECT_LE(b.maxY(), r.maxY() + tol) << type;
    }
    if (type != 39 && type != 40) {
      const auto polys = PathClipper::nonIntersectableClipperPolygons(*p);
      ASSERT_TRUE(polys) << type;
      // The sign depends on the direction of drawing, so the size alone is compared. The limit of
      // 100 is 2% of the rectangle's 5000 and catches outlines that collapse to a sliver.
      EXPECT_GT(std::abs(PathClipper::signedArea(*polys)), 100) << type;
    }
  }
}

TEST(BasicShapes, GeneratorGeometry) {
  const auto diamond = corners(*pathByTypeRect(18, Rect(0, 0, 100, 50)));
  ASSERT_EQ(diamond.size(), 5u);
  const Point want[] = {{50, 0}, {100, 25}, {50, 50}, {0, 25}};
  // The four corners are searched for in any position, so the test does not fix where the outline
  // starts. The fifth entry is the return to the start.
  for (int i = 0; i < 4; ++i) {
    // counter-clockwise turning in these coordinates runs (50,0) -> (100,25) ...
    bool found = false;
    for (Point c : diamond) found = found || (std::abs(c.x - want[i].x) < 1e-9 && std::abs(c.y - want[i].y) < 1e-9);
    EXPECT_TRUE(found) << i;
  }
  expectNear(corners(*pathByTypeRect(16, Rect(0, 0, 100, 100)))[0], {50, 0});  // 9 corners
  // A second parameter of 3 gives 3 + 3 = 6 corners. The first is turned from the top by pi/6,
  // half of the 60 degree step, which puts it at x = 50 + 50 * 0.5 = 75 and y = 50 - 50 * 0.866,
  // about 6.7.
  const Point six = corners(*pathByTypeRect(16, Rect(0, 0, 100, 100), FLT_MAX, 3))[0];
  expectNear(six, {50 + 50 * std::sin(M_PI / 6), 50 - 50 * std::cos(M_PI / 6)});

  const auto star = corners(*pathByTypeRect(30, Rect(0, 0, 100, 100)));
  ASSERT_EQ(star.size(), 11u);  // ten corners, the last outer point back on the first
  expectNear(star.back(), star.front());
  // Even entries are outer points at radius 50 and odd ones inner points at half of that. Entry 10
  // is even because it repeats the first outer point.
  for (size_t i = 0; i < star.size(); ++i)
    EXPECT_NEAR(std::hypot(star[i].x - 50, star[i].y - 50), i % 2 ? 25 : 50, 1e-9) << i;
  EXPECT_EQ(corners(*pathByTypeRect(32, Rect(0, 0, 100, 100))).size(), 31u);  // 15 points

  const auto ring = pathByTypeRect(17, Rect(0, 0, 100, 100), 8, FLT_MAX);
  EXPECT_EQ(ring->subpathStarts().size(), 2u);
  EXPECT_FALSE(ring->containsPoint({50, 50}));
  // The point is 49.8 from the centre, between the hole's radius of 50 * 0.995 = 49.75 and the
  // outer 50.
  EXPECT_TRUE(ring->containsPoint({50, 0.2}));  // inside the ring, outside the 0.995 hole
  EXPECT_NEAR(ring->bounds().width(), 100, 1e-9);

  const auto apex = pathFlippedByTypeRect(14, Rect(0, 0, 10, 10));
  expectNear(corners(*apex)[0], {5, 10});
  // With a rectangle away from the origin, the flip must mirror within the rectangle; mirroring
  // about y = 0 would move the outline off its place.
  const auto placed = pathFlippedByTypeRect(14, Rect(3, 7, 10, 10));
  EXPECT_NEAR(placed->bounds().minY(), 7, 1e-9);

  // The scale is the smaller of 100 / 2 and 100 / 1, so the result is 100 x 50, centred with (100
  // - 50) / 2 = 25 above and below.
  const Rect fit = getFitRect({2, 1}, {100, 100});
  EXPECT_EQ(fit, Rect(0, 25, 100, 50));
  double x = 1, y = 0;
  rotatePoint(&x, &y, M_PI / 2, {0, 0});
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);
  // A null coordinate must be tolerated; the check is that the call returns at all.
  rotatePoint(nullptr, &y, 1, {0, 0});
  // The point is exactly 5 from the centre, so a point on the circle counts as inside.
  EXPECT_TRUE(pointInCircle({3, 4}, {0, 0}, 5));
  EXPECT_FALSE(pointInCircle({3, 4.01}, {0, 0}, 5));
}

TEST(BasicShapes, DegenerateInputsGiveSafeResults) {
  // zero height: shapes that divide by the height answer an empty outline
  for (int type : {16, 18, 19, 29, 30, 31, 32, 33, 34, 35}) {
    const auto p = pathByTypeRect(type, Rect(0, 0, 10, 0));
    ASSERT_TRUE(p) << type;
    EXPECT_TRUE(p->isEmpty()) << type;
  }
  // These types still return a path for a flat rectangle, but no corner may be infinite or
  // not-a-number.
  for (int type : {8, 20, 22, 41}) {
    const auto p = pathByTypeRect(type, Rect(0, 0, 10, 0));
    ASSERT_TRUE(p) << type;
    for (const Point& c : corners(*p)) EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y)) << type;
  }
  vl::LogCapture log;
  EXPECT_FALSE(pathByTypeRect(30, Rect(0, 0, 10, 10), 4, FLT_MAX));  // a star without its count
  EXPECT_FALSE(pathByTypeRect(29, Rect(0, 0, 10, 10), FLT_MAX, FLT_MAX));
  EXPECT_TRUE(log.contains("missing parameter"));
  // The flipped variant has to pass on the null path of a type without an outline instead of
  // flipping it.
  EXPECT_FALSE(pathFlippedByTypeRect(37, Rect(0, 0, 10, 10)));
}

// Parameters from files may be anything: every type answers quickly with no
// outline (missing parameter, logged) or a bounded one.
TEST(BasicShapes, HostileParametersGiveNoOutlineOrABoundedOne) {
  const Rect r(0, 0, 100, 80);
  const float kNaN = std::nanf(""), kInf = INFINITY;
  for (int type = 8; type <= 42; ++type) {
    // The first parameter keeps its default, so a failure in this loop comes from the second one
    // alone.
    float p1 = 0, p2 = 0;
    defaultParamForPathType(type, r, &p1, &p2);
    const bool usesCount = type == 16 || type == 18 || type == 19 || (type >= 30 && type <= 33);
    for (float bad : {FLT_MAX, kInf, -kInf, kNaN, -FLT_MAX}) {
      vl::LogCapture log;
      const auto p = pathByTypeRect(type, r, p1, bad);
      // -FLT_MAX is an ordinary finite number, so it counts as given and goes on to the bounded
      // outline checks below.
      if (usesCount && bad != -FLT_MAX) {
        // FLT_MAX, the infinities and not-a-number are no parameter.
        EXPECT_FALSE(p) << type << " " << bad;
        EXPECT_TRUE(log.contains("missing parameter")) << type << " " << bad;
        continue;
      }
      const bool hasShape = type != 37 && type != 38;
      ASSERT_EQ(static_cast<bool>(p), hasShape) << type << " " << bad;
      if (!p) continue;
      // The largest outlines are stars, with two corners per point and the return to the start;
      // the 4 leaves room for that and the closing elements.
      EXPECT_LE(p->elementCount(), 2u * VLGeometryLimits::kMaxShapeCorners + 4) << type << " " << bad;
      for (const Point& c : corners(*p)) EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y)) << type << " " << bad;
    }
    // the same for the first parameter of the types that use it
    if (p1 == FLT_MAX) continue;  // a type without a first parameter ignores it
    for (float bad : {kInf, -kInf, kNaN}) {
      vl::LogCapture log;
      const auto p = pathByTypeRect(type, r, bad, p2);
      EXPECT_FALSE(p) << type << " " << bad;
      EXPECT_TRUE(log.contains("missing parameter")) << type;
    }
  }
}

TEST(BasicShapes, CornerAndPointCountsAreCapped) {
  const Rect r(0, 0, 100, 100);
  struct Case { int type; float param2; size_t corners; };
  constexpr size_t kMax = VLGeometryLimits::kMaxShapeCorners;
  // A star with parameter 2 has 2 + 3 = 5 points, hence 2 * 5 + 1 = 11 corners; type 16 with 6 has
  // 9 corners and the return, 10. The value 2147483648 is one above the largest 32-bit int, so the
  // cap has to come before the conversion. Negative counts shrink to one or two corners, and 5000
  // shows that far smaller counts are capped too.
  for (const Case& c : {Case{30, 2, 11}, Case{30, 3.6e8f, 2 * kMax + 1}, Case{33, 1e30f, 2 * kMax + 1},
                        Case{16, 6, 10}, Case{16, 3.6e8f, kMax + 1}, Case{18, 2147483648.f, kMax + 1},
                        Case{16, -3.6e8f, 1}, Case{31, -1e30f, 2}, Case{30, 5000, 2 * kMax + 1}}) {
    vl::LogCapture log;
    const auto p = pathByTypeRect(c.type, r, 4, c.param2);
    ASSERT_TRUE(p) << c.type << " " << c.param2;
    EXPECT_EQ(corners(*p).size(), c.corners) << c.type << " " << c.param2;
    if (c.corners > 100) {
      EXPECT_TRUE(log.contains("corners asked for")) << c.type;
    }
  }
  // the generators cap a count handed to them directly
  EXPECT_EQ(corners(PathStar(0, 0, 10, 10, 0.5, INT32_MAX)).size(), 2 * kMax + 1);
  // Called directly, the generators get no help from the parameter checks, and adding to or
  // doubling INT32_MAX would overflow, so they must cap first.
  EXPECT_EQ(corners(PathPolygon(0, 0, 10, 10, INT32_MAX)).size(), kMax + 1);
}
