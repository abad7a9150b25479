/*
 * Checks how Bezier paths are stored in keyed archives, from both sides. Paths are archived and
 * read back, the archived dictionary is compared byte for byte with the expected segment stream,
 * and archives assembled by hand are given to the reader. The hand-made ones go through archiveOf,
 * whose root is object 1, so their object lists must hold "$null" at 0, the path at 1 and its
 * class at 2. Broken variants must give no path and log a message naming the reason.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchivePaths.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"

using vl::Array;
using vl::BezierPath;
using vl::Data;
using vl::PlistUID;
using vl::Point;
using vl::Value;
namespace KA = vl::KeyedArchive;
namespace PL = vl::PropertyList;

namespace {

// A reference in a keyed archive is an index into "$objects".
Value uid(uint64_t n) { return PlistUID::make(n); }

Data archiveOf(Array objects) {
  return *PL::write(vl::dict({{"$archiver", "NSKeyedArchiver"},
                              {"$version", 100000},
                              {"$top", vl::dict({{"root", uid(1)}})},
                              {"$objects", Value(std::move(objects))}}),
                    PL::Format::Binary);
}

// The reader picks the decoder from this class entry, which the path's "$class" refers to.
Value pathClass() {
  return vl::dict({{"$classname", "NSBezierPath"}, {"$classes", vl::array({"NSBezierPath", "NSObject"})}});
}

// One entry of the platform's segment stream.
void entry(Data& d, uint8_t type, float x, float y) {
  // An entry takes 9 bytes: the type, then x and y as 32-bit floats with the high byte first. For
  // x = 1 the bits are 0x3F800000, so the bytes 3F 80 00 00 follow the type.
  d.push_back(type);
  for (float f : {x, y}) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(bits >> s));
  }
}

// The path object's dictionary inside an archive of it.
Value archivedBody(const BezierPath& p) {
  // Goes from "$top" through the root reference to the object, so the tests do not depend on where
  // the archiver puts it.
  Value plist = PL::read(*KA::archivedPath(p));
  return plist["$objects"].at(PlistUID::from(plist["$top"]["root"]).value());
}

// Boxing both paths lets the object's own isEqual do the comparison.
bool sameIncludingAttributes(const BezierPath& a, const BezierPath& b) {
  return vl::BezierPathObject(a).isEqual(vl::BezierPathObject(b));
}

// Each case goes through the path functions and then through the generic archiver inside a
// dictionary, since both routes must give back an equal path.
TEST(PathArchive, EveryElementKindWindingRuleAndStrokeAttributeRoundTrips) {
  struct Case {
    const char* name;
    BezierPath path;
  };
  std::vector<Case> cases;
  {
    BezierPath p;  // empty
    cases.push_back({"empty", p});
  }
  {
    BezierPath p;
    // None of these values except zero-error ones fits a 32-bit float exactly, so coordinates
    // taken from the float stream alone would come back slightly changed.
    p.moveTo({0.1, -2.7});
    p.lineTo({1e-7, 123456.789});
    cases.push_back({"move and line, non-zero, precise points", p});
  }
  {
    BezierPath p;
    p.moveTo({10, 10});
    // The end point comes first and the two control points after it, unlike the stored order,
    // where the end point is last.
    p.curveTo({40, 10}, {20, 30}, {30, -30});
    p.lineTo({40, 40});
    p.closePath();
    p.moveTo({5, 5});
    p.lineTo({6, 5});
    p.closePath();
    p.setWindingRule(vl::WindingRule::EvenOdd);
    cases.push_back({"curves, two closed sub-paths, even-odd", p});
  }
  {
    BezierPath p = BezierPath::withOvalInRect({{0, 0}, {3.3, 7.1}});
    p.setLineWidth(2.5);
    p.setLineCapStyle(vl::LineCapStyle::Square);
    p.setLineJoinStyle(vl::LineJoinStyle::Bevel);
    p.setMiterLimit(4);
    p.setFlatness(0.6);
    p.setLineDash({5, 2.5, 1}, 1.5);
    cases.push_back({"oval with stroke attributes and dash", p});
  }
  {
    BezierPath p = BezierPath::withRect({{-1, -1}, {2, 2}});
    p.setLineCapStyle(vl::LineCapStyle::Round);
    p.setLineJoinStyle(vl::LineJoinStyle::Round);
    p.setWindingRule(vl::WindingRule::EvenOdd);
    cases.push_back({"rectangle, round cap and join", p});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = KA::archivedPath(c.path);
    ASSERT_TRUE(data);
    auto back = KA::unarchivedPath(*data);
    ASSERT_TRUE(back);
    EXPECT_TRUE(sameIncludingAttributes(*back, c.path));
    // Compared directly as well, so a lost dash pattern shows even if isEqual were not to look at
    // it.
    EXPECT_EQ(back->strokeStyle().dashPattern, c.path.strokeStyle().dashPattern);
    // Through the generic entry point too, as a value inside a dictionary.
    Value v = KA::unarchiveObjectWithData(*KA::archivedDataWithRootObject(vl::dict({{"p", vl::ValueConvert<BezierPath>::to(c.path)}})));
    EXPECT_TRUE(sameIncludingAttributes(vl::ValueConvert<BezierPath>::from(v["p"]), c.path));
  }
}

// Pins the stored format itself, which a round trip cannot do: a writer and reader that changed
// together would still agree with each other.
TEST(PathArchive, WritesThePlatformSegmentStream) {
  BezierPath p;
  p.moveTo({1, 2});
  p.curveTo({7, 8}, {3, 4}, {5, 6});
  p.lineTo({-1, 0.5});
  p.closePath();
  p.setWindingRule(vl::WindingRule::EvenOdd);
  Value body = archivedBody(p);
  Data expected;
  entry(expected, 0, 1, 2);
  entry(expected, 2, 3, 4);
  entry(expected, 2, 5, 6);
  entry(expected, 2, 7, 8);
  entry(expected, 1, -1, 0.5);
  entry(expected, 3, 1, 2);  // a close carries the sub-path's start twice
  entry(expected, 3, 1, 2);
  EXPECT_EQ(body["NSSegments"].dataValue(), expected);
  // One pair of doubles for each entry, 16 bytes. The seven entries are one for the move, three
  // for the curve, one for the line and two for the close.
  EXPECT_EQ(body["VLSegmentPoints"].dataValue().size(), 7u * 16);
  EXPECT_EQ(body["NSWindingRule"], Value(1));
  // Line width and miter limit are written even at their default values, while the dash pattern
  // key appears only when there is a pattern.
  EXPECT_EQ(body["NSLineWidth"], Value(1.0));
  EXPECT_EQ(body["NSMiterLimit"], Value(10.0));
  EXPECT_FALSE(body.contains("NSDashPattern"));
}

// Without "VLSegmentPoints" the reader falls back to the float entries. Three curve entries make
// one element and the lone close makes another, so the seven entries become five elements.
TEST(PathArchive, ReadsArchivesWithOnlyTheFloatSegments) {
  Data segments;
  entry(segments, 0, 0.1f, 0);
  entry(segments, 2, 1, 1);
  entry(segments, 2, 2, 1);
  entry(segments, 2, 3, 0);
  entry(segments, 3, 0.1f, 0);  // a single close entry, as some writers give
  entry(segments, 0, 9, 9);
  entry(segments, 1, 10, 9);
  auto back = KA::unarchivedPath(archiveOf(
      {"$null", vl::dict({{"$class", uid(2)}, {"NSSegments", segments}, {"NSLineJoinStyle", 1}, {"NSLineWidth", 3.0}}),
       pathClass()}));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->elementCount(), 5u);
  EXPECT_EQ(back->elementTypeAt(0), vl::PathElement::MoveTo);
  EXPECT_EQ(back->elementTypeAt(1), vl::PathElement::CurveTo);
  EXPECT_EQ(back->elementAt(1).points[0], Point(1, 1));
  EXPECT_EQ(back->elementAt(1).points[2], Point(3, 0));
  EXPECT_EQ(back->elementTypeAt(2), vl::PathElement::ClosePath);
  EXPECT_EQ(back->elementAt(3).points[0], Point(9, 9));
  // Only float precision was stored, so the double is narrowed before it is compared with 0.1f.
  EXPECT_FLOAT_EQ(static_cast<float>(back->elementAt(0).points[0].x), 0.1f);
  EXPECT_EQ(back->lineJoinStyle(), vl::LineJoinStyle::Round);
  EXPECT_EQ(back->lineWidth(), 3.0);
  EXPECT_EQ(back->lineCapStyle(), vl::LineCapStyle::Butt);  // absent keys keep the defaults
  EXPECT_EQ(back->miterLimit(), 10.0);
}

// Each case spoils one thing in an otherwise readable path and names part of the expected message,
// so a refusal for some other reason does not pass.
TEST(PathArchive, RefusesHostileArchives) {
  Data good;
  entry(good, 0, 1, 1);
  entry(good, 1, 2, 2);
  // The data is taken by value, so the good stream stays intact for the other cases. Offset 9 is
  // the type byte of the second entry, because the first fills bytes 0 to 8.
  auto with = [](Data d, size_t n, uint8_t byte) {
    d.at(n) = byte;
    return d;
  };
  Data curveShort;
  entry(curveShort, 0, 0, 0);
  entry(curveShort, 2, 1, 1);
  entry(curveShort, 2, 2, 2);
  Data lineFirst;
  entry(lineFirst, 1, 1, 1);
  Data nan;
  entry(nan, 0, NAN, 1);
  Data cut = good;
  // Leaves 17 bytes, one short of two entries.
  cut.pop_back();
  struct Case {
    const char* name;
    vl::Dictionary body;
    const char* message;
  };
  const Case cases[] = {
      {"length not a whole number of entries", {{"NSSegments", cut}}, "not a whole number of entries"},
      {"unknown element type", {{"NSSegments", with(good, 9, 7)}}, "unknown element type 7"},
      {"curve missing its third point", {{"NSSegments", curveShort}}, "a curve without its three points"},
      {"line without a current point", {{"NSSegments", lineFirst}}, "without a current point"},
      {"non-finite point", {{"NSSegments", nan}}, "non-finite point"},
      {"winding rule out of range", {{"NSSegments", good}, {"NSWindingRule", 2}}, "\"NSWindingRule\" 2 is out of range"},
      {"cap style out of range", {{"NSSegments", good}, {"NSLineCapStyle", -1}}, "\"NSLineCapStyle\" -1"},
      {"line width of the wrong type", {{"NSSegments", good}, {"NSLineWidth", "wide"}}, "\"NSLineWidth\" is not a number"},
      {"negative line width", {{"NSSegments", good}, {"NSLineWidth", -2.0}}, "\"NSLineWidth\" is out of range"},
      {"segments of the wrong type", {{"NSSegments", "0 1 1"}}, "\"NSSegments\" is not bytes"},
      {"precise points of another count", {{"NSSegments", good}, {"VLSegmentPoints", Data(16)}}, "does not match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vl::Dictionary body = c.body;
    // Index 2 is where pathClass stands in the list built below.
    body["$class"] = uid(2);
    vl::LogCapture log;
    EXPECT_FALSE(KA::unarchivedPath(archiveOf({"$null", Value(body), pathClass()})));
    EXPECT_TRUE(log.contains(c.message)) << (log.lines().empty() ? "" : log.lines().back());
  }
  // A dash pattern holding something other than lengths.
  {
    vl::LogCapture log;
    Value arrayClass = vl::dict({{"$classname", "NSArray"}, {"$classes", vl::array({"NSArray", "NSObject"})}});
    // The dash pattern refers to object 3, an array of class 4, whose one element refers to object
    // 5, the string "long".
    EXPECT_FALSE(KA::unarchivedPath(archiveOf({"$null",
                                               vl::dict({{"$class", uid(2)}, {"NSSegments", good}, {"NSDashPattern", uid(3)}}),
                                               pathClass(), vl::dict({{"$class", uid(4)}, {"NS.objects", vl::array({uid(5)})}}),
                                               arrayClass, "long"})));
    EXPECT_TRUE(log.contains("\"NSDashPattern\" holds something other than lengths"));
  }
  // An archive of another kind is not a path.
  {
    vl::LogCapture log;
    // The archive is valid and decodes to a string, so the refusal comes from the type of its
    // root.
    EXPECT_FALSE(KA::unarchivedPath(*KA::archivedDataWithRootObject(Value("a string"))));
    EXPECT_TRUE(log.contains("not a path"));
  }
}

}  // namespace
