// Spline envelopes: default forms, handles and their drag coupling, canvas
// paths, the stored form and hostile stored forms.
#include <gtest/gtest.h>

#include <cmath>

#include "ArchiveKeys.h"
#include "Geometry/VLSplines.h"
#include "Geometry/VLTransformConverter.h"
#include "Platform/Foundation/PropertyList.h"

using vl::Point;

namespace {

// An absent middle spline reads as an empty list, so a comparison fails cleanly instead of reading
// an empty optional.
std::vector<Point> middle(const VLSplines& s) { return s.middleSpline().value_or(std::vector<Point>{}); }

// Builds a list in the stored form, where each point is a string.
vl::Array strings(std::initializer_list<Point> points) {
  vl::Array a;
  for (const Point& p : points) a.emplace_back(vl::stringFromPoint(p));
  return a;
}

}  // namespace

TEST(VLSplines, DefaultEnvelopes) {
  const vl::Size size{90, 60};
  // The frame lists its corners row by row: lower left, lower right, upper left, upper right. The
  // one-line form goes up the left edge with points 0 to 2, crosses at half height with 3 and 4,
  // and goes up the right edge with 5 to 7.
  const struct {
    VLTransformType type;
    std::vector<Point> points;
  } cases[] = {
      {VLTransformFrame, {{0, 0}, {90, 0}, {0, 60}, {90, 60}}},
      {VLTransformOneLine, {{0, 0}, {0, 30}, {0, 60}, {30, 30}, {60, 30}, {90, 0}, {90, 30}, {90, 60}}},
      {VLTransformAlongLine, {{0, 0}, {30, 0}, {60, 0}, {90, 0}}},
  };
  for (const auto& c : cases) {
    const auto s = VLSplines::splinesWithTransform(c.type, size);
    EXPECT_EQ(middle(*s), c.points) << c.type;
    EXPECT_EQ(s->countPoints(), c.points.size());
    // These forms hold a middle spline only; segments are counted for the up and down chains.
    EXPECT_EQ(s->countSpline(), 0u);
    EXPECT_FALSE(s->upSpline());
  }
  // A type without an envelope still answers an object, not null. It has no lists and no handles,
  // so it can be queried like the others.
  for (VLTransformType none : {0u, 5u, 17u, 22u, 301u}) {
    const auto s = VLSplines::splinesWithTransform(none, size);
    EXPECT_EQ(s->countPoints(), 0u);
    EXPECT_FALSE(s->middleSpline() || s->upSpline() || s->downSpline());
    EXPECT_TRUE(s->dotSpecs().empty());
  }
}

TEST(VLSplines, DefaultChainsOfThreeSegments) {
  const auto s = VLSplines::splinesWithTransform(VLTransformSplineCurve, {90, 60}, 3);
  EXPECT_EQ(s->countSpline(), 3u);
  EXPECT_EQ(s->countPoints(), 8u);
  EXPECT_EQ(s->saveData()[key_tramsformCountPoints].integerValue(), 8);
  // A chain of n segments holds 2 * (n + 1) points, here 8. Points 0 and 1 are the first anchor
  // and its right handle; after that come pairs of left handle and anchor, with anchors at 0, 30,
  // 60 and 90. The right handle of an inner anchor is not stored but mirrored from the left one.
  const double xs[] = {0, 10, 20, 30, 50, 60, 80, 90};
  ASSERT_TRUE(s->upSpline() && s->downSpline());
  ASSERT_EQ(s->upSpline()->size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ((*s->upSpline())[i], Point(xs[i], 60));
    EXPECT_EQ((*s->downSpline())[i], Point(xs[i], 0));
  }
  // A count of 0 asks for one segment; a width of 100 in thirds is held in single precision.
  EXPECT_EQ(VLSplines::splinesWithTransform(VLTransformSplineCurve, {90, 60}, 0)->countSpline(), 1u);
  const auto thirds = VLSplines::splinesWithTransform(VLTransformSplineCurve, {100, 10}, 3);
  const double x3 = (*thirds->upSpline())[3].x;
  // A value that survives the round trip through float was already rounded to one, which is why it
  // differs from 100.0 / 3 in double precision.
  EXPECT_EQ(static_cast<double>(static_cast<float>(x3)), x3);
  EXPECT_NE(x3, 100.0 / 3);
  EXPECT_NEAR(x3, 100.0 / 3, 1e-5);
  VLSplines empty;
  // Called directly, a count of 0 is refused and leaves the object empty, whereas
  // splinesWithTransform turns it into one segment.
  EXPECT_FALSE(empty.initHVCURVEWithRect(vl::Rect(0, 0, 10, 10), 0));
  EXPECT_EQ(empty.countPoints(), 0u);
}

