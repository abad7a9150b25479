/*
 * Drives a VLView through a canvas fixture and checks what it answers about its mode, its border
 * and effect switches, and its selection with bounds, angle and drawing transform. Layers are
 * added to the document first and then selected by their index in the stack, so index 0 is the
 * first shape added. The view combines its own stored values with outside state, namely the
 * borders preference, the window hooks and the lock flags of layers, so an answer can change
 * without a call to the view.
 */
#include <gtest/gtest.h>

#include "Canvas/CanvasFixture.h"
#include "VLPreferencesController.h"

namespace {

// The value in stored goes in through setMode, and answered is what mode() gives back. Only stored
// 0 depends on borders, giving 2 with them and 1 without; 1 to 4 come back unchanged.
struct ModeCase {
  int32_t stored;
  bool borders;
  int32_t answered;
};

TEST(VLViewSelectionTest, ModeTable) {
  const ModeCase cases[] = {{0, true, 2}, {0, false, 1}, {1, true, 1}, {1, false, 1}, {2, true, 2},
                            {2, false, 2}, {3, true, 3}, {3, false, 3}, {4, true, 4}, {4, false, 4}};
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << " borders " << c.borders);
    f.view->setShowBorders(c.borders);
    f.view->setMode(c.stored);
    EXPECT_EQ(f.view->storedMode(), c.stored);
    EXPECT_EQ(f.view->mode(), c.answered);
  }
  // Mode 0 follows the borders switch at once.
  f.view->setMode(0);
  f.view->setShowBorders(true);
  EXPECT_EQ(f.view->mode(), 2);
  f.view->setShowBorders(false);
  EXPECT_EQ(f.view->mode(), 1);
  // The switch is written through to VLPreferencesController, which outlives this fixture, so it
  // is left on for the tests that follow.
  f.view->setShowBorders(true);
}

TEST(VLViewSelectionTest, BordersAndEffectsSwitches) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  f.view->setShowBorders(false);
  EXPECT_FALSE(VLPreferencesController::showBorders());
  EXPECT_FALSE(f.view->isShowBorders());
  bool transformActive = true;
  VLView::WindowHooks hooks;
  // The lambda holds the local by reference, so changing transformActive further down takes effect
  // without setting the hooks again.
  hooks.isTransformActive = [&] { return transformActive; };
  f.view->setWindowHooks(hooks);
  // An active transform shows the borders whatever the switch says.
  EXPECT_TRUE(f.view->isShowBorders());
  f.view->setShowEffects(false);
  EXPECT_FALSE(f.view->showEffects());
  transformActive = false;
  // Effects that are switched off stay off only while a transform is active: the answer is true
  // again here without a call to setShowEffects(true).
  EXPECT_TRUE(f.view->showEffects());
  EXPECT_FALSE(f.view->isShowBorders());
  f.view->setShowBorders(true);
  EXPECT_TRUE(VLPreferencesController::showBorders());
}

// The facade reads the window's selection controller.
TEST(VLViewSelectionTest, SelectionFacade) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  EXPECT_EQ(f.view->currentLayerIndex(), -1);
  EXPECT_TRUE(f.view->selectedLayers().empty());
  EXPECT_FALSE(f.view->currentLayer());
  auto a = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  auto b = f.addShape({100, 80, 60, 30}, vl::Color::rgb(0, 1, 0, 1));
  auto c = f.addShape({200, 150, 30, 30}, vl::Color::rgb(0, 0, 1, 1));
  int deactivations = 0;
  VLView::WindowHooks hooks;
  hooks.deactivateColor = [&] {
    // Called before the selection changes.
    EXPECT_NE(f.view->selectedLayersCount(), 2u);
    ++deactivations;
  };
  f.view->setWindowHooks(hooks);
  f.view->setCurrentLayerIndex(1);
  // Going from an empty selection to one layer leaves the hook uncalled; replacing that layer by
  // two others calls it once.
  EXPECT_EQ(deactivations, 0);
  EXPECT_EQ(f.view->currentLayer(), b);
  f.view->setSelectedLayerIndexes({2, 0});
  EXPECT_EQ(deactivations, 1);
  // The indexes were given as {2, 0}, but the layers come back in stack order, and the lowest
  // selected index is the current one.
  EXPECT_EQ(f.view->selectedLayers(), (VLView::LayerList{a, c}));
  EXPECT_EQ(f.view->currentLayer(), a);
  EXPECT_EQ(f.view->selectedLayersCount(), 2u);
  // Locked after selection: the current index skips to the lowest unlocked layer.
  a->setLocked(true);
  EXPECT_EQ(f.view->currentLayerIndex(), 2);
  EXPECT_EQ(f.view->selectedUnlockedLayers(), (VLView::LayerList{c}));
  c->setLocked(true);
  // With both selected layers locked there is no unlocked one to skip to, so the lowest selected
  // index is answered, not the -1 of an empty selection.
  EXPECT_EQ(f.view->currentLayerIndex(), 0);
  EXPECT_TRUE(f.view->selectedUnlockedLayers().empty());
  a->setLocked(false);
  c->setLocked(false);
  f.view->setSelectedLayerIndexes({});
  EXPECT_EQ(f.view->currentLayerIndex(), -1);
  EXPECT_EQ(f.view->selectedLayersBounds(), vl::Rect());
}

