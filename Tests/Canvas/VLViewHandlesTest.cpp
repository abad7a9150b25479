/*
 * Exercises the resize and rotate gestures of the canvas handles by calling VLViewPress and
 * VLViewHandles directly, without a widget. A press is taken from the selection at the mouse-down
 * point, beginResize adds the chosen handle, and each later step gets that same press with the
 * current mouse point. The steps change the layers in place, while results are measured from the
 * state at the press. Steps also rewrite the snap guides, which the fixture carries from one step
 * to the next. The end calls run before the undo group closes, so that a whole gesture is one undo
 * step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Canvas/CanvasLayers.h"
#include "Canvas/VLViewHandles.h"
#include "Core3/VL3Document.h"
#include "Geometry/VLToolBox.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Foundation/UndoManager.h"
#include "VLDot.h"

namespace {

using HT = VLViewHitTesting;
using vltest::rectLayer;

// Used for document units and degrees alike; turned geometry goes through sines and cosines, so
// exact equality can't be asked for.
constexpr double kTolerance = 1e-6;

void expectRect(const vl::Rect& r, const vl::Rect& e, double tolerance = kTolerance) {
  EXPECT_NEAR(r.minX(), e.minX(), tolerance);
  EXPECT_NEAR(r.minY(), e.minY(), tolerance);
  EXPECT_NEAR(r.width(), e.width(), tolerance);
  EXPECT_NEAR(r.height(), e.height(), tolerance);
}

void expectPoint(vl::Point p, vl::Point e, double tolerance = kTolerance) {
  EXPECT_NEAR(p.x, e.x, tolerance);
  EXPECT_NEAR(p.y, e.y, tolerance);
}

// A layer point as it shows on the page.
vl::Point onPage(const VL3Layer& layer, vl::Point local) { return layer.layerAffineTransform().transformPoint(local); }

// The corner of the turned layer that lies furthest left on the page.
vl::Point leftmostCorner(const VL3Layer& layer) {
  // Starts from the local origin and replaces it only on a strictly smaller x, so on a tie the
  // corner tried first stays.
  const vl::Size s = layer.size();
  vl::Point best = onPage(layer, {0, 0});
  for (vl::Point c : {vl::Point{0, s.height}, vl::Point{s.width, 0}, vl::Point{s.width, s.height}}) {
    const vl::Point p = onPage(layer, c);
    if (p.x < best.x) best = p;
  }
  return best;
}

// Gives each test a fresh 540 x 300 page and its own guides. Layers go straight into the press and
// need not belong to the document; only the undo test adds them to it.
struct Handles : testing::Test {
  void SetUp() override { document.setSize({540, 300}, 3); }

  // Uses scale 1 with the whole page visible, so the mouse distances in the tests need no zoom
  // conversion. The layers are shared pointers, so a test sees each change through its own
  // pointer.
  VLViewPress press(HT::LayerList layers, vl::Point at, int mode = 2) {
    return VLViewPress::take(HT::Selection::of(&document, std::move(layers), mode, 1, {0, 0, 540, 300}), at);
  }
  // Replaces picking a handle with the mouse: the dot has an empty point, and its orientation
  // selects the edges that move. A test can therefore press at (0, 0) and still pull the right
  // edge.
  VLViewHandles::Resize resizeFrom(const VLViewPress& p, int64_t orientation) {
    return VLViewHandles::beginResize(p, VLDot::dot(orientation, {}, 0), document);
  }
  // Takes the current mouse point, not the distance since the last call. Repeated drags with the
  // same press and resize each start again from the pressed state.
  void drag(const VLViewPress& p, const VLViewHandles::Resize& r, vl::Point m, bool command = false,
            bool snapping = false) {
    VLViewModifiers modifiers;
    modifiers.command = command;
    VLViewHandles::resizeStep(p, r, m, modifiers, snapping, document.size(), guides);
  }

  VL3Document document;
  VLViewGuides guides;
};

// A plain corner drag uses the smaller of the two factors. From a 100 x 50 box, (300, 160) asks
// for 200 x 60, that is 2 and 1.2, and 1.2 gives 120 x 60. For the lower-left corner the same size
// is laid out from the fixed corner (200, 150), which puts the origin at (80, 90).
TEST_F(Handles, ResizeOneLayerByItsEdgesAndCorners) {
  struct Case {
    const char* what;
    // Orientation of the dot: 34 is the right edge, 33 the left, 20 the top, 6 the upper-right
    // corner and 9 the lower-left one.
    int64_t handle;
    vl::Point pressAt, mouse;
    bool command;
    vl::Rect expected;
    bool flipX;
  } cases[] = {
      {"right edge outwards", 34, {200, 125}, {250, 125}, false, {100, 100, 150, 50}, false},
      {"left edge inwards", 33, {100, 125}, {130, 125}, false, {130, 100, 70, 50}, false},
      {"top edge", 20, {150, 150}, {150, 170}, false, {100, 100, 100, 70}, false},
      {"left edge past the right edge mirrors", 33, {100, 125}, {260, 125}, false, {200, 100, 60, 50}, true},
      {"corner keeps the proportion", 6, {200, 150}, {300, 160}, false, {100, 100, 120, 60}, false},
      {"corner with Command does not", 6, {200, 150}, {300, 160}, true, {100, 100, 200, 60}, false},
      {"lower-left corner keeps the far corner", 9, {100, 100}, {50, 90}, false, {80, 90, 120, 60}, false},
      {"never below 0.2", 20, {150, 150}, {150, 100.05}, false, {100, 100, 100, 0.2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new layer for each case, because a drag changes the layer in place.
    auto layer = rectLayer({100, 100, 100, 50});
    const VLViewPress p = press({layer}, c.pressAt);
    drag(p, resizeFrom(p, c.handle), c.mouse, c.command);
    expectRect(layer->bounds(), c.expected);
    EXPECT_EQ(layer->isFlipX(), c.flipX);
  }
}

// The mirror is worked out from the press each time and not toggled. At x = 260 the left edge has
// passed the right edge at 200, so the layer is flipped; at x = 50 it is back on its own side and
// the width is 200 - 50 = 150.
TEST_F(Handles, DraggingBackAcrossTheEdgeUndoesTheMirrorWithinTheGesture) {
  auto layer = rectLayer({100, 100, 100, 50});
  const VLViewPress p = press({layer}, {100, 125});
  const auto r = resizeFrom(p, 33);
  drag(p, r, {260, 125});
  EXPECT_TRUE(layer->isFlipX());
  drag(p, r, {50, 125});
  EXPECT_FALSE(layer->isFlipX());
  expectRect(layer->bounds(), {50, 100, 150, 50});
}

TEST_F(Handles, ResizingATurnedLayerKeepsTheOppositeEdgeOnScreen) {
  auto layer = rectLayer({100, 100, 100, 50}, 30);
  const vl::Point c{150, 125};
  // Taken before the drag, which changes the layer. Widening a turned layer moves its centre, so
  // the origin has to be corrected for this point to stay where it is on the page.
  const vl::Point leftMiddle = onPage(*layer, {0, 25});
  // Press and mouse are both turned with the layer, so the mouse travels 50 units along the
  // layer's own x axis and the width goes from 100 to 150.
  const VLViewPress p = press({layer}, VLToolBox::rotatePoint({200, 125}, 30, c));
  drag(p, resizeFrom(p, 34), VLToolBox::rotatePoint({250, 125}, 30, c));
  EXPECT_NEAR(layer->size().width, 150, kTolerance);
  EXPECT_NEAR(layer->angle(), 30, kTolerance);
  // The height is still 50, so local (0, 25) remains the middle of the left edge.
  expectPoint(onPage(*layer, {0, 25}), leftMiddle);
}

TEST_F(Handles, ResizeSnapsTheMovedEdgeToThePageUnlessCommandIsHeld) {
  auto layer = rectLayer({400, 100, 100, 50});
  const VLViewPress p = press({layer}, {500, 125});
  const auto r = resizeFrom(p, 34);
  // The right edge would land on 537; the page edge at 540 is close enough to pull it, which makes
  // the width 540 - 400 = 140.
  drag(p, r, {537, 125}, false, true);
  EXPECT_NEAR(layer->size().width, 140, kTolerance);
  // A guide is a pair of end points, here a vertical line over the full page height.
  ASSERT_EQ(guides.x.size(), 2u);
  expectPoint(guides.x[0], {540, 0});
  expectPoint(guides.x[1], {540, 300});
  EXPECT_TRUE(guides.y.empty());
  // The same gesture continues with Command held. The step must drop the snap and also clear the
  // guides left by the step before.
  drag(p, r, {537, 125}, true, true);
  EXPECT_NEAR(layer->size().width, 137, kTolerance);
  EXPECT_TRUE(guides.x.empty());
}

// The snapped edge sets the factor for both directions. In the first case the mouse asks for 137 x
// 68.5, the right edge snaps from 537 to 540, and 140 / 100 = 1.4 makes the height 70. In the
// second the left edge goes from 2.5 to 0, so 104 / 100 gives a height of 52, and the fixed corner
// (104, 150) puts the bottom at 98.
TEST_F(Handles, ACornerSnapKeepsTheProportionAndTheOppositeCorner) {
  struct Case {
    const char* what;
    vl::Rect box;
    int64_t handle;
    vl::Point pressAt, mouse;
    vl::Rect expected;
  } cases[] = {
      {"upper-right corner to the page's right edge", {400, 100, 100, 50}, 6, {500, 150}, {537, 168.5},
       {400, 100, 140, 70}},
      {"lower-left corner to the page's left edge", {4, 100, 100, 50}, 9, {4, 100}, {2.5, 99.25}, {0, 98, 104, 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto layer = rectLayer(c.box);
    const VLViewPress p = press({layer}, c.pressAt);
    drag(p, resizeFrom(p, c.handle), c.mouse, false, true);
    expectRect(layer->bounds(), c.expected);
    EXPECT_EQ(guides.x.size(), 2u);
    // Only the x edge met a page line; the height follows from the proportion and gets no guide.
    EXPECT_TRUE(guides.y.empty());
  }
}

TEST_F(Handles, ResizingTwoLayersCarriesBothAndRefitsTheTurnedOne) {
  auto plain = rectLayer({0, 0, 100, 50});
  auto turned = rectLayer({200, 100, 80, 40}, 45);
  const VLViewPress p = press({plain, turned}, {0, 0});
  const vl::Rect B = p.B();
  const vl::Rect R = turned->boundsInDocCoordinats();
  // The extent gives two conditions for a rectangle with three unknowns: width, height and angle.
  // The height of the side corner supplies the third.
  const double leftCornerHeight = leftmostCorner(*turned).y;

  // Twice as wide by the right edge: the plain layer scales with the box,
  // the turned one is refitted into its mapped extent and stays a rectangle.
  drag(p, resizeFrom(p, 34), {p.pV.x + B.width(), p.pV.y + B.height() / 2});
  expectRect(plain->bounds(), {0, 0, 200, 50});
  const vl::Rect expected{B.minX() + (R.minX() - B.minX()) * 2, R.minY(), R.width() * 2, R.height()};
  expectRect(turned->boundsInDocCoordinats(), expected, 1e-6);
  EXPECT_NEAR(leftmostCorner(*turned).y, leftCornerHeight, 1e-6) << "the side corners keep their heights";

  // By a corner without Command both scale uniformly; the angle stays.
  auto plain2 = rectLayer({0, 0, 100, 50});
  auto turned2 = rectLayer({200, 100, 80, 40}, 45);
  const VLViewPress q = press({plain2, turned2}, {0, 0});
  const vl::Rect B2 = q.B();
  // Half the width and half the height both ask for factor 1.5, so 100 x 50 becomes 150 x 75 and
  // 80 x 40 becomes 120 x 60.
  drag(q, resizeFrom(q, 6), {q.pV.x + B2.width() / 2, q.pV.y + B2.height() / 2});
  expectRect(plain2->bounds(), {0, 0, 150, 75});
  EXPECT_NEAR(turned2->size().width, 120, 1e-6);
  EXPECT_NEAR(turned2->size().height, 60, 1e-6);
  EXPECT_NEAR(turned2->angle(), 45, 1e-6);
}

TEST_F(Handles, LockedLayersAreNeverResizedOrTurned) {
  auto free = rectLayer({0, 0, 100, 50});
  auto locked = rectLayer({200, 100, 50, 50});
  const VLViewPress p = press({free, locked}, {0, 0});
  // Locked after the press was taken, so the layer is still in the pressed selection and the
  // gesture itself has to leave it out.
  locked->setLocked(true);
  drag(p, resizeFrom(p, 34), {p.B().width(), 50});
  expectRect(locked->bounds(), {200, 100, 50, 50});
  // Starts empty: the first rotateStep sets the reference direction and the second one turns. From
  // right of the centre to below it is a quarter clockwise, with y pointing up.
  VLViewHandles::Rotate rotate;
  VLViewModifiers none;
  (void)VLViewHandles::rotateStep(p, rotate, {p.C.x + 100, p.C.y}, none, guides, nullptr);
  (void)VLViewHandles::rotateStep(p, rotate, {p.C.x, p.C.y - 100}, none, guides, nullptr);
  EXPECT_EQ(locked->angle(), 0);
  EXPECT_NEAR(free->angle(), 90, kTolerance);
}

// Expected angles start from the layer's 10 degrees: 10 + 90 = 100; 10 + 79.6 = 89.6, which locks
// to 90 unless Command is held; 10 + 20 = 30, whose nearest multiple of 45 is 45; and 10 - 20 =
// -10, which is stored as 350.
TEST_F(Handles, RotationFollowsTheMouseAboutTheCentreAndLocksToRightAngles) {
  struct Case {
    const char* what;
    double mouseTurn;  // clockwise degrees from the first step
    bool shift, command;
    double angle;
    bool cross;
  } cases[] = {
      {"a quarter clockwise", 90, false, false, 100, false},
      {"near a right angle locks to it", 79.6, false, false, 90, true},
      {"Command keeps the exact angle", 79.6, false, true, 89.6, false},
      {"Shift gives 45-degree steps", 20, true, false, 45, false},
      {"backwards past zero", -20, false, false, 350, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto layer = rectLayer({100, 100, 100, 50}, 10);
    const VLViewPress p = press({layer}, {0, 0});
    VLViewHandles::Rotate rotate;
    VLViewModifiers modifiers;
    modifiers.shift = c.shift;
    modifiers.command = c.command;
    const vl::Point start{p.C.x + 80, p.C.y + 40};
    (void)VLViewHandles::rotateStep(p, rotate, start, modifiers, guides, nullptr);
    (void)VLViewHandles::rotateStep(p, rotate, VLToolBox::rotatePoint(start, c.mouseTurn, p.C), modifiers, guides,
                                    nullptr);
    EXPECT_NEAR(layer->angle(), c.angle, 1e-9);
    // The guides are shared by all cases, so this also checks that a step without a lock removes
    // the cross drawn in an earlier case.
    EXPECT_EQ(guides.x.size() == 2 && guides.y.size() == 2, c.cross);
  }
}

TEST_F(Handles, RotatingSeveralLayersCarriesTheirCentresRoundTheSelectionCentre) {
  auto a = rectLayer({0, 0, 100, 50});
  auto b = rectLayer({200, 100, 50, 50}, 30);
  const VLViewPress p = press({a, b}, {0, 0});
  // Read before the steps move the layer. Each layer adds the 90 degrees to its own angle, 30 + 90
  // = 120, and its centre travels round the common one.
  const vl::Point centreB{b->bounds().midX(), b->bounds().midY()};
  VLViewHandles::Rotate rotate;
  VLViewModifiers none;
  (void)VLViewHandles::rotateStep(p, rotate, {p.C.x + 100, p.C.y}, none, guides, nullptr);
  (void)VLViewHandles::rotateStep(p, rotate, {p.C.x, p.C.y - 100}, none, guides, nullptr);
  EXPECT_NEAR(a->angle(), 90, kTolerance);
  EXPECT_NEAR(b->angle(), 120, kTolerance);
  expectPoint({b->bounds().midX(), b->bounds().midY()}, VLToolBox::rotatePoint(centreB, 90, p.C));
}

TEST_F(Handles, UndoAfterAResizeOrRotationRestoresTheLayersInOneStep) {
  vl::UndoManager& undo = document.undoManager();
  auto plain = rectLayer({0, 0, 100, 50});
  auto envelope = vltest::envelopeLayer({200, 100, 90, 60}, VLTransformSplineCurve);
  document.addLayer(plain);
  document.addLayer(envelope);
  const vl::Value before[] = {plain->serialize(), envelope->serialize()};
  // Drops the steps left by adding the layers, so that undoCount below counts the gesture alone.
  undo.removeAllActions();

  const VLViewPress p = press({plain, envelope}, {0, 0});
  const auto r = resizeFrom(p, 33);
  undo.beginUndoGrouping();
  drag(p, r, {p.B().maxX() + 40, 50});  // across the right edge: both mirror
  // Called while the group is open, so that what it records joins the same undo step as the drag.
  VLViewHandles::endResize(p, r, document);
  undo.endUndoGrouping();
  ASSERT_TRUE(plain->isFlipX());
  EXPECT_NE(envelope->serialize(), before[1]);
  EXPECT_EQ(undo.undoCount(), 1u);
  undo.undo();
  EXPECT_EQ(plain->serialize(), before[0]);
  EXPECT_EQ(envelope->serialize(), before[1]);

  // The press can be used again, because the undo has put both layers back to the state in which
  // it was taken.
  VLViewHandles::Rotate rotate;
  VLViewModifiers none;
  undo.beginUndoGrouping();
  (void)VLViewHandles::rotateStep(p, rotate, {p.C.x + 100, p.C.y}, none, guides, nullptr);
  (void)VLViewHandles::rotateStep(p, rotate, {p.C.x, p.C.y - 100}, none, guides, nullptr);
  VLViewHandles::endRotate(p, document);
  undo.endUndoGrouping();
  // Makes sure the rotation changed something; otherwise the comparison after the undo would pass
  // without proving anything.
  EXPECT_NE(plain->serialize(), before[0]);
  undo.undo();
  EXPECT_EQ(plain->serialize(), before[0]);
  EXPECT_EQ(envelope->serialize(), before[1]);
}

}  // namespace