TEST(VLSplines, SegmentPolygonsMirrorInnerHandlesAndStopAtTheLastSegment) {
  auto s = VLSplines::splinesWithTransform(VLTransformSplineCurve, {90, 60}, 3);
  Point up[4], down[4];
  // Fills the four Bezier control points of one segment for both chains. Segment 0 takes points 0
  // to 3 as they are stored.
  ASSERT_TRUE(s->getPoints(up, down, 0));
  EXPECT_EQ(up[0], Point(0, 60));
  EXPECT_EQ(up[3], Point(30, 60));
  ASSERT_TRUE(s->setDot(VLSplines::kDotSplineUp, {45, 70}, 4, VLTransformSplineCurve));  // left handle of anchor 2
  // Segment 2 starts at point 5, and its first handle comes from the stored point 4: 2 * 60 - 45 =
  // 75 and 2 * 60 - 70 = 50.
  ASSERT_TRUE(s->getPoints(up, down, 2));
  EXPECT_EQ(up[0], Point(60, 60));
  EXPECT_EQ(up[1], Point(75, 50));  // mirror of (45, 70) through (60, 60)
  EXPECT_EQ(up[2], Point(80, 60));
  EXPECT_EQ(up[3], Point(90, 60));
  // The lower chain was not dragged, so its handle is still the mirror of (50, 0) through (60, 0).
  EXPECT_EQ(down[1], Point(70, 0));
  // Segment 3 does not exist: its polygon would lie past the chain's end.
  EXPECT_FALSE(s->getPoints(up, down, 3));
  EXPECT_FALSE(s->getPoints(up, down, 1000));
}

TEST(VLSplines, HandlesOfChainsInOrderWithMirroredHandles) {
  const auto s = VLSplines::splinesWithTransform(VLTransformSplineCurve, {90, 60}, 3);
  const auto dots = s->dotSpecs();
  // Two chains of 8 points give 16 handles, and the two inner anchors add one mirrored handle on
  // either chain.
  ASSERT_EQ(dots.size(), 8u * 2 + 2 * 2);
  using D = VLSplines::DotSpec;
  // Handles come in pairs, up before down, for each point index in turn.
  EXPECT_EQ(dots[0], (D{VLSplines::kDotSplineUp, {0, 60}, 0}));
  EXPECT_EQ(dots[1], (D{VLSplines::kDotSplineDown, {0, 0}, 0}));
  EXPECT_EQ(dots[2], (D{VLSplines::kDotSplineUp, {10, 60}, 1}));
  EXPECT_EQ(dots[3], (D{VLSplines::kDotSplineDown, {10, 0}, 1}));
  // k = 2: points 4 and 5, then the mirrored handles of anchor 3 tagged 2.
  EXPECT_EQ(dots[8], (D{VLSplines::kDotSplineUp, {50, 60}, 4}));
  // Points 4 and 5 fill places 8 to 11, so the mirrored pair follows at 12. Its tag is the index
  // of the stored left handle, not of the anchor: point 2 at (20, 60) mirrored through (30, 60)
  // gives (40, 60).
  EXPECT_EQ(dots[12], (D{VLSplines::kDotSplineDopUp, {40, 60}, 2}));
  EXPECT_EQ(dots[13], (D{VLSplines::kDotSplineDopDown, {40, 0}, 2}));
  // The last pair belongs to anchor 5, so it carries tag 4, the index of that anchor's left
  // handle.
  EXPECT_EQ(dots.back(), (D{VLSplines::kDotSplineDopDown, {70, 0}, 4}));
  // A middle spline answers one plain handle per point.
  const auto frame = VLSplines::splinesWithTransform(VLTransformFrame, {90, 60})->dotSpecs();
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_EQ(frame[3], (D{VLSplines::kDotSpline, {90, 60}, 3}));
}

