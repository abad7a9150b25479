/*
 * Runs the steps of a mouse drag without a view or real mouse events: moving layers with snapping,
 * selecting with a rubber band, and dragging an envelope point. For a move or an envelope drag, a
 * VLViewPress first captures the selection and the mouse position; the begin, step or apply, and
 * end calls then work from that press. The document supplies snap targets and records the undo
 * action. Coordinates are document units with y pointing up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Canvas/CanvasLayers.h"
#include "Canvas/VLViewEnvelope.h"
#include "Canvas/VLViewTrackingSteps.h"
#include "Core3/VL3Document.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLDot.h"

namespace {

using HT = VLViewHitTesting;
using vltest::rectLayer;

// The page is 540 by 300, so its centre is (270, 150). The layer added here takes index 0 and
// offers x edges at 300 and 400. A press defaults to mode 2 at scale 1, and guides receives the
// guide lines found by offset.
struct Steps : testing::Test {
  void SetUp() override {
    document.setSize({540, 300}, 3);
    document.addLayer(rectLayer({300, 100, 100, 50}));  // not moved: a snap target
  }
  VLViewPress press(HT::LayerList layers, vl::Point at, int mode = 2) {
    return VLViewPress::take(HT::Selection::of(&document, std::move(layers), mode, 1, {0, 0, 540, 300}), at);
  }
  VL3Document document;
  VLViewGuides guides;
};

// In the second case the right edge at 150 moves by 147 to 297, is pulled 3 further to 300, and
// the offset becomes 150. Turned by 30, the centre (125, 125) moved by (147, 27) reaches (272,
// 152) and snaps to the page centre, giving (145, 25). Turned by 90, the 100 by 50 box spans x 125
// to 175, so its left edge lands on 302 and snaps back to 300.
TEST_F(Steps, MoveSnapsEdgesOrCentresByTheLayersAngle) {
  struct Case {
    const char* what;
    vl::Rect box;
    double angle;
    vl::Point delta;  // mouse movement from the press
    bool command;
    vl::Point expected;
    bool guideX, guideY;
  } cases[] = {
      {"far from every target", {100, 100, 50, 50}, 0, {20, 7}, false, {20, 7}, false, false},
      {"right edge to the other layer's left edge", {100, 100, 50, 50}, 0, {147, 7}, false, {150, 7}, true, false},
      {"Command never snaps", {100, 100, 50, 50}, 0, {147, 7}, true, {147, 7}, false, false},
      {"top edge to the page top", {100, 100, 50, 50}, 0, {20, 148}, false, {20, 150}, false, true},
      {"right edge to the other layer's right edge", {100, 100, 50, 50}, 0, {247, 7}, false, {250, 7}, true, false},
      {"turned 30: edges do not snap", {100, 100, 50, 50}, 30, {247, 7}, false, {247, 7}, false, false},
      {"turned 30: the centre snaps", {100, 100, 50, 50}, 30, {147, 27}, false, {145, 25}, true, true},
      {"turned 90: the turned box's left edge", {100, 100, 100, 50}, 90, {177, 7}, false, {175, 7}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto layer = rectLayer(c.box, c.angle);
    document.addLayer(layer);
    const VLViewPress p = press({layer}, {120, 120});
    const VLViewMove move = VLViewMove::begin(p, document);
    VLViewModifiers modifiers;
    modifiers.command = c.command;
    // The offset is only computed here and the layer stays where it is; moving it is the job of
    // VLViewMove::apply.
    const vl::Point d = move.offset(p, {120 + c.delta.x, 120 + c.delta.y}, modifiers, true, document.size(), guides);
    EXPECT_NEAR(d.x, c.expected.x, 1e-9);
    EXPECT_NEAR(d.y, c.expected.y, 1e-9);
    // A guide is a line of two points. The same guides object serves all cases, so offset must
    // also clear the line left by an earlier snap.
    EXPECT_EQ(guides.x.size() == 2, c.guideX);
    EXPECT_EQ(guides.y.size() == 2, c.guideY);
    // The layer is taken out again, or it would be a snap target for the next case.
    document.removeLayerAtIndex(document.indexOfLayer(layer.get()));
  }
}

TEST_F(Steps, TheSnapToleranceIsFiveScreenPointsAtEveryZoom) {
  struct Case {
    double scale;  // document units per screen point
    double gap;    // from the right edge to the other layer's left edge, document units
    bool snaps;
  } cases[] = {{1, 4, true}, {1, 6, false}, {0.5, 2, true}, {0.5, 3, false}, {2, 9, true}, {2, 11, false}};
  // Five screen points are 5 units at scale 1, 2.5 at 0.5 and 10 at 2, and each pair of gaps lies
  // on either side of that limit.
  for (const Case& c : cases) {
    auto layer = rectLayer({100, 100, 50, 50});
    document.addLayer(layer);
    const VLViewPress p =
        VLViewPress::take(HT::Selection::of(&document, {layer}, 2, c.scale, {0, 0, 540, 300}), {120, 120});
    const VLViewMove move = VLViewMove::begin(p, document);
    // The right edge needs 150 to reach the target; the mouse stops short by the gap, so an offset
    // of exactly 150 means it snapped.
    const vl::Point d = move.offset(p, {120 + 150 - c.gap, 127}, {}, true, document.size(), guides);
    EXPECT_EQ(d.x == 150, c.snaps) << "scale " << c.scale << ", gap " << c.gap;
    document.removeLayerAtIndex(document.indexOfLayer(layer.get()));
  }
}

TEST_F(Steps, AVerticalGuideSpansThePageAndTheMovedLayers) {
  // The top of this layer is at 350, above the page top at 300. Moving it up by 7 makes 357, which
  // the guide has to reach.
  auto layer = rectLayer({100, 250, 50, 100});
  document.addLayer(layer);
  const VLViewPress p = press({layer}, {120, 260});
  const VLViewMove move = VLViewMove::begin(p, document);
  (void)move.offset(p, {120 + 148, 260 + 7}, {}, true, document.size(), guides);
  ASSERT_EQ(guides.x.size(), 2u);
  EXPECT_EQ(guides.x[0].x, 300);
  EXPECT_EQ(guides.x[0].y, 0);
  EXPECT_EQ(guides.x[1].y, 357) << "to the top of the moved layer, above the page";
}

TEST_F(Steps, MoveAndUndoPutEveryUnlockedLayerBackInOneStep) {
  auto a = rectLayer({0, 0, 50, 50});
  auto b = rectLayer({100, 0, 50, 50});
  auto c = rectLayer({200, 0, 50, 50});
  for (auto& l : {a, b, c}) document.addLayer(l);
  const VLViewPress p = press({a, b, c}, {10, 10});
  // Locked after the press was taken, so the press still holds it as a layer to move; the lock has
  // to be honoured during the move as well.
  c->setLocked(true);
  const vl::Value before[] = {a->serialize(), b->serialize(), c->serialize()};
  vl::UndoManager& undo = document.undoManager();
  // Clears what the setup recorded, so that the count below is that of this move alone.
  undo.removeAllActions();
  undo.beginUndoGrouping();
  VLViewMove::apply(p, {30, 40});
  VLViewMove::end(p, document);
  undo.endUndoGrouping();
  EXPECT_EQ(a->originPoint().x, 30);
  EXPECT_EQ(b->originPoint().y, 40);
  EXPECT_EQ(c->originPoint().x, 200) << "a locked layer is never moved";
  EXPECT_EQ(undo.undoCount(), 1u);
  undo.undo();
  EXPECT_EQ(a->serialize(), before[0]);
  EXPECT_EQ(b->serialize(), before[1]);
  EXPECT_EQ(c->serialize(), before[2]);
}

TEST_F(Steps, RubberBandTakesLayersByOutlineOrTurnedBoxAndWholeGroups) {
  document.addLayer(vltest::ringLayer({100, 100, 100, 100}, 40));  // 1: an "O"
  auto locked = rectLayer({10, 10, 30, 30});                       // 2
  locked->setLocked(true);
  document.addLayer(locked);
  auto background = rectLayer({0, 0, 540, 300});                   // 3
  // The background covers the whole page and so meets every band, but its tag keeps it out of each
  // result.
  background->setTag(VL3LayerTagBackground);
  document.addLayer(background);
  auto first = rectLayer({450, 200, 20, 20});                      // 4 "A"
  first->setTitle("A");
  auto second = rectLayer({500, 250, 20, 20});                     // 5 "B"
  second->setTitle("B");
  document.addLayer(first);
  document.addLayer(second);
  document.addGroupSelection({"A", "B", "gone"});

  struct Case {
    const char* what;
    vl::Point begin, end;
    // Index of the layer whose box was hit at the press, or -1 for none. In the two cases with 1
    // the press is in the hole of the O, and its outline decides: a band inside the hole takes
    // nothing although it lies within the box.
    int64_t boxHit;
    VLIndexSet expected;
  } cases[] = {
      {"inside the hole of the O", {140, 140}, {160, 160}, 1, {}},
      {"across the ring of the O", {140, 140}, {185, 160}, 1, {1}},
      {"over two layers and a locked one", {5, 5}, {310, 110}, -1, {0, 1}},
      {"one member brings its group", {440, 190}, {455, 205}, -1, {4, 5}},
      {"a click without movement", {250, 50}, {250, 50}, -1, {}},
  };
  for (const Case& c : cases) {
    const vl::Rect band = VLViewRubberBand::band(c.begin, c.end);
    EXPECT_EQ(VLViewRubberBand::layersInBand(document, band, c.boxHit), c.expected) << c.what;
  }
  // A click still gives a band 0.1 wide, never an empty rectangle.
  EXPECT_EQ(VLViewRubberBand::band({10, 10}, {10, 10}).width(), 0.1);
}

TEST_F(Steps, EnvelopePointKeepsItsOffsetFromTheMouseAndUndoRestoresTheLayer) {
  auto layer = vltest::envelopeLayer({100, 100, 90, 60}, VLTransformSplineCurve);
  document.addLayer(layer);
  const vl::Value before = layer->serialize();
  // Pressed 2 right of and 1 above the second point of the bottom edge.
  const VLViewPress p = press({layer}, {132, 101}, 4);
  // The result is empty when no drag can start, as for the locked layer at the end, so it is
  // checked before it is dereferenced.
  std::optional<VLViewEnvelope::Drag> drag = VLViewEnvelope::begin(p);
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->dot->tag(), 1);
  EXPECT_EQ(drag->dot->orientation(), DT_SPLINEDOWN);

  vl::UndoManager& undo = document.undoManager();
  undo.removeAllActions();
  undo.beginUndoGrouping();
  VLViewEnvelope::step(p, *drag, {140, 91});
  // The press was at (2, 1) from the point, which stood at (130, 100). With the mouse at (132, 71)
  // the point belongs at (130, 70), whatever the earlier step did: steps must not add up.
  VLViewEnvelope::step(p, *drag, {132, 71});
  VLViewEnvelope::end(p, *drag, document);
  undo.endUndoGrouping();

  // The dot is looked up again by orientation and tag. Its position is relative to the layer's
  // origin, which moves as the box grows, so the origin is added before comparing.
  const std::shared_ptr<VLDot> moved = layer->dotWithOrientation(DT_SPLINEDOWN, 1);
  ASSERT_TRUE(moved);
  EXPECT_NEAR(layer->originPoint().x + moved->point().x, 130, 1e-6);
  EXPECT_NEAR(layer->originPoint().y + moved->point().y, 70, 1e-6);
  EXPECT_LT(layer->originPoint().y, 100) << "the box grew down to hold the envelope";
  EXPECT_EQ(undo.undoActionName(), "Move Warp Point");
  // One undo takes back both steps, including the changed origin and size, since the serialized
  // layers are compared whole.
  undo.undo();
  EXPECT_EQ(layer->serialize(), before);

  layer->setLocked(true);
  EXPECT_FALSE(VLViewEnvelope::begin(press({layer}, {132, 101}, 4)));
}

}  // namespace
