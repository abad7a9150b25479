// The shape editor's element model: appending rules, element kinds, bound
// points, the opposite-handle coupling, hit squares, moving points, removal
// and cleaning.
#include <gtest/gtest.h>

#include <cmath>

#include "Canvas/ShapeEditor/EditIconsTestSupport.h"
#include "Canvas/ShapeEditor/VLEditIconsPath.h"

using editicons_test::describe;
using editicons_test::parse;
using Kind = VLEditIconsPath::Kind;
using vl::Point;

namespace {

// Drawn with the line tool: S, B, C, back to S, closed.
const char* kTriangle = "M 0 0; L 30 0; L 15 20; L 0 0; Z";

Point polar(Point center, double degrees, double length) {
  const double a = degrees * 3.14159265358979323846 / 180;
  return {center.x + length * std::cos(a), center.y + length * std::sin(a)};
}

}  // namespace

TEST(VLEditIconsPath, AppendingKeepsOneMoveInARowAndMovesBackAfterAClose) {
  struct Case {
    const char* built;
    const char* expected;
  } cases[] = {
      {"M 0 0; M 5 5", "M 5 5"},
      {"M 0 0; L 10 0; Z", "M 0 0; L 10 0; Z; M 0 0"},
      {"M 0 0; L 10 0; Z; M 20 20; L 30 20", "M 0 0; L 10 0; Z; M 20 20; L 30 20"},
      {"M 0 0; L 10 0; Z; M 20 20; L 30 20; Z", "M 0 0; L 10 0; Z; M 20 20; L 30 20; Z; M 20 20"},
      {"L 4 4; L 8 8", "M 4 4; L 8 8"},  // a segment without a current point starts the subpath
  };
  for (const Case& c : cases) EXPECT_EQ(describe(parse(c.built)), c.expected) << c.built;

  // The path type's own form reads back through the same rules and writes out
  // without the trailing move.
  vl::BezierPath path;
  path.moveTo({0, 0});
  path.lineTo({10, 0});
  path.curveTo({10, 10}, {12, 3}, {12, 7});
  path.closePath();
  const VLEditIconsPath model = VLEditIconsPath::withBezierPath(path);
  EXPECT_EQ(describe(model), "M 0 0; L 10 0; C 12 3 12 7 10 10; Z; M 0 0");
  EXPECT_TRUE(model.bezierPath().isEqualElements(path));
}

TEST(VLEditIconsPath, EmptyPathAnswersTheNoElementValues) {
  const VLEditIconsPath empty;
  EXPECT_EQ(empty.lastElement(), Kind::ClosePath);
  EXPECT_EQ(empty.beforeLastElement(), Kind::ClosePath);
  EXPECT_TRUE(empty.isClosed());
  EXPECT_FALSE(empty.mainPointsWithLastMoveTo(true).has_value());
  EXPECT_FALSE(empty.controlPointsForSelectedSet({0}).has_value());
  for (long i : {-1L, 0L, 3L}) {
    EXPECT_EQ(empty.indexOfPreviousMoveToPointForElementIndex(i), -1);
    EXPECT_EQ(empty.indexOfElementBeforeNextClosePathForElementIndex(i), -1);
    EXPECT_EQ(empty.indexOfNextClosePathElementForElementIndex(i), -1);
    EXPECT_EQ(empty.previousMoveToPointForElementIndex(i), Point{});
    EXPECT_EQ(empty.pointBeforeNextClosePathForElementIndex(i), Point{});
    EXPECT_FALSE(empty.hasBindedPointForElementIndex(i));
    EXPECT_EQ(empty.indexOfBindedElementForElementIndex(i), -1);
  }
  EXPECT_EQ(describe(empty.bezierPathByRemovedElement(0)), "");
  VLEditIconsPath moved = empty;
  moved.moveElementIndex(0, 0, {5, 5});
  EXPECT_TRUE(moved.isEmpty());
}