TEST(VLSplines, ChainDragCoupling) {
  auto s = VLSplines::splinesWithTransform(VLTransformSplineCurve, {90, 60}, 3);
  // Reads the chain anew on each call, because the drags below change it.
  const auto up = [&s](size_t i) { return (*s->upSpline())[i]; };
  // The mirrored handle of anchor 3 dragged to (a, b) sets point 2 to 2 * P3 - (a, b).
  ASSERT_TRUE(s->setDot(VLSplines::kDotSplineDopUp, {41, 66}, 2, VLTransformSplineCurve));
  // The mirrored handle has no storage of its own, so the drag is turned back into the left
  // handle, here (19, 54).
  EXPECT_EQ(up(2), Point(2 * 30 - 41, 2 * 60 - 66));
  // Anchor 3 moved by (5, 0) carries point 2 along, and the mirrored handle follows.
  const Point before2 = up(2);
  ASSERT_TRUE(s->setDot(VLSplines::kDotSplineUp, {35, 60}, 3, VLTransformSplineCurve));
  EXPECT_EQ(up(3), Point(35, 60));
  // Point 2 goes from (19, 54) to (24, 54), keeping its offset from the anchor.
  EXPECT_EQ(up(2), Point(before2.x + 5, before2.y));
  for (const auto& d : s->dotSpecs())
    if (d.orientation == VLSplines::kDotSplineDopUp && d.tag == 2) {
      // The mirror is worked out from the moved points: 2 * 35 - 24 = 46 and 2 * 60 - 54 = 66.
      EXPECT_EQ(d.point, Point(41 + 5, 66));
    }
  // Anchor 0 carries handle 1; handle 1 alone moves alone.
  ASSERT_TRUE(s->setDot(VLSplines::kDotSplineDown, {0, -4}, 0, VLTransformSplineCurve));
  // The anchor moved by -4 in y, so its handle goes from (10, 0) to (10, -4).
  EXPECT_EQ((*s->downSpline())[1], Point(10, -4));
  ASSERT_TRUE(s->setDot(VLSplines::kDotSplineDown, {12, 3}, 1, VLTransformSplineCurve));
  EXPECT_EQ((*s->downSpline())[0], Point(0, -4));
  // Wrong orientation or tags outside the chain do nothing.
  const auto saved = s->saveData();
  EXPECT_FALSE(s->setDot(VLSplines::kDotSpline, {1, 1}, 2, VLTransformSplineCurve));
  EXPECT_FALSE(s->setDot(VLSplines::kDotSplineUp, {1, 1}, 8, VLTransformSplineCurve));
  EXPECT_FALSE(s->setDot(VLSplines::kDotSplineUp, {1, 1}, -1, VLTransformSplineCurve));
  // Mirrored handles exist only for tags 2 and 4 in this chain, so 7 is refused although it is a
  // valid point index.
  EXPECT_FALSE(s->setDot(VLSplines::kDotSplineDopUp, {1, 1}, 7, VLTransformSplineCurve));
  EXPECT_EQ(s->saveData(), saved);
}

