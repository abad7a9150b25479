/*
 * Tests a unit that holds an ordered list of strokes, from the one next to the outline to the
 * outermost. List entries carry stored widths, while the indexed width calls speak in shown
 * widths, which are stored widths times the effect scale factor. The first cases edit and query
 * the list and count its notifications; others draw outlines into a canvas and probe single
 * pixels. The rest write and read dictionaries, including older builds whose factor is settled at
 * the first draw.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core3/UnitPixelProbe.h"
#include "Core3/VL3StrokeUnit.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BezierPath.h"

namespace {

using unittest::Canvas;
using unittest::RGBA;
using vl::Color;
using vl::Value;

const Color kRed = Color::rgb(1, 0, 0, 1);
const Color kBlue = Color::rgb(0, 0, 1, 1);
// The strokes are opaque and the probes compare exact values, so a blended edge pixel would fail.
const RGBA kRedPixel{255, 0, 0, 255}, kBluePixel{0, 0, 255, 255}, kNone{0, 0, 0, 0};

// A unit with red width 2 next to the outline and blue width 4 outside it.
std::shared_ptr<VL3StrokeUnit> redInsideBlue(double factor) {
  auto unit = std::make_shared<VL3StrokeUnit>();
  unit->setScaleFactor(factor);
  // These widths go into the list undivided, so with factor 2 they are shown as 4 and 8.
  unit->setStrokeList({Value(VL3StrokeUnit::strokeWithColor(kRed, 2)), Value(VL3StrokeUnit::strokeWithColor(kBlue, 4))});
  return unit;
}

TEST(VL3StrokeUnitTest, NewUnitHasOneBlackStrokeOfWidthOneSwitchedOff) {
  VL3StrokeUnit unit;
  EXPECT_FALSE(unit.isStroke());
  ASSERT_EQ(unit.countStroke(), 1u);
  EXPECT_EQ(unit.widthStrokeForIndex(0), 1);
  EXPECT_EQ(*unit.strokeColorForIndex(0), Color::rgb(0, 0, 0, 1));
  // A missing style entry reads as style 0, so code that looks into the dictionary directly must
  // allow for its absence.
  EXPECT_FALSE(unit.strokeAtIndex(0).count("strokeStyle"));
  EXPECT_EQ(unit.strokeStyleForIndex(0), 0);
  EXPECT_EQ(unit.widthEtalon(), -1);
}

TEST(VL3StrokeUnitTest, WidthsAreShownTimesTheFactorAndStoredDivided) {
  auto unit = redInsideBlue(1);
  EXPECT_EQ(unit->fullWidth(), 6);
  unit->setScaleFactor(2);
  EXPECT_EQ(unit->widthStrokeForIndex(0), 4);
  EXPECT_EQ(unit->widthStrokeForIndex(1), 8);
  EXPECT_EQ(unit->fullWidth(), 12);
  unit->setWidthStroke(8, 0);
  EXPECT_EQ(unit->strokeAtIndex(0).at("width"), Value(4.0));
  // The stored widths are scaled and the factor stays 2: stroke 0 goes from 4 to 2 stored, which
  // shows as 4. The next check confirms the factor, as a shown width of 10 is still stored as 5.
  unit->allParametresScale(0.5);
  EXPECT_EQ(unit->widthStrokeForIndex(0), 4);
  EXPECT_EQ(unit->widthStrokeForIndex(1), 4);
  EXPECT_EQ(unit->strokeListWithWidth(10, 1)[1]["width"], Value(5.0));
  EXPECT_EQ(unit->widthStrokeForIndex(1), 4);  // the whole-list form leaves the unit alone
}

// The list has two strokes, so index 5 is past its end. Queries answer with zero or an empty value
// and edits leave the list as it was; an insertion that far out is dropped, not appended.
TEST(VL3StrokeUnitTest, IndexesOutsideTheListAreHarmless) {
  auto unit = redInsideBlue(1);
  auto before = unit->strokeList();
  EXPECT_EQ(unit->widthStrokeForIndex(5), 0);
  EXPECT_FALSE(unit->strokeColorForIndex(5).has_value());
  EXPECT_EQ(unit->strokeStyleForIndex(5), 0);
  EXPECT_TRUE(unit->strokeAtIndex(5).empty());
  unit->setWidthStroke(3, 5);
  unit->setStrokeColor(kBlue, 5);
  unit->setStrokeStyle(2, 5);
  unit->setStroke(VL3StrokeUnit::strokeWithColor(kBlue, 1), 5);
  unit->removeStrokeAtIndex(5);
  unit->insertStroke(VL3StrokeUnit::strokeWithColor(kBlue, 1), 5);
  EXPECT_EQ(unit->strokeList(), before);
  EXPECT_EQ(unit->strokeListMinusStrokeDescOfNum(5), before);
  // The removal is done on a copy: the result has one stroke, the blue one, while the unit still
  // counts two.
  auto shorter = unit->strokeListMinusStrokeDescOfNum(0);
  ASSERT_EQ(shorter.size(), 1u);
  EXPECT_EQ(shorter[0]["width"], Value(4.0));
  EXPECT_EQ(unit->countStroke(), 2u);
}

TEST(VL3StrokeUnitTest, ListEditsInvalidateButAnEqualListDoesNot) {
  auto unit = redInsideBlue(1);
  int invalidations = 0, listChanges = 0;
  // Notifications that set the flag to true are left out, so the counter holds invalidations
  // alone.
  vl::Observation a = unit->observe("cacheValid", [&](const Value& v) { invalidations += v.boolValue() ? 0 : 1; });
  vl::Observation b = unit->observe("strokeList", [&](const Value&) { ++listChanges; });
  // A copy with equal contents is a new list but not a change, and it must not cost a redraw.
  unit->setStrokeList(VL3StrokeUnit::copyStrokeList(unit->strokeList()));
  EXPECT_EQ(invalidations, 0);
  EXPECT_EQ(listChanges, 0);
  // The edits build on each other, so their order matters: the count goes 2, 3, 4, 3, which keeps
  // indexes 0 and 1 in range, and each edit alters the list left by the one before.
  const std::function<void()> edits[] = {
      [&] { unit->addStroke(VL3StrokeUnit::strokeWithColor(kRed, 1)); },
      [&] { unit->insertStroke(VL3StrokeUnit::strokeWithColor(kRed, 1), 0); },
      [&] { unit->removeStrokeAtIndex(0); },
      [&] { unit->setStroke(VL3StrokeUnit::strokeWithColor(kBlue, 9), 0); },
      [&] { unit->setWidthStroke(2, 0); },
      [&] { unit->setStrokeColor(kRed, 1); },
      [&] { unit->setStrokeStyle(1, 1); },
      [&] { unit->setStrokeList(unit->strokeListAddStrokeDesc(VL3StrokeUnit::defaultStrokeDesc1(1))); },
  };
  int expected = 0;
  for (const auto& edit : edits) {
    edit();
    ++expected;
    EXPECT_EQ(invalidations, expected);
    EXPECT_EQ(listChanges, expected);
  }
}

// An index that has a stroke gives a copy of it, with the stored width kept but the style reset to
// 0. An index just past the end gives a default stroke instead, whose colour depends on whether
// the count is odd or even.
TEST(VL3StrokeUnitTest, NewStrokeDescriptionsCopyAnExistingStrokeOrUseTheDefaultsByParity) {
  auto unit = redInsideBlue(2);
  unit->addStroke(VL3StrokeUnit::strokeWithColor(kRed, 7));
  unit->setStrokeStyle(3, 1);
  vl::Dictionary copy = unit->defaultStrokeDescForModIndex(1);
  EXPECT_EQ(copy.at("width"), Value(4.0));
  EXPECT_EQ(copy.at("color"), vl::ValueConvert<Color>::to(kBlue));
  EXPECT_EQ(copy.at("strokeStyle"), Value(0));
  EXPECT_EQ(unit->strokeStyleForIndex(1), 3);  // the unit's stroke is untouched

  VL3StrokeUnit one;  // odd count: grey
  one.setScaleFactor(2);
  vl::Dictionary grey = one.defaultStrokeDescForModIndex(1);
  const Color g = vl::ValueConvert<Color>::from(grey.at("color"));
  EXPECT_DOUBLE_EQ(g.red(), 0.73);
  EXPECT_EQ(g.alpha(), 1);
  // The default is meant to be shown as 1, so it is stored as 1 / factor: 0.5 at factor 2, and
  // 0.25 at factor 4 below.
  EXPECT_EQ(grey.at("width"), Value(0.5));  // shows width 1
  EXPECT_EQ(grey.at("strokeStyle"), Value(0));

  auto two = redInsideBlue(4);  // even count: black
  vl::Dictionary black = two->defaultStrokeDescForModIndex(2);
  EXPECT_EQ(vl::ValueConvert<Color>::from(black.at("color")), Color::rgb(0, 0, 0, 1));
  EXPECT_EQ(black.at("width"), Value(0.25));
}

// The width given is the one drawn, which holds the effect scale factor:
// the factor does not shrink the dashes of a grown layer a second time.
TEST(VL3StrokeUnitTest, DashPatternsScaleWithTheStrokeWidthAsDrawn) {
  // The lengths fit a base pattern times half the width: long dashes of 20 and 10 at width 6
  // become 20 x 3 = 60 and 10 x 3 = 30. At width 2 the base pattern comes out unchanged.
  VL3StrokeUnit unit;
  EXPECT_EQ(*unit.createLineDashAtIndex(VL3StrokeUnit::kLongDash, 6), (VL3StrokeUnit::LineDash{60, 30, 60, 30}));
  EXPECT_EQ(*unit.createLineDashAtIndex(VL3StrokeUnit::kDots, 2), (VL3StrokeUnit::LineDash{5, 5, 5, 5}));
  EXPECT_EQ(*unit.createLineDashAtIndex(VL3StrokeUnit::kDashDot, 4), (VL3StrokeUnit::LineDash{40, 20, 10, 20}));
  EXPECT_EQ(*unit.createLineDashAtIndex(VL3StrokeUnit::kSolid, 1), (VL3StrokeUnit::LineDash{50, 0, 50, 0}));
  unit.setScaleFactor(2);
  EXPECT_EQ(*unit.createLineDashAtIndex(VL3StrokeUnit::kLongDash, 6), (VL3StrokeUnit::LineDash{60, 30, 60, 30}));
  // Valid styles run from 0 to 3, and an index on either side of that range gives no pattern.
  EXPECT_FALSE(unit.createLineDashAtIndex(4, 6).has_value());
  EXPECT_FALSE(unit.createLineDashAtIndex(-1, 6).has_value());
  EXPECT_EQ(*VL3StrokeUnit::lineDashAtIndex(1), (VL3StrokeUnit::LineDash{20, 10, 20, 10}));
}

// Bands along the left edge of a square outline at x = 10 (outline
// coordinates), probed in the middle of the edge.
TEST(VL3StrokeUnitTest, StrokesDrawAsConcentricBandsOutsideEachOther) {
  // Each stroke is centred on the outline, so the blue one needs the full 2 + 4 = 6 and the red
  // one is painted over its middle; in the opposite order blue would cover red. That leaves 3
  // pixels on each side, the inner one red and the outer two blue.
  const struct {
    double factor;
    float scale;
    double originX;
    int edge;                 // the edge's device x
    int redHalf, blueHalf;    // half widths of the bands in pixels
  } cases[] = {
      {1, 1, 0, 10, 1, 3},    // widths 2 and 4: outer stroked at 6, inner at 2
      {2, 1, 0, 10, 2, 6},    // shown widths 4 and 8
      {1, 2, 5, 30, 2, 6},    // p -> 2 x (p + origin): edge at 2 x (10 + 5)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << " scale " << c.scale);
    Canvas canvas(100, 100);
    auto unit = redInsideBlue(c.factor);
    vl::BezierPath outline = vl::BezierPath::withRect(vl::Rect(10, 10, 30, 30));
    unit->drawOutline(*canvas.context, outline, vl::Rect(c.originX, c.originX, 60, 60), c.scale);
    // The edge is 30 long, so its middle is 15 from the corner; the origin is the same in x and y,
    // so the edge's device x is also its device top.
    const int y = c.edge + 15 * static_cast<int>(c.scale);
    // Pixel x covers x to x + 1, so a band around the edge starts at edge - half and ends one
    // pixel before edge + half.
    for (int x = c.edge - c.redHalf; x < c.edge + c.redHalf; ++x) EXPECT_EQ(canvas.at(x, y), kRedPixel) << x;
    for (int x = c.edge - c.blueHalf; x < c.edge - c.redHalf; ++x) EXPECT_EQ(canvas.at(x, y), kBluePixel) << x;
    for (int x = c.edge + c.redHalf; x < c.edge + c.blueHalf; ++x) EXPECT_EQ(canvas.at(x, y), kBluePixel) << x;
    EXPECT_EQ(canvas.at(c.edge - c.blueHalf - 1, y), kNone);
    EXPECT_EQ(canvas.at(c.edge + c.blueHalf, y), kNone);  // inside: no fill
    // Drawing also records the scale and rectangle it was called with.
    EXPECT_EQ(unit->cacheScale(), c.scale);
    EXPECT_EQ(unit->cacheRect(), vl::Rect(c.originX, c.originX, 60, 60));
  }
}

// One long-dash stroke of width 6 along y = 10: dashes 60 on, 30 off with
// phase 60, so the line starts in a gap; round caps reach 3 beyond a dash.
TEST(VL3StrokeUnitTest, DashesStartAtTheirPhase) {
  // The dashes run from 30 to 90 and from 120 to 180. Thus 15, 105 and 195 fall into gaps, while
  // 28 is painted by the round cap that reaches back to 27.
  const struct {
    int style;
    int x;
    bool on;
  } cases[] = {
      {1, 15, false}, {1, 45, true}, {1, 105, false}, {1, 150, true}, {1, 195, false}, {1, 28, true},
      {0, 15, true},  {0, 105, true},  // solid
      {7, 15, true},  {7, 105, true},  // unknown style: logged, drawn without a dash
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " x " << c.x);
    Canvas canvas(220, 20);
    VL3StrokeUnit unit;
    unit.setStrokeList({Value(VL3StrokeUnit::strokeWithColor(kRed, 6))});
    // The style belongs to an entry of the list, so it has to be set after the list is replaced.
    unit.setStrokeStyle(c.style, 0);
    vl::BezierPath line;
    line.moveTo({0, 10});
    line.lineTo({220, 10});
    // The capture has to exist before the draw, since the message is logged while drawing.
    vl::LogCapture log;
    unit.drawOutline(*canvas.context, line, vl::Rect(0, 0, 220, 20), 1);
    EXPECT_EQ(canvas.at(c.x, 10), c.on ? kRedPixel : kNone);
    // Compared for each row, so the message must also be absent for the known styles.
    EXPECT_EQ(log.contains("index 7 out of bounds line dash array bounds [0, 3]"), c.style == 7);
  }
}

// Dash lengths follow the width, so a dashed stroke of width 0 would get a pattern of zeros. The
// context must remain valid, as later drawing goes through it too.
TEST(VL3StrokeUnitTest, StrokesOfNoWidthDrawNothingAndLeaveTheContextUsable) {
  Canvas canvas(20, 20);
  VL3StrokeUnit unit;
  unit.setStrokeList({Value(VL3StrokeUnit::strokeWithColor(kRed, 0))});
  unit.setStrokeStyle(1, 0);
  unit.drawOutline(*canvas.context, vl::BezierPath::withRect(vl::Rect(5, 5, 10, 10)), vl::Rect(0, 0, 20, 20), 1);
  EXPECT_TRUE(canvas.context->isValid());
  EXPECT_EQ(canvas.at(5, 10), kNone);
}

TEST(VL3StrokeUnitTest, DictionaryHoldsTheSwitchAndArchivedColours) {
  auto unit = redInsideBlue(2);
  unit->setIsStroke(true);
  unit->setStrokeStyle(2, 1);
  Value d = unit->serialize();
  EXPECT_EQ(d["unit name"], Value("strokeUnit"));
  EXPECT_EQ(d["stroke"], Value(true));
  EXPECT_EQ(d["effect scale factor"], Value(2.0));
  const Value& list = d["Stroke List"];
  ASSERT_EQ(list.count(), 2u);
  EXPECT_TRUE(list.at(0)["color"].isData());
  EXPECT_EQ(VL3Unit2D::unarchivedStoredColor(list.at(1)["color"]), kBlue);
  // The width is written as stored, not as shown, with the factor as a separate entry; reading
  // multiplies the two, 4 x 2 = 8.
  EXPECT_EQ(list.at(1)["width"], Value(4.0));
  EXPECT_EQ(list.at(1)["strokeStyle"], Value(2));
  EXPECT_FALSE(list.at(0).contains("strokeStyle"));

  VL3StrokeUnit read;
  ASSERT_TRUE(read.deserialize(d, 691));
  EXPECT_EQ(read.scaleFactor(), 1);  // folded into the widths, as the other units do
  EXPECT_EQ(read.fullWidth(), 12);
  EXPECT_EQ(read.widthStrokeForIndex(1), 8);
  EXPECT_EQ(read.strokeAtIndex(1).at("strokeStyle"), Value(2));
}

TEST(VL3StrokeUnitTest, ReadingIsLenientAboutMissingAndBrokenEntries) {
  VL3StrokeUnit unit;
  ASSERT_TRUE(unit.deserialize(vl::dict({{"unit name", "strokeUnit"}}), 691));
  EXPECT_FALSE(unit.isStroke());
  // An absent list reads as no strokes at all, not as the single black stroke of a new unit.
  EXPECT_EQ(unit.countStroke(), 0u);
  EXPECT_EQ(unit.fullWidth(), 0);

  vl::LogCapture log;
  ASSERT_TRUE(unit.deserialize(
      vl::dict({{"stroke", true},
                {"Stroke List", vl::array({Value("junk"), vl::dict({{"color", Value(vl::Data{9, 9})}, {"width", 3.0}})})}}),
      691));
  // The string is skipped and logged, while the entry with an unreadable colour stays, with its
  // width of 3 and a fallback colour.
  ASSERT_EQ(unit.countStroke(), 1u);
  EXPECT_EQ(*unit.strokeColorForIndex(0), VL3Unit2D::unarchivedStoredColor(Value()));  // white
  EXPECT_EQ(unit.widthStrokeForIndex(0), 3);
  EXPECT_TRUE(log.contains("not a dictionary"));
}

TEST(VL3StrokeUnitTest, OldFilesScaleTheirStrokesFromTheReferenceDiagonal) {
  // Up to build 689 a stored etalon replaces the factor on drawing: the 300 x 400 rectangle has a
  // diagonal of 500, and 500 / 100 = 5, so width 2 shows as 10. Without an etalon the stored 1.5
  // stays and gives 3. From 690 on the etalon is ignored and 1.5 is folded into the width, again
  // 3.
  const struct {
    double build;
    bool hasEtalon;
    double expectedEtalon;
    double factorAfterDraw;
    double fullWidthAfterDraw;
  } cases[] = {{600, true, 100, 5, 10}, {600, false, -1, 1.5, 3}, {689, true, 100, 5, 10}, {690, true, -1, 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "build " << c.build << " etalon " << c.hasEtalon);
    vl::Dictionary d{{"effect scale factor", 1.5},
                     {"Stroke List", vl::array({vl::dict({{"color", Value("red")}, {"width", 2.0}})})}};
    if (c.hasEtalon) d["stroke width etalon"] = 100.0;
    VL3StrokeUnit unit;
    ASSERT_TRUE(unit.deserialize(Value(d), c.build));
    EXPECT_EQ(unit.widthEtalon(), c.expectedEtalon);
    Canvas canvas(10, 10);
    // The diagonal comes from the rectangle passed in, not from the small outline, and the draw
    // changes the unit's factor. The etalon is therefore checked before this call and the factor
    // after it.
    unit.drawOutline(*canvas.context, vl::BezierPath::withRect(vl::Rect(1, 1, 5, 5)), vl::Rect(0, 0, 300, 400), 1);
    EXPECT_DOUBLE_EQ(unit.scaleFactor(), c.factorAfterDraw);
    EXPECT_DOUBLE_EQ(unit.fullWidth(), c.fullWidthAfterDraw);
  }
}

}  // namespace
