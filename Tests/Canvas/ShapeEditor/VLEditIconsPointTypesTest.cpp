// Point-type conversions of the shape editor: corner, sharp and smooth
// points on lines, curves and closing strokes.
#include <gtest/gtest.h>

#include <cmath>

#include "Canvas/ShapeEditor/EditIconsTestSupport.h"
#include "Canvas/ShapeEditor/VLEditIconsPointTypes.h"

using editicons_test::describe;
using editicons_test::parse;
using vl::Point;

namespace {

// Move S, line B, line C, close (a straight closing stroke), trailing move.
const char* kTriangle = "M 0 0; L 30 0; L 15 20; Z";
// Each side is 10 long, so handles a third of a side long measure 3.333. Element 1 ends at the
// corner (10, 0), and the left side exists only as the closing stroke.
const char* kSquare = "M 0 0; L 10 0; L 10 10; L 0 10; Z";

// Lets a table row name its conversion as plain data; convert turns the value into the matching
// call.
enum class Conversion { Corner, Sharp, Smooth };

// Returns the converted path as text, so a table row can compare every element at once. An empty
// result becomes "unchanged", which keeps a refusal distinct from a conversion that succeeds but
// leaves the geometry alone, as a corner on plain lines does.
std::string convert(const char* path, long element, Conversion kind) {
  const VLEditIconsPath p = parse(path);
  std::optional<VLEditIconsPath> out;
  switch (kind) {
    case Conversion::Corner: out = VLEditIconsPointTypes::makeCornerPoint(p, element); break;
    case Conversion::Sharp: out = VLEditIconsPointTypes::makeSharpPoint(p, element); break;
    case Conversion::Smooth: out = VLEditIconsPointTypes::makeSmoothPoint(p, element); break;
  }
  return out ? describe(*out) : "unchanged";
}

double length(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// A line turned into a curve gets its control points at one and two thirds of the chord: from (30,
// 0) to (15, 20) they are (25, 6.667) and (20, 13.333). A converted closing stroke becomes a curve
// back to the start, placed before the close. Two existing handles keep their lengths when
// smoothed: (5, 5) lies 7.071 from (10, 0) and turns level to (2.929, 0).
TEST(VLEditIconsPointTypes, ConversionsOfTheSegmentsBesideOnePoint) {
  struct Case {
    const char* what;
    const char* path;
    // Counts from 0 over all elements, moves and closes included, so 4 is the second subpath's
    // move.
    long element;
    Conversion kind;
    const char* expected;
  } cases[] = {
      {"sharp at B: both lines become curves along the chords", kTriangle, 1, Conversion::Sharp,
       "M 0 0; C 10 0 20 0 30 0; C 25 6.667 20 13.333 15 20; Z; M 0 0"},
      {"sharp at C: the incoming line and the closing stroke; the close follows a curve to S", kTriangle, 2,
       Conversion::Sharp, "M 0 0; L 30 0; C 25 6.667 20 13.333 15 20; C 10 13.333 5 6.667 0 0; Z; M 0 0"},
      {"sharp at the start S: its first segment and the closing stroke", kTriangle, 0, Conversion::Sharp,
       "M 0 0; C 10 0 20 0 30 0; L 15 20; C 10 13.333 5 6.667 0 0; Z; M 0 0"},
      {"corner between two curves: both become lines", "M 0 0; C 0 10 10 10 10 0; C 10 -10 20 -10 20 0", 1,
       Conversion::Corner, "M 0 0; L 10 0; L 20 0"},
      {"corner at the last point before a straight closing stroke: the first segment stays",
       "M 0 0; C 10 -5 20 -5 30 0; C 30 10 20 20 15 20; Z", 2, Conversion::Corner,
       "M 0 0; C 10 -5 20 -5 30 0; L 15 20; Z; M 0 0"},
      {"corner on lines: nothing to straighten, still one step", kTriangle, 1, Conversion::Corner,
       "M 0 0; L 30 0; L 15 20; Z; M 0 0"},
      {"smooth on a square's right-angle corner", kSquare, 1, Conversion::Smooth,
       "M 0 0; C 3.333 0 7.643 -2.357 10 0; C 12.357 2.357 10 6.667 10 10; L 0 10; Z; M 0 0"},
      {"smooth, line in and curve out: the line takes the mirror of the outgoing handle",
       "M 0 0; L 10 0; C 15 5 20 5 20 0", 1, Conversion::Smooth, "M 0 0; C 3.333 0 5 -5 10 0; C 15 5 20 5 20 0"},
      {"smooth, curve in and line out", "M 0 0; C 0 5 5 5 10 0; L 20 0", 1, Conversion::Smooth,
       "M 0 0; C 0 5 5 5 10 0; C 15 -5 16.667 0 20 0"},
      {"smooth, curve in and curve out: both handles turned, lengths kept", "M 0 0; C 0 5 5 5 10 0; C 15 5 20 5 20 0",
       1, Conversion::Smooth, "M 0 0; C 0 5 2.929 0 10 0; C 17.071 0 20 5 20 0"},
      {"a move of the second subpath converts against its own closing stroke",
       "M 0 0; L 10 0; L 10 10; Z; M 50 50; L 60 50; L 60 60; Z", 4, Conversion::Sharp,
       "M 0 0; L 10 0; L 10 10; Z; M 50 50; C 53.333 50 56.667 50 60 50; L 60 60; C 56.667 56.667 53.333 53.333 50 50; "
       "Z; M 50 50"},
      {"smooth needs both sides", "M 0 0; L 10 0", 1, Conversion::Smooth, "unchanged"},
      {"sharp at an open end converts the one side", "M 0 0; L 10 0", 1, Conversion::Sharp,
       "M 0 0; C 3.333 0 6.667 0 10 0"},
      {"a lone move has no segments", "M 5 5", 0, Conversion::Sharp, "unchanged"},
      {"a close has no segments", kTriangle, 3, Conversion::Corner, "unchanged"},
  };
  // A failed row does not stop the loop, and its description identifies it in the output.
  for (const Case& c : cases) EXPECT_EQ(convert(c.path, c.element, c.kind), c.expected) << c.what;
}

TEST(VLEditIconsPointTypes, SmoothCornerHandlesAreOneStraightPairAThirdOfEachSide) {
  const auto out = VLEditIconsPointTypes::makeSmoothPoint(parse(kSquare), 1);
  ASSERT_TRUE(out);
  const Point corner{10, 0};
  // A curve stores two control points and then its end, so the handles around the corner are the
  // second control point of element 1 and the first of element 2.
  const Point in = out->elementAt(1).points[1], outgoing = out->elementAt(2).points[0];
  EXPECT_TRUE(isPointsOpposite(in, outgoing, corner));
  // The table compares coordinates written to three decimals; this checks the length much more
  // tightly.
  EXPECT_NEAR(length(in, corner), 10.0 / 3, 1e-9);
  EXPECT_NEAR(length(outgoing, corner), 10.0 / 3, 1e-9);
  // At 45 degrees to both sides.
  EXPECT_NEAR(std::abs(in.x - corner.x), std::abs(in.y - corner.y), 1e-9);
}

TEST(VLEditIconsPointTypes, CoincidentPointsStillConvert) {
  // A zero-length chord: the angle degenerates to 0 and the conversion completes.
  const auto out = VLEditIconsPointTypes::makeSmoothPoint(parse("M 0 0; L 0 0; L 10 0"), 1);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->kindAt(1), vl::PathElement::CurveTo);
  EXPECT_EQ(out->kindAt(2), vl::PathElement::CurveTo);
  // Dividing by the zero chord length would put NaN or infinity into the control points, which the
  // kind checks above cannot detect.
  for (long i = 1; i <= 2; ++i)
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(std::isfinite(out->elementAt(i).points[k].x));
      EXPECT_TRUE(std::isfinite(out->elementAt(i).points[k].y));
    }
  EXPECT_DOUBLE_EQ(VLEditIconsPointTypes::angleAtPoint({0, 0}, {0, 0}, {10, 0}), 0);
  // The first argument is the vertex and the result is in degrees: seen from (0, 0), the other two
  // points lie along the y and x axes.
  EXPECT_NEAR(VLEditIconsPointTypes::angleAtPoint({0, 0}, {0, 5}, {10, 0}), 90, 1e-9);
}
