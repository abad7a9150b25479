/*
 * Checks how a mouse point is resolved to a layer, to a handle or envelope point, and to a cursor.
 * Layer picks run against a whole document, while handle and cursor lookups take a Selection that
 * bundles layers, mode, scale and visible area. Points for pickDot on one layer are in that
 * layer's own coordinates, whereas layer picks and cursor regions use page coordinates. Cursor
 * regions are built as a list first and then asked with cursorAt, which answers with the arrow
 * where no region applies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Canvas/CanvasLayers.h"
#include "Canvas/VLViewHitTesting.h"
#include "Core3/VL3Document.h"
#include "Geometry/VLTransformType.h"
#include "VLDot.h"
#include "VLEnvironment.h"

namespace {

using HT = VLViewHitTesting;
using vltest::rectLayer;

// Layers are stacked from bottom to top, and the trailing numbers are the indexes the tests
// expect. The page-wide base catches each point on the page that the upper layers let through, so
// a miss above it shows as 0 and only a point off the page gives -1.
struct PickDocument : testing::Test {
  void SetUp() override {
    document.setSize({540, 300}, 3);
    document.addLayer(rectLayer({0, 0, 540, 300}));                          // 0 page-wide base
    document.addLayer(vltest::ringLayer({100, 100, 100, 100}, 40));          // 1 an "O"
    document.addLayer(rectLayer({300, 100, 100, 50}, 90));                   // 2 turned upright
    auto hidden = rectLayer({400, 200, 50, 50});                             // 3
    hidden->setVisible(false);
    document.addLayer(hidden);
    auto locked = rectLayer({20, 20, 50, 50});                               // 4
    locked->setLocked(true);
    document.addLayer(locked);
    auto flat = rectLayer({5, 5, 20, 20});                                   // 5 loses its width
    // Set afterwards, so that an ordinary layer collapses to zero width and the pick has to cope
    // with it.
    flat->setSize({0, 20});
    document.addLayer(flat);
    vl::BezierPath triangle;                                                 // 6 lower-left triangle
    triangle.moveTo({0, 0});
    triangle.lineTo({60, 0});
    triangle.lineTo({0, 60});
    triangle.closePath();
    auto flipped = vltest::outlineLayer(triangle, {200, 200, 60, 60});
    // Moves the right angle of the triangle from the lower left to the lower right of the box.
    // Page point (250, 210) is local (50, 10), mirrored to (10, 10) and inside; (205, 250) is
    // local (5, 50), mirrored to (55, 50) and outside.
    flipped->setFlipX(true);
    document.addLayer(flipped);
  }
  VL3Document document;
};

// Layer 2 turns about its centre (350, 125) and so covers x 325 to 375 and y 75 to 175. That is
// why (350, 170) hits it and (390, 110), which lies only in the unturned box, falls through to the
// base.
TEST_F(PickDocument, PickLayerFollowsOutlinesFlipsAndTurns) {
  // Guards the case beside the flat layer, which would mean nothing if setSize had refused the
  // zero width.
  ASSERT_EQ(document.layers()[5]->size().width, 0);
  struct Case {
    const char* what;
    vl::Point point;
    int64_t layer;
  } cases[] = {
      {"inside the hole of the O", {150, 150}, 0},
      {"on the ring of the O", {110, 110}, 1},
      {"inside the turned layer", {350, 170}, 2},
      {"inside the unturned box only", {390, 110}, 0},
      {"over a hidden layer", {420, 220}, 0},
      {"over a locked layer", {30, 30}, 0},
      {"beside a layer without width", {10, 10}, 0},
      {"in the mirrored triangle", {250, 210}, 6},
      {"where the unmirrored triangle would be", {205, 250}, 0},
      {"off the page", {600, 400}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(HT::pickLayer(document, c.point, 1), c.layer) << c.what;
}

// Differs from pickLayer in ignoring the outline: the hole of the ring counts as a hit here.
// Turning, visibility and locking still matter.
TEST_F(PickDocument, PickLayerBoundsUsesTheTurnedBoxOfVisibleUnlockedLayers) {
  struct Case {
    const char* what;
    vl::Point point;
    int64_t layer;
  } cases[] = {
      {"inside the hole of the O", {150, 150}, 1},
      {"inside the turned box", {330, 80}, 2},
      {"inside the unturned box only", {390, 110}, 0},
      {"over a hidden layer", {420, 220}, 0},
      {"over a locked layer", {30, 30}, 0},
      {"off the page", {600, 400}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(HT::pickLayerBounds(document, c.point), c.layer) << c.what;
}

TEST(VLViewHitTestingTest, FallbackGrowsTheBoxByHalfAHandleOnScreen) {
  auto layer = rectLayer({100, 100, 50, 50});
  struct Case {
    vl::Point point;
    // Document units for one screen point, so 0.5 stands for zoom 2. The growth is 3 times this
    // value: a point 2 units outside hits at scale 1 but misses at 0.5, where the growth is 1.5.
    double scale;
    bool hit;
  } cases[] = {
      {{98, 120}, 1, true},    // 2 points out, growth 3
      {{96, 120}, 1, false},   // 4 points out
      {{98, 120}, 0.5, false}, // growth 1.5 document units at zoom 2
      {{149, 152}, 1, true},
      {{125, 125}, 1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HT::isPickPointInLayer(*layer, c.point, c.scale), c.hit) << c.point.x << "," << c.point.y << " @" << c.scale;
}

// The visible area is far larger than the layers used here, so clipping doesn't affect these
// results.
HT::Selection selectionOf(VL3Document& document, HT::LayerList layers, int mode, double scale = 1) {
  return HT::Selection::of(&document, std::move(layers), mode, scale, {-1000, -1000, 3000, 3000});
}

// No handle is reported as -1, so a miss can stand in the same table as the orientations.
int64_t orientationOf(const HT::DotPtr& dot) { return dot ? dot->orientation() : -1; }

// The sensitivity of 6 reaches that far to each side of a handle: 3 units out hits and 7 misses.
// The rotate flag doubles it to 12, so 10 units out hits. On the 4 x 4 layer the handle squares
// overlap, so the side on which the mouse lies chooses a corner, and a point inside gives 5.
TEST(VLViewHitTestingTest, PickDotOfOneLayerAndOfASmallLayer) {
  VL3Document document;
  auto layer = rectLayer({50, 50, 100, 50});
  document.addLayer(layer);
  auto tiny = rectLayer({300, 50, 4, 4});
  document.addLayer(tiny);
  struct Case {
    const char* what;
    std::shared_ptr<VL3Layer> layer;
    vl::Point point;
    bool rotate;
    int64_t orientation;
  } cases[] = {
      {"near the lower-left corner", layer, {1, 1}, false, 9},
      {"near the upper-right corner", layer, {99, 49}, false, 6},
      {"below the bottom centre", layer, {50, -2}, false, 24},
      {"left of the left centre", layer, {-3, 25}, false, 33},
      {"inside, away from handles", layer, {60, 25}, false, -1},
      {"beyond the sensitivity", layer, {-7, 25}, false, -1},
      {"rotate flag doubles the square", layer, {-10, 25}, true, 33},
      {"tiny layer, mouse below", tiny, {2, -1}, false, 9},
      {"tiny layer, mouse right", tiny, {5, 2}, false, 6},
      {"tiny layer, mouse above", tiny, {2, 5}, false, 5},
      {"tiny layer, mouse inside", tiny, {2, 2}, false, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(orientationOf(HT::pickDot(selectionOf(document, {c.layer}, 2), c.point, 6, c.rotate)), c.orientation)
        << c.what;
}

TEST(VLViewHitTestingTest, PickDotOfAMultipleSelectionUsesItsBoundsAndCornersOnlyWith3D) {
  VL3Document document;
  auto a = rectLayer({0, 0, 100, 50});
  auto b = rectLayer({200, 100, 50, 50});
  auto solid = std::make_shared<VL3Layer>();
  solid->init3D();
  // The same box as b, so the 3D layer is the only difference between the two selections.
  solid->setBoundsWithoutBinding({200, 100, 50, 50});
  const HT::Selection flat = selectionOf(document, {a, b}, 2);
  // The union of both boxes runs from (0, 0) to (250, 150), which puts the top centre handle at
  // (125, 150) and the lower-right corner at (250, 0).
  EXPECT_EQ(flat.bounds.size.width, 250);
  EXPECT_EQ(flat.bounds.size.height, 150);
  EXPECT_EQ(orientationOf(HT::pickDot(flat, {125, 150}, 6, false)), 20);
  EXPECT_EQ(orientationOf(HT::pickDot(flat, {250, 0}, 6, false)), 10);
  const HT::Selection mixed = selectionOf(document, {a, solid}, 2);
  // With a 3D layer in the selection the edge handle is gone, while the corner below still
  // answers.
  EXPECT_EQ(orientationOf(HT::pickDot(mixed, {125, 150}, 6, false)), -1);
  EXPECT_EQ(orientationOf(HT::pickDot(mixed, {250, 0}, 6, false)), 10);
}

// Handles are remade on every request: they are told apart by orientation and tag.
std::string dotKey(const HT::DotPtr& dot) {
  return dot ? std::to_string(dot->orientation()) + "/" + std::to_string(dot->tag()) : "none";
}

TEST(VLViewHitTestingTest, EnvelopePointsArePickedInEnvelopeModeAndMirroredWhenFlipped) {
  VL3Document document;
  // Four points along the bottom edge, at x = 0, 30, 60 and 90.
  auto layer = vltest::envelopeLayer({100, 100, 90, 60}, VLTransformSplineCurve);
  document.addLayer(layer);
  // The tag tells the points of one side apart, since they share an orientation.
  const std::string second = std::to_string(DT_SPLINEDOWN) + "/1";  // (30, 0)
  const std::string third = std::to_string(DT_SPLINEDOWN) + "/2";   // (60, 0)

  EXPECT_EQ(dotKey(HT::pickDot(selectionOf(document, {layer}, 4), {31, 1}, 6, false)), second);
  EXPECT_EQ(dotKey(HT::pickDot(selectionOf(document, {layer}, 4), {59, -2}, 6, false)), third);
  EXPECT_EQ(dotKey(HT::pickDot(selectionOf(document, {layer}, 2), {31, 1}, 6, false)), "none")
      << "box handles only in handle mode";
  // The bottom centre handle is at x = 45. The point at 31 tried above is 14 units away from it,
  // so it found nothing.
  EXPECT_EQ(dotKey(HT::pickDot(selectionOf(document, {layer}, 2), {45, 1}, 6, false)), "24/0");

  // Flipped, the point stored at 30 is drawn at 60.
  layer->setFlipX(true);
  // In a layer 90 wide the mouse at 59 corresponds to 90 - 59 = 31, next to the point stored at
  // 30.
  EXPECT_EQ(dotKey(HT::pickDot(selectionOf(document, {layer}, 4), {59, 1}, 6, false)), second);
  EXPECT_EQ(dotKey(HT::pickDot(selectionOf(document, {layer}, 4), {31, 1}, 6, false)), third);
}

TEST(VLViewHitTestingTest, CursorRegionsOfHandlesRotateZonesAndModes) {
  VL3Document document;
  auto layer = rectLayer({100, 100, 100, 50});
  auto turned = rectLayer({100, 100, 100, 50}, 90);
  auto along = rectLayer({300, 100, 50, 50});
  // One layer along a line is enough to take this corner handle away from the whole selection; the
  // same corner with two plain layers gives cursor 4.
  along->transformUnit()->setTransformType(VLTransformAlongLine);
  auto envelope = vltest::envelopeLayer({100, 100, 90, 60}, VLTransformFrame);
  vl::Point envelopePoint;
  // Kept in a local variable so that the group front() refers to lives through the loop.
  const std::vector<HT::DotList> groups = envelope->transformDotList();
  for (const auto& dot : groups.front())
    if (dot->isSplineDot()) envelopePoint = {100 + dot->point().x, 100 + dot->point().y};

  // The upper-right corner of the plain layer is (200, 150). A mouse 3 units out in both
  // directions is still in the resize square; at 6 units it is in the rotate zone, which exists in
  // mode 2 but not in mode 4.
  struct Case {
    const char* what;
    HT::LayerList layers;
    int mode;
    bool pan;
    vl::Point point;
    int64_t cursor;
  } cases[] = {
      {"right centre handle", {layer}, 2, false, {200, 125}, 1},
      {"upper-right corner, resize square", {layer}, 2, false, {203, 153}, 4},
      {"upper-right corner, rotate zone", {layer}, 2, false, {206, 156}, 6},
      {"upper-right corner, no rotate zone in mode 4", {layer}, 4, false, {206, 156}, HT::kArrowCursor},
      {"inside the layer", {layer}, 2, false, {150, 125}, HT::kArrowCursor},
      {"turned a quarter: the right handle lies below", {turned}, 2, false, {150, 75}, 2},
      {"no handles in mode 1", {layer}, 1, false, {200, 125}, HT::kArrowCursor},
      {"pan mode: the open hand everywhere", {layer}, 2, true, {200, 125}, HT::kOpenHandCursor},
      {"along-a-line layer in a multiple selection", {layer, along}, 2, false, {350, 150}, HT::kArrowCursor},
      {"multiple selection corner", {layer, rectLayer({300, 100, 50, 50})}, 2, false, {350, 150}, 4},
      {"envelope point in mode 4", {envelope}, 4, false, envelopePoint, 13},
  };
  for (const Case& c : cases) {
    HT::Selection s = selectionOf(document, c.layers, c.mode);
    s.panHandMode = c.pan;
    EXPECT_EQ(HT::cursorRects(s).cursorAt(c.point), c.cursor) << c.what;
  }
  // Mode 1 yields no regions and no background, so the arrow expected above is the fallback of
  // cursorAt and not a region of its own.
  HT::Selection none = selectionOf(document, {layer}, 1);
  EXPECT_FALSE(HT::cursorRects(none).hasBackground);
  EXPECT_TRUE(HT::cursorRects(none).regions.empty());
}

TEST(VLViewHitTestingTest, CursorRegionsOutsideTheVisibleAreaAreLeftOut) {
  VL3Document document;
  auto layer = rectLayer({100, 100, 100, 50});
  HT::Selection s = HT::Selection::of(&document, {layer}, 2, 1, {0, 0, 150, 300});
  const HT::CursorRects rects = HT::cursorRects(s);
  // A region may reach past the visible edge at 150, as long as it begins before it. The
  // right-hand handles at x = 200 are left out and the left ones at 100 stay.
  for (const auto& region : rects.regions) EXPECT_LT(region.rect.minX(), 150);
  EXPECT_EQ(rects.cursorAt({200, 125}), HT::kArrowCursor);
  EXPECT_EQ(rects.cursorAt({100, 125}), 1);
}

TEST(VLViewHitTestingTest, CursorRegionsAreAlignedByTheCanvasAligner) {
  VL3Document document;
  auto layer = rectLayer({100.3, 100.6, 100, 50});
  HT::Selection s = HT::Selection::of(&document, {layer}, 2, 1, {0, 0, 540, 300});
  const HT::CursorRects plain = HT::cursorRects(s);
  // Rounds outwards, so an aligned region never loses area: a left edge at 100.3 goes to 100 and a
  // right edge at 100.3 to 101.
  s.alignRect = [](const vl::Rect& r) {
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return vl::Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
  };
  const HT::CursorRects aligned = HT::cursorRects(s);
  // Must hold before the loop, which reads both lists with one index. Alignment may move the edges
  // but not drop, add or reorder regions.
  ASSERT_EQ(aligned.regions.size(), plain.regions.size());
  for (size_t i = 0; i < aligned.regions.size(); ++i) {
    const vl::Rect& r = aligned.regions[i].rect;
    EXPECT_EQ(r.minX(), std::floor(r.minX()));
    EXPECT_EQ(r.maxY(), std::floor(r.maxY()));
    EXPECT_EQ(aligned.regions[i].cursor, plain.regions[i].cursor);
  }
}

}  // namespace