TEST(VLEditIconsPath, ElementKindsAndMainPoints) {
  const VLEditIconsPath path = parse("M 0 0; L 10 0; C 11 1 12 2 13 3; Z");
  // M, L, C, Z, trailing M
  const Kind kinds[] = {Kind::MoveTo, Kind::LineTo, Kind::CurveTo, Kind::ClosePath, Kind::MoveTo};
  ASSERT_EQ(path.elementCount(), 5);
  for (long i = 0; i < 5; ++i) EXPECT_EQ(path.kindAt(i), kinds[i]) << i;
  EXPECT_EQ(path.lastElement(), Kind::MoveTo);
  EXPECT_EQ(path.beforeLastElement(), Kind::ClosePath);
  EXPECT_TRUE(path.isClosed());
  EXPECT_FALSE(parse("M 0 0; L 10 0").isClosed());

  struct MainCase {
    long index;
    Point main;
    int assIndex;
  } mains[] = {{0, {0, 0}, 0}, {1, {10, 0}, 0}, {2, {13, 3}, 2}, {4, {0, 0}, 0}};
  for (const auto& c : mains) {
    int k = -1;
    EXPECT_EQ(path.mainPointForElementIndex(c.index, &k), c.main) << c.index;
    EXPECT_EQ(k, c.assIndex) << c.index;
  }
  EXPECT_EQ(path.mainPointForElementIndex(3), Point{});  // a close has none (logged)
  EXPECT_EQ(path.pointAtIndex(2, 0), (Point{11, 1}));
  EXPECT_EQ(path.pointAtIndex(2, 1), (Point{12, 2}));
  EXPECT_EQ(path.pointAtIndex(1, 2), (Point{10, 0}));  // a line's point whatever the index
  EXPECT_EQ(path.pointAtIndex(3, 0), Point{});

  const auto withLast = path.mainPointsWithLastMoveTo(true);
  const auto withoutLast = path.mainPointsWithLastMoveTo(false);
  ASSERT_TRUE(withLast && withoutLast);
  EXPECT_EQ(withLast->size(), 4u);
  EXPECT_EQ(withoutLast->size(), 3u);

  // The selected curve's incoming handle follows its main point; the
  // selected move's handles: the first segment is a line, the last segment
  // before the close is the curve.
  const auto controls = path.controlPointsForSelectedSet({0, 2});
  ASSERT_TRUE(controls);
  const std::vector<Point> expected = {{0, 0}, {12, 2}, {10, 0}, {13, 3}, {12, 2}, {0, 0}};
  EXPECT_EQ(*controls, expected);
}

