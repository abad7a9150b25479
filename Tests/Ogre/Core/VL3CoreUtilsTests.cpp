#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "Ogre/Core/VL3CoreUtils.h"

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

namespace {
constexpr ClipperLib::cInt U = 10000000;  // one geometry unit
}

TEST(VL3CoreUtilsDivide, SquareGetsCornerPointsAndUnitSteps) {
  Path square{{0, 0}, {3 * U, 0}, {3 * U, 3 * U}, {0, 3 * U}};
  VL3CoreUtils::divide(&square, U, 2.0943951023931953);
  // Each corner gets points 0.001 before and after it; each side gets points
  // at one-unit spacing counted from the point after the corner.
  const Path expected{{0, 10000},           {0, 0},
                      {10000, 0},           {10010000, 0},
                      {20010000, 0},        {29990000, 0},
                      {30000000, 0},        {30000000, 10000},
                      {30000000, 10010000}, {30000000, 20010000},
                      {30000000, 29990000}, {30000000, 30000000},
                      {29990000, 30000000}, {19990000, 30000000},
                      {9990000, 30000000},  {10000, 30000000},
                      {0, 30000000},        {0, 29990000},
                      {0, 19990000},        {0, 9990000}};
  EXPECT_EQ(square, expected);
}

TEST(VL3CoreUtilsDivide, DegeneratePolygonsBecomeEmptyAndEmptyOnesStay) {
  Paths list{{{5, 5}},                                 // a single point
             {{0, 0}, {1000, 0}, {0, 1000}, {-999, 3}},  // everything within 1000 units of the first
             {},                                       // empty
             {{0, 0}, {2 * U, 0}, {2 * U, 2 * U}}};
  VL3CoreUtils::divide(&list, U, 2.0943951023931953);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(list[0].empty());
  EXPECT_TRUE(list[1].empty());
  EXPECT_TRUE(list[2].empty());
  EXPECT_GT(list[3].size(), 3u);
  // Points closer than 1001 units to their predecessor disappear.
  Path close{{0, 0}, {500, 0}, {2 * U, 0}, {2 * U, 2 * U}};
  VL3CoreUtils::divide(&close, 0, 0.0);
  for (const auto& p : close) EXPECT_FALSE(p.X == 500 && p.Y == 0);
}