TEST(VLSplines, OneLineDragCoupling) {
  const vl::Size size{90, 60};
  const auto base = VLSplines::splinesWithTransform(VLTransformOneLine, size);
  const std::vector<Point> p = middle(*base);
  const Point d{3, -10};
  // Points in plus move by the same offset as the dragged one, points in minus by the opposite
  // offset. Edge centres 1 and 6 carry their corners and the neighbouring inner point; a dragged
  // corner moves the other corner of its edge the opposite way, which keeps the edge centre in the
  // middle. The inner points 3 and 4 move alone.
  const struct {
    int64_t tag;
    std::vector<int> plus, minus;
  } cases[] = {{0, {}, {2}}, {1, {0, 2, 3}, {}}, {2, {}, {0}}, {3, {}, {}},
               {4, {}, {}},  {5, {}, {7}},       {6, {4, 5, 7}, {}}, {7, {}, {5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    // Each case starts from a fresh copy, so drags do not add up and p stays the reference for the
    // expected points.
    auto s = base->copy();
    const Point to{p[c.tag].x + d.x, p[c.tag].y + d.y};
    ASSERT_TRUE(s->setDot(VLSplines::kDotSpline, to, c.tag, VLTransformOneLine));
    const std::vector<Point> q = middle(*s);
    for (int i = 0; i < 8; ++i) {
      // Points in neither list must stay exactly where they were.
      Point want = p[i];
      if (i == c.tag) want = to;
      if (std::count(c.plus.begin(), c.plus.end(), i)) want = {p[i].x + d.x, p[i].y + d.y};
      if (std::count(c.minus.begin(), c.minus.end(), i)) want = {p[i].x - d.x, p[i].y - d.y};
      EXPECT_EQ(q[i], want) << "point " << i;
    }
  }
  // Dragging the lower-left corner down by 10 raises the upper-left corner by 10.
  auto s = base->copy();
  ASSERT_TRUE(s->setDot(VLSplines::kDotSpline, {0, -10}, 0, VLTransformOneLine));
  EXPECT_EQ(middle(*s)[2], Point(0, 70));
  EXPECT_FALSE(s->setDot(VLSplines::kDotSplineUp, {0, 0}, 0, VLTransformOneLine));
  EXPECT_FALSE(s->setDot(VLSplines::kDotSpline, {0, 0}, 8, VLTransformOneLine));
}

TEST(VLSplines, AlongLineAndPlainDrags) {
  auto s = VLSplines::splinesWithTransform(VLTransformAlongLine, {90, 60});
  ASSERT_TRUE(s->setDot(VLSplines::kDotSpline, {-5, 10}, 0, VLTransformAlongLine));
  // End point 0 moved by (-5, 10) and took its neighbour along, from (30, 0) to (25, 10).
  EXPECT_EQ(middle(*s), (std::vector<Point>{{-5, 10}, {25, 10}, {60, 0}, {90, 0}}));
  ASSERT_TRUE(s->setDot(VLSplines::kDotSpline, {95, 2}, 3, VLTransformAlongLine));
  // The other end does the same: (5, 2) carries point 2 from (60, 0) to (65, 2).
  EXPECT_EQ(middle(*s), (std::vector<Point>{{-5, 10}, {25, 10}, {65, 2}, {95, 2}}));
  ASSERT_TRUE(s->setDot(VLSplines::kDotSpline, {20, 40}, 1, VLTransformAlongLine));
  // The coupling runs one way: dragging an inner point leaves its end point alone.
  EXPECT_EQ(middle(*s)[0], Point(-5, 10));
  // Frame: a plain move of the tagged point only.
  auto f = VLSplines::splinesWithTransform(VLTransformFrame, {90, 60});
  ASSERT_TRUE(f->setDot(VLSplines::kDotSpline, {100, 70}, 3, VLTransformFrame));
  EXPECT_EQ(middle(*f), (std::vector<Point>{{0, 0}, {90, 0}, {0, 60}, {100, 70}}));
  EXPECT_FALSE(f->setDot(VLSplines::kDotSpline, {1, 1}, 4, VLTransformFrame));
  // A null dot is refused like a tag out of range.
  EXPECT_FALSE(f->setDot(std::shared_ptr<VLDot>(), VLTransformFrame));
}

// The type passed in decides which lists are transformed, so it must match the envelope's form.
TEST(VLSplines, TransformAllDotsPerType) {
  const auto shift = vl::AffineTransform::translation(10, -5);
  auto frame = VLSplines::splinesWithTransform(VLTransformFrame, {90, 60});
  frame->transformAllDots(shift, VLTransformFrame);
  EXPECT_EQ(middle(*frame)[3], Point(100, 55));
  frame->transformAllDots(shift, VLTransformSlant);  // other types are ignored
  EXPECT_EQ(middle(*frame)[3], Point(100, 55));
  auto chains = VLSplines::splinesWithTransform(VLTransformSplineCurve, {90, 60}, 2);
  chains->transformAllDots(shift, VLTransformSplineCurve);
  // Both chains are moved, here from y = 0 to -5 for the lower and from 60 to 55 for the upper.
  for (const Point& p : *chains->downSpline()) EXPECT_EQ(p.y, -5);
  EXPECT_EQ(chains->upSpline()->back(), Point(100, 55));
  auto one = VLSplines::splinesWithTransform(VLTransformOneLine, {90, 60});
  one->transformAllDots(vl::AffineTransform::scaling(2, 1), VLTransformOneLine);
  // The scaling is about the origin, so x = 90 becomes 180 and y stays 60.
  EXPECT_EQ(middle(*one)[7], Point(180, 60));
}

TEST(VLSplines, CanvasPaths) {
  const auto frame = VLSplines::splinesWithTransform(VLTransformFrame, {90, 60});
  const auto quad = frame->additionalLinesForTransform(VLTransformFrame);
  ASSERT_TRUE(quad);
  // One move and four lines back to the start. Corners 2 and 3 are visited in swapped order, since
  // following the row-by-row storage would cross the outline.
  ASSERT_EQ(quad->elementCount(), 5u);
  EXPECT_EQ(quad->elementAt(2).points[0], Point(90, 60));  // 0, 1, 3, 2, 0
  EXPECT_EQ(quad->elementAt(3).points[0], Point(0, 60));
  const auto pick = frame->pickedAreaForTransform(VLTransformFrame);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->elementTypeAt(pick->elementCount() - 1), vl::PathElement::ClosePath);
  EXPECT_TRUE(pick->containsPoint({45, 30}));

  const auto along = VLSplines::splinesWithTransform(VLTransformAlongLine, {90, 60});
  const auto band = along->pickedAreaForTransform(VLTransformAlongLine);
  ASSERT_TRUE(band);
  // The four points lie on y = 0 and enclose no area, so the picked area is a band around the
  // line. It takes in a point 15 above the line but not one 31 above.
  EXPECT_TRUE(band->containsPoint({45, 15}));
  EXPECT_FALSE(band->containsPoint({45, 31}));
  EXPECT_EQ(along->additionalControlLinesForTransform(VLTransformAlongLine)->elementCount(), 4u);

  const auto chains = VLSplines::splinesWithTransform(VLTransformSplineCurve, {90, 60}, 3);
  const auto area = chains->pickedAreaForTransform(VLTransformSplineCurve);
  ASSERT_TRUE(area);
  EXPECT_TRUE(area->containsPoint({80, 30}));
  EXPECT_EQ(area->bounds(), vl::Rect(0, 0, 90, 60));
  // 3 segments x (up curve + down curve) as separate sub-paths, 12 handle lines, 2 closing lines.
  const auto lines = chains->additionalLinesForTransform(VLTransformSplineCurve);
  // Each segment has two handle lines on either chain, 3 * 2 * 2 = 12, and the closing lines join
  // the chains at both ends.
  EXPECT_EQ(lines->subpathStarts().size(), 6u + 12u + 2u);

  const auto one = VLSplines::splinesWithTransform(VLTransformOneLine, {90, 60});
  const auto outline = one->pickedAreaForTransform(VLTransformOneLine);
  EXPECT_TRUE(outline->containsPoint({45, 30}));
  EXPECT_EQ(outline->bounds(), vl::Rect(0, 0, 90, 60));
  EXPECT_EQ(one->additionalLinesForTransform(VLTransformOneLine)->elementCount(), 10u);

  for (VLTransformType t : {0u, 22u, 301u}) {
    EXPECT_FALSE(frame->additionalLinesForTransform(t));
    EXPECT_FALSE(frame->pickedAreaForTransform(t));
  }
  // Types whose points the envelope lacks answer no path.
  EXPECT_FALSE(frame->pickedAreaForTransform(VLTransformOneLine));
  EXPECT_FALSE(frame->additionalLinesForTransform(VLTransformSplineCurve));
}

TEST(VLSplines, StoredFormRoundTripsThroughAPropertyList) {
  auto chains = VLSplines::splinesWithTransform(VLTransformSplineCurve, {100, 37}, 3);
  // Point 3 lies at a third of 100, so the drag leaves point 2 at an uneven fraction. That makes
  // the round trip depend on the precision of the stored text.
  ASSERT_TRUE(chains->setDot(VLSplines::kDotSplineDopDown, {41.25, -3.5}, 2, VLTransformSplineCurve));
  const std::shared_ptr<VLSplines> sources[] = {
      chains, VLSplines::splinesWithTransform(VLTransformOneLine, {33.3, 12.7}),
      VLSplines::splinesWithTransform(VLTransformSlant, {10, 10})};
  for (const auto& s : sources) {
    const vl::Value saved = s->saveData();
    // Going through XML shows that the values survive as text, which comparing the value in memory
    // would not prove.
    const std::optional<vl::Data> xml = vl::PropertyList::write(saved, vl::PropertyList::Format::XML);
    ASSERT_TRUE(xml);
    const vl::Value back = vl::PropertyList::read(*xml);
    VLSplines read;
    read.loadData(back);
    EXPECT_TRUE(read.isEqual(*s)) << read.description() << "\n" << s->description();
  }
  const vl::Value stored = chains->saveData();
  EXPECT_EQ(stored[key_transformCountSplines].integerValue(), 3);
  EXPECT_EQ(stored[key_transformUpSpline].count(), 8u);
  // A list the envelope lacks is left out of the stored form instead of being written empty.
  EXPECT_FALSE(stored.contains(key_transformMiddleSpline));
  EXPECT_EQ(stored[key_transformUpSpline].at(1).stringValue(), vl::stringFromPoint((*chains->upSpline())[1]));
}

TEST(VLSplines, MiddleSplineWithoutStoredCountReadsAsZeroPoints) {
  VLSplines s;
  s.loadData(vl::dict({{key_transformMiddleSpline, strings({{1, 2}, {3, 4}, {5, 6}, {7, 8}})}}));
  // The missing count reads as 0 and takes precedence over the four points in the list. Asking for
  // a point beyond the count answers (0, 0).
  EXPECT_EQ(s.countPoints(), 0u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(s.numPoint(i), Point(0, 0));
}

// Stored forms that a crafted file could hold: every reader must stay inside
// the stored lists and every warp must come out finite.
TEST(VLSplines, HostileStoredFormsAreClampedToTheirLists) {
  // Four points are enough for one segment and eight for three, by 2 * (n + 1).
  const vl::Value chains4 = strings({{0, 10}, {3, 10}, {6, 10}, {9, 10}});
  const vl::Value chains8 = strings({{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}, {9, 10}});
  const vl::Value down4 = strings({{0, 0}, {3, 0}, {6, 0}, {9, 0}});
  // The last two numbers are the counts expected after loading. Both are cut to the shorter chain:
  // 4 points allow 4 / 2 - 1 = 1 segment, however many are stored, and a lone chain allows none.
  // Three points make no segment but still count as points. Negative counts and values of the
  // wrong kind read as 0.
  const struct {
    const char* name;
    vl::Value data;
    uint32_t countSpline, countPoints;
  } cases[] = {
      {"huge segment count", vl::dict({{key_transformCountSplines, 4000000000LL}, {key_tramsformCountPoints, 8},
                                       {key_transformUpSpline, chains4}, {key_transformDownSpline, down4}}), 1, 4},
      {"negative counts", vl::dict({{key_transformCountSplines, -3}, {key_tramsformCountPoints, -1},
                                    {key_transformUpSpline, chains4}, {key_transformDownSpline, down4}}), 0, 0},
      {"counts as text", vl::dict({{key_transformCountSplines, "many"}, {key_tramsformCountPoints, vl::dict({})},
                                   {key_transformMiddleSpline, chains4}}), 0, 0},
      {"point count past the middle list", vl::dict({{key_tramsformCountPoints, 1000},
                                                     {key_transformMiddleSpline, strings({{1, 1}, {2, 2}})}}), 0, 2},
      {"chains of different lengths", vl::dict({{key_transformCountSplines, 3}, {key_tramsformCountPoints, 8},
                                                {key_transformUpSpline, chains8}, {key_transformDownSpline, down4}}), 1, 4},
      {"one chain only", vl::dict({{key_transformCountSplines, 3}, {key_tramsformCountPoints, 8},
                                   {key_transformUpSpline, chains8}}), 0, 0},
      {"lists that are not lists", vl::dict({{key_transformCountSplines, 1}, {key_tramsformCountPoints, 4},
                                             {key_transformUpSpline, 7}, {key_transformDownSpline, "x"},
                                             {key_transformMiddleSpline, vl::dict({})}}), 0, 0},
      {"odd short chains", vl::dict({{key_transformCountSplines, 2}, {key_tramsformCountPoints, 3},
                                     {key_transformUpSpline, strings({{0, 1}, {1, 1}, {2, 1}})},
                                     {key_transformDownSpline, strings({{0, 0}, {1, 0}, {2, 0}})}}), 0, 3},
      {"not a dictionary", vl::Value("envelope"), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_shared<VLSplines>();
    s->loadData(c.data);
    EXPECT_EQ(s->countSpline(), c.countSpline);
    EXPECT_EQ(s->countPoints(), c.countPoints);
    // 20 goes past the longest list, which has 8 points, so reads beyond the end are included. One
    // sum is enough, because an infinite or NaN coordinate would make it non-finite.
    for (size_t i = 0; i < 20; ++i) {
      const Point m = s->numPoint(i), u = s->numPoint(i, true), d = s->numPoint(i, false);
      EXPECT_TRUE(std::isfinite(m.x + u.x + d.x));
    }
    Point up[4], down[4];
    for (uint32_t k = 0; k < 10; ++k)
      if (s->getPoints(up, down, k)) {
        // A segment may only be handed out if it lies below the accepted count, which is at most 1
        // in these cases.
        EXPECT_LT(k, s->countSpline());
      }
    (void)s->dotSpecs();
    (void)s->description();
    // Each type is tried on each stored form, whether or not its lists fit. The results are
    // dropped, since the point is that the calls return; the drags and shifts stay in s and carry
    // over to the next type.
    for (VLTransformType t = 18; t <= 21; ++t) {
      (void)s->additionalLinesForTransform(t);
      (void)s->pickedAreaForTransform(t);
      (void)s->setDot(VLSplines::kDotSplineUp, {1, 1}, 7, t);
      (void)s->setDot(VLSplines::kDotSpline, {1, 1}, 7, t);
      s->transformAllDots(vl::AffineTransform::translation(1, 1), t);
      auto array = std::make_shared<VLBezierPathArray>();
      // The square spans the same 9 by 10 area as the stored chains.
      array->addObject(vl::BezierPath::withRect(vl::Rect(0, 0, 9, 10)));
      array->setBoundPath(VLTransformConverter::createBoundPath(array->bounds(), t));
      // The warp must give a result for each type, even if the envelope has no points for it.
      const auto out = VLTransformConverter::processArrayPath(array, t, s, 0, 0);
      ASSERT_TRUE(out);
      for (const auto& e : out->objectAtIndex(0)->elements())
        if (e.type != vl::PathElement::ClosePath) {
          // An infinite or NaN coordinate would make the sum non-finite. ClosePath is passed over
          // because it brings no point of its own.
          EXPECT_TRUE(std::isfinite(e.points[0].x + e.points[0].y));
        }
    }
  }
}