TEST(VLViewSelectionTest, BoundsAndAnglesOfTheSelection) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  auto a = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  auto b = f.addShape({100, 80, 60, 30}, vl::Color::rgb(0, 1, 0, 1));
  a->setAngle(90);
  f.view->setSelectedLayerIndexes({0});
  // One layer: its own unrotated box.
  EXPECT_EQ(f.view->selectedLayersBounds(), vl::Rect(10, 20, 50, 40));
  EXPECT_DOUBLE_EQ(f.view->selectedLayersAngle(), 90);
  EXPECT_FALSE(f.view->hasSelectedLayersZeroAngle());
  // Two layers: the union of their outlines on the page; a 90-degree turn
  // makes the first 40 wide and 50 high about its centre (35, 40).
  f.view->setSelectedLayerIndexes({0, 1});
  // The turned first layer spans 15 to 55 across and 15 to 65 up, the second 100 to 160 and 80 to
  // 110, so the union runs from (15, 15) to (160, 110).
  const vl::Rect united = f.view->selectedLayersBounds();
  EXPECT_NEAR(united.minX(), 15, 1e-6);
  EXPECT_NEAR(united.minY(), 15, 1e-6);
  EXPECT_NEAR(united.maxX(), 160, 1e-6);
  EXPECT_NEAR(united.maxY(), 110, 1e-6);
  // A selection of several layers answers 0 although the first one is still turned by 90.
  EXPECT_DOUBLE_EQ(f.view->selectedLayersAngle(), 0);
  a->setAngle(0);
  EXPECT_TRUE(f.view->hasSelectedLayersZeroAngle());
}

TEST(VLViewSelectionTest, SelectingAGroupMemberSelectsItsResolvableMembers) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  for (int i = 0; i < 4; ++i) f.addShape({10.0 * i, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  // A group refers to its members by name; the name that matches no layer is passed over and does
  // not spoil the selection of the others.
  f.document->addGroupSelection({"L1", "L3", "gone"});
  f.view->selectLayerAtIndex(3);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{1, 3}));
  f.view->selectLayerAtIndex(0);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{0}));
  f.view->selectLayerAtIndex(-1);
  EXPECT_TRUE(f.view->selectedLayerIndexes().empty());
}

// The drawing space of one selected layer turns clockwise on screen by the
// whole-degree angle, flipped or not.
TEST(VLViewSelectionTest, SelectionDrawingSpace) {
  struct Case {
    double angle;
    bool flipX, flipY;
  } cases[] = {{30, false, false}, {30, true, false}, {30, false, true}, {29.6, false, false}, {0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << " " << c.flipX << c.flipY);
    vltest::CanvasFixture f({400, 300}, QSize(500, 400));
    auto a = f.addShape({100, 50, 80, 40}, vl::Color::rgb(1, 0, 0, 1));
    a->setAngle(c.angle);
    a->setFlipX(c.flipX);
    a->setFlipY(c.flipY);
    f.view->setSelectedLayerIndexes({0});
    const vl::AffineTransform t = f.view->selectionTransform();
    // The centre stays; a point right of the centre turns clockwise (down on the page).
    const vl::Point center = t.transformPoint({40, 20});
    EXPECT_NEAR(center.x, 140, 1e-9);
    EXPECT_NEAR(center.y, 70, 1e-9);
    // The angle is rounded to whole degrees first, so 29.6 must give the same transform as 30.
    const double rad = std::round(c.angle) * M_PI / 180;
    // In a flipped layer local x runs the other way, so local 30 lands 10 right of the centre,
    // where 50 lands unflipped. At 30 degrees that is about (148.66, 65): y falls because the
    // page's y axis points up.
    const vl::Point right = t.transformPoint({c.flipX ? 30.0 : 50.0, c.flipY ? 40.0 - 20 : 20.0});
    EXPECT_NEAR(right.x, 140 + 10 * std::cos(rad), 1e-9);
    EXPECT_NEAR(right.y, 70 - 10 * std::sin(rad), 1e-9);
  }
  // Several layers: a translation to the union's origin.
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  f.addShape({100, 50, 80, 40}, vl::Color::rgb(1, 0, 0, 1));
  f.addShape({20, 70, 10, 10}, vl::Color::rgb(1, 0, 0, 1));
  f.view->setSelectedLayerIndexes({0, 1});
  // The lowest x, 20, comes from the second layer and the lowest y, 50, from the first.
  EXPECT_EQ(f.view->selectionTransform(), vl::AffineTransform::translation(20, 50));
}

}  // namespace