TEST(VL3CoreUtilsConversion, PolygonToShapeOrientationDuplicatesAndSides) {
  // Clockwise polygon (y up) with a repeated closing point.
  const Path cw{{0, 0}, {0, U}, {U, U}, {U, 0}, {0, 0}};
  Procedural::Shape s;
  VL3CoreUtils::polygonToShape(&cw, &s, ContourByOrientation);
  // Walked from the last point down to the second, then the first only if it
  // differs from the last (it does not).
  const std::vector<Ogre::Vector2> expected{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_EQ(s.getPoints(), expected);
  EXPECT_EQ(s.getOutSide(), Procedural::SIDE_LEFT);
  EXPECT_TRUE(s.isClosed());

  // The same point at two non-neighbouring places keeps its first occurrence.
  const Path ccw{{0, 0}, {2 * U, 0}, {U, U}, {2 * U, 2 * U}, {0, 2 * U}, {U, U}};
  Procedural::Shape t;
  VL3CoreUtils::polygonToShape(&ccw, &t, ContourByOrientation);
  EXPECT_EQ(t.getPointCount(), 5u);
  EXPECT_EQ(t.getOutSide(), Procedural::SIDE_RIGHT);

  // Missing arguments do nothing.
  VL3CoreUtils::polygonToShape(nullptr, &t, 0);
  VL3CoreUtils::polygonToShape(&ccw, nullptr, 0);
  EXPECT_EQ(t.getPointCount(), 5u);
}

TEST(VL3CoreUtilsConversion, ContourTypesChooseTheOutSide) {
  const Path ccw{{0, 0}, {U, 0}, {U, U}};
  const Path cw{{0, 0}, {U, U}, {U, 0}};
  struct Case {
    int type;
    Procedural::Side forCcw, forCw;
  };
  const Case cases[] = {
      {ContourByOrientation, Procedural::SIDE_RIGHT, Procedural::SIDE_LEFT},
      {ContourOutsideRight, Procedural::SIDE_RIGHT, Procedural::SIDE_RIGHT},
      {ContourOutsideLeft, Procedural::SIDE_LEFT, Procedural::SIDE_LEFT},
      {ContourAgainstOrientation, Procedural::SIDE_LEFT, Procedural::SIDE_RIGHT},
  };
  for (const Case& c : cases) {
    Paths polys{ccw, {}, cw};
    Procedural::MultiShape ms;
    VL3CoreUtils::addPolygonsToMultiShape(&polys, &ms, c.type);
    ASSERT_EQ(ms.getShapeCount(), 2u) << "empty polygons make no shape";
    EXPECT_EQ(ms.getShape(0).getOutSide(), c.forCcw) << c.type;
    EXPECT_EQ(ms.getShape(1).getOutSide(), c.forCw) << c.type;
  }
  // An unknown type leaves the side of the new shape (right) as it was.
  Procedural::Shape s;
  s.setOutSide(Procedural::SIDE_LEFT);
  VL3CoreUtils::polygonToShape(&ccw, &s, 7);
  EXPECT_EQ(s.getOutSide(), Procedural::SIDE_LEFT);
}

TEST(VL3CoreUtilsConversion, ShapeToPolygonTruncatesAndFollowsTheSide) {
  Procedural::Shape s;
  s.addPoint(0.12345678f, -0.12345678f).addPoint(1.f, 0.f).addPoint(1.f, 1.f);
  Path right;
  VL3CoreUtils::shapeToPolygon(&s, &right);
  ASSERT_EQ(right.size(), 3u);
  EXPECT_EQ(right[0], IntPoint(1234567, -1234567));
  EXPECT_EQ(right[2], IntPoint(U, U));
  s.setOutSide(Procedural::SIDE_LEFT);
  Path left;
  VL3CoreUtils::shapeToPolygon(&s, &left);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0], IntPoint(U, U));

  // Round trip through a multi-shape keeps hole orientation.
  Procedural::MultiShape ms;
  Paths glyph{{{0, 0}, {4 * U, 0}, {4 * U, 4 * U}, {0, 4 * U}}, {{U, U}, {U, 3 * U}, {3 * U, 3 * U}, {3 * U, U}}};
  VL3CoreUtils::addPolygonsToMultiShape(&glyph, &ms, ContourByOrientation);
  Paths back;
  VL3CoreUtils::addMultiShapeToPolygons(&ms, &back);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(ClipperLib::Orientation(back[0]));
  EXPECT_FALSE(ClipperLib::Orientation(back[1]));
  EXPECT_DOUBLE_EQ(ClipperLib::Area(back[0]), ClipperLib::Area(glyph[0]));
  EXPECT_DOUBLE_EQ(ClipperLib::Area(back[1]), ClipperLib::Area(glyph[1]));
}

TEST(VL3CoreUtilsConversion, DuplicateRemovalAndCounts) {
  const IntPoint A{0, 0}, B{U, 0}, C{U, U};
  Paths list{{A, B, B, C, C}, {}, {A, B, A}, {A, A, B}};
  VL3CoreUtils::removeDuplicatePoints(&list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], (Path{A, B, C, C}));
  EXPECT_TRUE(list[1].empty());
  EXPECT_EQ(list[2], (Path{A, B}));
  EXPECT_EQ(list[3], (Path{A, B}));
  VL3CoreUtils::removeDuplicatePoints(nullptr);

  EXPECT_EQ(VL3CoreUtils::countPoints(static_cast<const Paths*>(nullptr)), 0u);
  EXPECT_EQ(VL3CoreUtils::countPoints(static_cast<const Procedural::MultiShape*>(nullptr)), 0);
  EXPECT_EQ(VL3CoreUtils::countPoints(&list), 8u);
  Procedural::MultiShape ms;
  VL3CoreUtils::addPolygonsToMultiShape(&list, &ms, ContourByOrientation);
  EXPECT_EQ(VL3CoreUtils::countPoints(&ms), 7);  // a shape adds a repeated point once
}

TEST(VL3CoreUtilsNames, UUIDStringsAreCanonicalAndUnique) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string s = VL3CoreUtils::stringWithUUID();
    EXPECT_TRUE(std::regex_match(s, form)) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 200u);
}