TEST(VLEditIconsPath, IndexSearchesAcrossSubpaths) {
  const VLEditIconsPath path = parse("M 0 0; L 10 0; L 10 10; Z; M 50 50; L 60 50; L 60 60");
  // 0 M, 1 L, 2 L, 3 Z, 4 M 50 50, 5 L, 6 L
  struct Case {
    long index;
    long previousMove, beforeNextClose, nextClose;
  } cases[] = {
      {0, -1, 2, 3}, {1, 0, 2, 3}, {2, 0, 2, 3}, {3, 0, -1, 3}, {4, 0, -1, -1}, {5, 4, -1, -1}, {6, 4, -1, -1},
      {7, -1, -1, -1}, {9, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(path.indexOfElementBeforeNextClosePathForElementIndex(c.index), c.beforeNextClose);
    EXPECT_EQ(path.indexOfNextClosePathElementForElementIndex(c.index), c.nextClose);
    EXPECT_EQ(path.indexOfPreviousMoveToPointForElementIndex(c.index), c.previousMove);
  }
  EXPECT_EQ(path.pointBeforeNextClosePathForElementIndex(1), (Point{10, 10}));
  EXPECT_EQ(path.previousMoveToPointForElementIndex(6), (Point{50, 50}));
  // The last index never has a next close.
  EXPECT_EQ(path.indexOfNextClosePathElementForElementIndex(path.elementCount() - 1), -1);
}

TEST(VLEditIconsPath, BoundPointsOfAClosedSubpath) {
  const VLEditIconsPath triangle = parse(kTriangle);
  // 0 M S, 1 L B, 2 L C, 3 L S, 4 Z, 5 trailing M
  ASSERT_EQ(triangle.elementCount(), 6);
  const bool bound[] = {true, false, false, true, false, false};
  const long partner[] = {3, -1, -1, 0, -1, -1};
  for (long i = 0; i < 6; ++i) {
    EXPECT_EQ(triangle.hasBindedPointForElementIndex(i), bound[i]) << i;
    EXPECT_EQ(triangle.indexOfBindedElementForElementIndex(i), partner[i]) << i;
  }
  EXPECT_TRUE(triangle.isElementClosePathWithZeroLengthAtIndex(4));
  // Without the line back to S the closing stroke has length.
  const VLEditIconsPath open = parse("M 0 0; L 30 0; L 15 20; Z");
  EXPECT_FALSE(open.isElementClosePathWithZeroLengthAtIndex(3));
  EXPECT_FALSE(open.hasBindedPointForElementIndex(0));

  // The trailing move is never hit: a press on S finds the last line.
  long e = -1;
  int k = -1;
  ASSERT_TRUE(triangle.hitPoint({0.5, 0.5}, 4, false, &e, &k));
  EXPECT_EQ(e, 3);
  EXPECT_EQ(k, 0);
}

TEST(VLEditIconsPath, OppositeHandlesWithinSixTenthsOfADegree) {
  const Point c{10, 10};
  struct Case {
    double firstDegrees, secondDegrees;
    bool opposite;
  } cases[] = {
      {0, 180, true},   {90, 270, true},   {30, 210.5, true}, {30, 209.5, true},
      {30, 210.7, false}, {30, 209.3, false}, {45, 45, false}, {350, 170.55, true},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(isPointsOpposite(polar(c, t.firstDegrees, 5), polar(c, t.secondDegrees, 8), c), t.opposite)
        << t.firstDegrees << " / " << t.secondDegrees;
  }
  // Axis-aligned handles take the exact branches.
  EXPECT_TRUE(isPointsOpposite({0, 10}, {20, 10}, c));
  EXPECT_TRUE(isPointsOpposite({10, 0}, {10, 30}, c));
  EXPECT_FALSE(isPointsOpposite({0, 10}, {10, 30}, c));
}

TEST(VLEditIconsPath, OppositeControlPointAcrossJoinsAndTheClose) {
  // Curves through (10,0): handles (5,0) and (15,0) are opposite; the closing
  // curve ends at the start with a handle opposite the first segment's.
  const VLEditIconsPath smooth = parse("M 0 0; C 0 5 5 0 10 0; C 15 0 20 -5 20 -10; C 10 -10 0 -5 0 0; Z");
  // 0 M, 1 C, 2 C, 3 C (to S), 4 Z, 5 M
  struct Case {
    long element;
    int k;
    long partner;
    int partnerK;
  } cases[] = {
      {1, 1, 2, 0},   // rule 4: next curve
      {2, 0, 1, 1},   // rule 5: previous curve
      {1, 0, 3, 1},   // rule 2: across the close to the last segment ((0,5) and (0,-5) about S)
      {3, 1, 1, 0},   // rule 3: to the first segment
      {2, 1, -1, -1}, // (20,-5) and (10,-10) about (20,-10) are not opposite
      {0, 0, -1, -1}, // not a curve
  };
  for (const Case& c : cases) {
    int k = -1;
    EXPECT_EQ(smooth.indexOfBindedElementForElementIndex(c.element, c.k, &k), c.partner) << c.element << "/" << c.k;
    if (c.partner >= 0) {
      EXPECT_EQ(k, c.partnerK) << c.element << "/" << c.k;
    }
  }
}

TEST(VLEditIconsPath, HitSquaresCountTheLowerLeftEdgesOnly) {
  const VLEditIconsPath path = parse("M 10 10; C 20 10 30 20 30 30");
  struct Case {
    Point press;
    bool hit;
  } corners[] = {{{6, 6}, true}, {{13.999, 13.999}, true}, {{14, 14}, false}, {{6, 14}, false}, {{14, 10}, false}};
  for (const Case& c : corners) {
    long e = -1;
    int k = -1;
    EXPECT_EQ(path.hitMainPoint(c.press, {0}, 4, &e, &k), c.hit) << c.press.x << "," << c.press.y;
  }
  // Control points are tried first (last curve down), then the main points.
  long e = -1;
  int k = -1;
  ASSERT_TRUE(path.hitPoint({29, 21}, 4, true, &e, &k));
  EXPECT_EQ(e, 1);
  EXPECT_EQ(k, 1);
  EXPECT_FALSE(path.hitPoint({29, 21}, 4, false, &e, &k));
  // Handles of a selected curve: its own second control; of the move: the next curve's first.
  ASSERT_TRUE(path.hitAssPoint({20, 11}, {0}, 4, &e, &k));
  EXPECT_EQ(e, 1);
  EXPECT_EQ(k, 0);
  ASSERT_TRUE(path.hitAssPoint({30, 20}, {1}, 4, &e, &k));
  EXPECT_EQ(k, 1);
  // snapPoint jumps to a main point within the square only.
  EXPECT_EQ(path.snapPoint({31, 28}, 3), (Point{30, 30}));
  EXPECT_EQ(path.snapPoint({34, 30}, 3), (Point{34, 30}));
}

TEST(VLEditIconsPath, MovingPointsCarriesTheirHandles) {
  const VLEditIconsPath start = parse("M 0 0; L 10 0; C 12 2 18 8 20 10; C 22 12 28 18 30 20");
  struct Case {
    long element;
    int k;
    Point offset;
    const char* expected;
  } cases[] = {
      {2, 2, {5, 5}, "M 0 0; L 10 0; C 12 2 23 13 25 15; C 27 17 28 18 30 20"},
      {2, 1, {5, 5}, "M 0 0; L 10 0; C 12 2 23 13 20 10; C 22 12 28 18 30 20"},
      {2, 0, {1, -1}, "M 0 0; L 10 0; C 13 1 18 8 20 10; C 22 12 28 18 30 20"},
      {1, 0, {0, 4}, "M 0 0; L 10 4; C 12 6 18 8 20 10; C 22 12 28 18 30 20"},
      {0, 0, {1, 1}, "M 1 1; L 10 0; C 12 2 18 8 20 10; C 22 12 28 18 30 20"},
  };
  for (const Case& c : cases) {
    VLEditIconsPath path = start;
    path.relativeMoveElementIndex(c.element, c.k, c.offset);
    EXPECT_EQ(describe(path), c.expected) << c.element << "/" << c.k;
  }
  VLEditIconsPath set = start;
  set.relativeMoveElementIndexSet({1, 3}, {1, 0});
  EXPECT_EQ(describe(set), "M 0 0; L 11 0; C 13 2 18 8 20 10; C 22 12 29 18 31 20");
}

TEST(VLEditIconsPath, RemovingElements) {
  struct Case {
    const char* path;
    long removed;
    const char* expected;
  } cases[] = {
      // The last line of a drawn triangle: still closed through S, B, C.
      {kTriangle, 3, "M 0 0; L 30 0; L 15 20; Z; M 0 0"},
      // A line between two lines joins its neighbours.
      {"M 0 0; L 10 0; L 20 0; L 30 0", 2, "M 0 0; L 10 0; L 30 0"},
      // A line before a curve: one line to the curve's end.
      {"M 0 0; L 10 0; C 12 2 18 8 20 20", 1, "M 0 0; L 20 20"},
      // The only line of move, line, close: the move alone.
      {"M 0 0; L 10 0; Z", 1, "M 0 0"},
      // A curve between curves: one curve through its neighbours.
      {"M 0 0; C 1 1 2 2 10 0; C 11 1 12 2 20 0; C 21 1 22 2 30 0", 2, "M 0 0; C 1 1 2 2 10 0; C 11 1 22 2 30 0"},
      // The closing curve of a closed curve subpath: it now starts at the first segment's end.
      {"M 0 0; C 1 1 2 2 10 0; C 11 1 12 2 10 10; C 5 5 3 3 0 0; Z", 3,
       "M 10 0; C 11 1 12 2 10 10; C 5 5 2 2 10 0; Z; M 10 0"},
      // A move before a segment: the next point starts the subpath.
      {"M 0 0; L 10 0; L 10 10", 0, "M 10 0; L 10 10"},
      // The trailing move of a closed path: unchanged.
      {kTriangle, 5, "M 0 0; L 30 0; L 15 20; L 0 0; Z; M 0 0"},
      // Past the end: unchanged.
      {"M 0 0; L 10 0", 7, "M 0 0; L 10 0"},
      // The last curve of an open path.
      {"M 0 0; L 10 0; C 1 2 3 4 5 6", 2, "M 0 0; L 10 0"},
  };
  for (const Case& c : cases) {
    const VLEditIconsPath path = parse(c.path);
    EXPECT_EQ(describe(path.bezierPathByRemovedElement(c.removed)), c.expected) << c.path << " without " << c.removed;
    EXPECT_EQ(describe(path), describe(parse(c.path))) << "the receiver is left as it was";
  }
}

TEST(VLEditIconsPath, ReplacingAnElementKeepsAClose) {
  const VLEditIconsPath open = parse("M 0 0; L 30 0; L 15 20; Z");
  // The closing stroke becomes an explicit curve to the start; the close follows it.
  EXPECT_EQ(describe(open.bezierPathByReplacingElementAtIndex(3, Kind::CurveTo, {{10, 15}, {5, 5}, {0, 0}})),
            "M 0 0; L 30 0; L 15 20; C 10 15 5 5 0 0; Z; M 0 0");
  EXPECT_EQ(describe(open.bezierPathByReplacingElementAtIndex(1, Kind::LineTo, {{15, 0}}, Kind::LineTo, {{30, 0}})),
            "M 0 0; L 15 0; L 30 0; L 15 20; Z; M 0 0");
}

TEST(VLEditIconsPath, CleaningDropsEmptySubpaths) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      // A leading empty subpath; the trailing move goes to the uncleaned first point.
      {"M 5 5; Z; M 0 0; L 10 0; Z", "M 0 0; L 10 0; Z; M 5 5"},
      // An empty subpath in the middle: close, move, close becomes one close.
      {"M 0 0; L 10 0; Z; Z; M 20 0; L 30 0", "M 0 0; L 10 0; Z; M 20 0; L 30 0"},
      // A stray trailing move goes to the first point.
      {"M 0 0; L 10 0; M 7 7", "M 0 0; L 10 0; M 0 0"},
      // Nothing to clean.
      {kTriangle, "M 0 0; L 30 0; L 15 20; L 0 0; Z; M 0 0"},
      {"M 3 3", "M 3 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(parse(c.path).bezierPathWithoutUselessPoints()), c.expected) << c.path;
}

TEST(VLEditIconsPath, PointMarkersAndTheTailOfTheLastCurve) {
  const VLEditIconsPath path = parse("M 0 0; L 10 0; C 12 2 18 8 20 10");
  const auto markers = path.pointMarkers(false);
  EXPECT_EQ(markers.squares.size(), 2u);
  ASSERT_EQ(markers.circles.size(), 1u);
  EXPECT_EQ(markers.circles[0], vl::Rect(17, 7, 6, 6));
  ASSERT_TRUE(markers.tailEnd);
  EXPECT_EQ(*markers.tailEnd, (Point{22, 12}));
  // A lone starting move shows its square only with the flag.
  EXPECT_TRUE(parse("M 4 4").pointMarkers(false).squares.empty());
  EXPECT_EQ(parse("M 4 4").pointMarkers(true).squares.size(), 1u);
}
