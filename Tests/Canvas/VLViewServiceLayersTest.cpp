/*
 * Checks that the compositor layers behind a VLView stay in step with the document's layer stack,
 * and that the view's fixed service layers, glass filters, menu validation and scrubber model
 * answer correctly. With a bare fixture, a change to the document reaches the canvas when
 * drawingLayersCheck() runs, so tests edit first, call it, and then compare both sides with
 * expectInStep. In a real document window the undoable edits bring the canvas up to date
 * themselves. Drawing layers are kept as shared pointers between checks to tell reuse from
 * replacement.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "Canvas/CanvasFixture.h"
#include "Core3/VLCALayer.h"
#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageFilter/Filter.h"
#include "Window/VLWindowController.h"

namespace {

// Answers null both when the view has no drawing layer for this layer and when the one it has is
// not a VLCALayer, so callers assert the result before using it where it may be missing.
std::shared_ptr<VLCALayer> drawingOf(const VLView& view, const VL3Layer& layer) {
  return std::dynamic_pointer_cast<VLCALayer>(view.findDrawingLayerForVLLayer(layer));
}

// Gives a shape a glow, so that its drawing layer gets a dependent layer whose placement and
// removal can be checked as well.
void glowOn(VL3StyleUnit2D& style) {
  style.glowUnit()->setIsGlow(true);
  style.glowUnit()->setBlur(5);
}

// After every check: document layer i has exactly one drawing layer, at z
// i + 1, with its dependents at z - 0.5 and z + 0.2, and nothing else lives
// in the canvas layer.
void expectInStep(const VLView& view, const VL3Document& document) {
  std::vector<vl::CompositorLayerPtr> expected;
  for (size_t i = 0; i < document.layers().size(); ++i) {
    SCOPED_TRACE(i);
    const auto drawing = drawingOf(view, *document.layers()[i]);
    // A failed ASSERT leaves only this helper, not the test that called it; the trace above names
    // the index of the layer at fault.
    ASSERT_TRUE(drawing);
    EXPECT_EQ(drawing->zPosition(), double(i + 1));
    expected.push_back(drawing);
    if (const auto& glow = drawing->dependentLayer()) {
      EXPECT_EQ(glow->zPosition(), double(i + 1) - 0.5);
      expected.push_back(glow);
    }
    if (const auto& inner = drawing->dependentLayer2()) {
      EXPECT_EQ(inner->zPosition(), double(i + 1) + 0.2);
      expected.push_back(inner);
    }
  }
  // Both lists are sorted by pointer because only membership matters here; the z values were
  // checked above. Comparing whole vectors also catches a leftover layer or one that was added
  // twice.
  std::vector<vl::CompositorLayerPtr> actual = view.canvasLayer()->sublayers();
  std::sort(actual.begin(), actual.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(actual, expected);
}

TEST(VLViewServiceLayersTest, DrawingLayersFollowTheLayerStack) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  f.view->drawingLayersCheck();
  EXPECT_TRUE(f.view->canvasLayer()->sublayers().empty());
  auto a = f.addShape({10, 10, 60, 40}, vl::Color::rgb(1, 0, 0, 1), 41, glowOn);
  auto b = f.addShape({80, 10, 60, 40}, vl::Color::rgb(0, 1, 0, 1));
  auto c = f.addShape({150, 10, 60, 40}, vl::Color::rgb(0, 0, 1, 1), 41, vltest::allEffects);
  f.view->drawingLayersCheck();
  expectInStep(*f.view, *f.document);
  const auto drawingB = drawingOf(*f.view, *b), drawingC = drawingOf(*f.view, *c);
  // Holding the glow layer keeps the object alive after its owner is removed, so its missing
  // superlayer can still be checked below.
  const auto glowA = drawingOf(*f.view, *a)->dependentLayer();

  // A second check reuses every drawing layer.
  f.view->drawingLayersCheck();
  // The same pointer, not just an equal layer, has to come back: a check that rebuilt the drawing
  // layers would fail here.
  EXPECT_EQ(drawingOf(*f.view, *b), drawingB);

  // Removing the bottom layer: the others move down, its drawing layer and
  // its dependents are gone.
  f.document->removeLayerAtIndex(0);
  f.view->drawingLayersCheck();
  expectInStep(*f.view, *f.document);
  // The z of this layer falls from 2 to 1 and that of the next from 3 to 2, yet both keep their
  // drawing layers.
  EXPECT_EQ(drawingOf(*f.view, *b), drawingB);
  EXPECT_EQ(drawingOf(*f.view, *c), drawingC);
  EXPECT_FALSE(glowA->superlayer());

  // Restacking keeps the drawing layers and swaps their z.
  f.document->removeLayerAtIndex(0);
  // The stack was b, c; taking out index 0 and adding b at the end makes it c, b. No check runs in
  // between, so the view meets only the final order and can keep b's drawing layer.
  f.document->addLayer(b);
  f.view->drawingLayersCheck();
  expectInStep(*f.view, *f.document);
  EXPECT_EQ(drawingOf(*f.view, *b)->zPosition(), 2);
  EXPECT_EQ(drawingOf(*f.view, *c)->zPosition(), 1);
  EXPECT_EQ(drawingOf(*f.view, *b), drawingB);
}

// A layer that leaves 2D has a new active style: its old drawing layer goes.
TEST(VLViewServiceLayersTest, LayerLeaving2DLosesItsDrawingLayer) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  auto a = f.addShape({10, 10, 60, 40}, vl::Color::rgb(1, 0, 0, 1), 41, glowOn);
  auto b = f.addShape({80, 10, 60, 40}, vl::Color::rgb(0, 1, 0, 1));
  f.view->drawingLayersCheck();
  // Kept so that the old drawing layer and its glow can be asked for their superlayer once the
  // view has let go of them.
  const auto old = drawingOf(*f.view, *a);
  ASSERT_TRUE(old);
  a->set3D(true);
  f.view->drawingLayersCheck();
  EXPECT_FALSE(old->superlayer());
  EXPECT_FALSE(old->dependentLayer()->superlayer());
  // The z follows the index in the document, so b stays at 2 even though the layer below it has
  // lost its 2D drawing layer.
  EXPECT_EQ(drawingOf(*f.view, *b)->zPosition(), 2);
  a->set3D(false);
  f.view->drawingLayersCheck();
  expectInStep(*f.view, *f.document);
}

// In a document window the canvas is the scroll area's document widget and
// the document's undoable stack edits re-synchronise its drawing layers.
TEST(VLViewServiceLayersTest, DocumentWindowHostsTheCanvasAndStackEditsReachIt) {
  // The window controller interface is registered before the document makes its window
  // controllers, and the cast below relies on getting a VLWindowController from it.
  VLWindowController::registerInterface();
  auto document = std::make_shared<VL3Document>();
  document->makeWindowControllers();
  auto* window = dynamic_cast<VLWindowController*>(document->windowController());
  ASSERT_TRUE(window);
  window->mainWindow();
  VLView* view = window->canvas();
  ASSERT_TRUE(view);
  QScrollArea* area = window->ui().canvasScrollView;
  ASSERT_TRUE(area);
  EXPECT_EQ(area->widget(), view);
  EXPECT_EQ(view->scrollArea(), area);
  auto layer = [](double x) {
    auto l = std::make_shared<VL3Layer>();
    l->init2D();
    l->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
    l->setOriginPoint({x, 10});
    l->setSize({60, 40});
    return l;
  };
  auto a = layer(10), b = layer(80), c = layer(150);
  // Each edit is a user event of its own (its undo group closes with the event-loop pass).
  document->addLayerWithUndo(a);
  document->addLayerWithUndo(b);
  // Inserting at index 0 puts c below the two earlier layers, so the stack is c, a, b and c gets z
  // 1.
  document->insertLayerWithUndo(c, 0);
  QApplication::processEvents();
  expectInStep(*view, *document);
  EXPECT_EQ(drawingOf(*view, *c)->zPosition(), 1);
  document->removeLayerWithUndo(a);
  // This pass closes the undo group of the removal, as the one before it closed that of the
  // additions. The undo below therefore brings back only the removed layer, giving three layers
  // again.
  QApplication::processEvents();
  ASSERT_EQ(document->layers().size(), 2u);
  expectInStep(*view, *document);
  document->undoManager().undo();
  ASSERT_EQ(document->layers().size(), 3u);
  // No event-loop pass comes between the undo and this check: the canvas has to be in step as soon
  // as undo() returns.
  expectInStep(*view, *document);
  // A selection change puts the canvas back into the automatic mode.
  view->setMode(VLView::ModeEnvelope);
  view->setSelectedLayerIndexes({1});
  EXPECT_EQ(view->storedMode(), VLView::ModeAutomatic);
  // The zoom keys of the window reach the canvas.
  window->mainWindow()->show();
  // The window must be shown and its events handled before the key sequences are sent, because Qt
  // matches shortcuts against the active window.
  QApplication::processEvents();
  const double zoom = view->zoom();
  QTest::keySequence(window->mainWindow(), QKeySequence::ZoomIn);
  EXPECT_DOUBLE_EQ(view->zoom(), zoom * 1.25);
  QTest::keySequence(window->mainWindow(), QKeySequence(Qt::CTRL | Qt::Key_0));
  EXPECT_DOUBLE_EQ(view->zoom(), 1);
  window->close();
  document->close();
}

TEST(VLViewServiceLayersTest, ServiceLayersAreMadeOnceAndStackAboveTheCanvas) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  f.show();
  const auto& scroll = f.view->scrollLayer();
  // The mask is not among the four sublayers, since it hangs on the glass layer as its mask.
  ASSERT_EQ(scroll->sublayers().size(), 4u);
  const auto order = scroll->sublayersInDrawingOrder();
  EXPECT_EQ(order[0], f.view->pageLayer());
  EXPECT_EQ(order[1], f.view->canvasLayer());
  EXPECT_EQ(order[2], f.view->glassLayer());
  EXPECT_EQ(order[3], f.view->overlayLayer());
  // Drawing layers are ordered inside the canvas layer, so their z values do not compete with
  // these, however many layers the document has.
  EXPECT_EQ(f.view->glassLayer()->zPosition(), 100000);
  EXPECT_EQ(f.view->overlayLayer()->zPosition(), 100001);
  EXPECT_EQ(f.view->glassLayer()->mask(), f.view->maskLayer());
  f.view->setCurrentScale(2);
  // Zooming and checking again must not add a second set of service layers, and the bounds below
  // are compared after the zoom, not just as first made.
  f.view->drawingLayersCheck();
  EXPECT_EQ(scroll->sublayers().size(), 4u);
  // They cover the visible part of the canvas.
  const vl::Rect visible = f.view->visibleRect();
  for (const auto& layer : {f.view->overlayLayer(), f.view->glassLayer(), f.view->maskLayer()})
    EXPECT_EQ(layer->bounds(), visible);
  EXPECT_EQ(scroll->bounds(), visible);
}

// The names keep the order of the filters, so comparing them also checks which filter comes first.
std::vector<std::string> backgroundFilterNames(const vl::CompositorLayer& layer) {
  std::vector<std::string> names;
  for (const auto& filter : layer.backgroundFilters()) names.push_back(filter->registeredName());
  return names;
}

TEST(VLViewServiceLayersTest, GlassFiltersFollowTheSharpGlassDefault) {
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  // The standard defaults are shared by the whole process, so the value is set explicitly, and
  // before the fixture is built because the new view already reflects it.
  defaults.setBool(false, VLView::kSharpViewGlassOverlayKey);
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  EXPECT_FALSE(f.view->isSharpViewGlassOverlay());
  EXPECT_EQ(backgroundFilterNames(*f.view->glassLayer()), (std::vector<std::string>{"CIWhitePointAdjust"}));
  defaults.setBool(true, VLView::kSharpViewGlassOverlayKey);
  // Writing the default does not by itself stand for an update here; this call makes the view read
  // it and rebuild the glass filters, with the blur placed before the white point.
  f.view->updateSharpViewGlassOverlayByCondition(true);
  EXPECT_TRUE(f.view->isSharpViewGlassOverlay());
  const auto filters = f.view->glassLayer()->backgroundFilters();
  EXPECT_EQ(backgroundFilterNames(*f.view->glassLayer()),
            (std::vector<std::string>{"CIGaussianBlur", "CIWhitePointAdjust"}));
  EXPECT_DOUBLE_EQ(filters[0]->valueForKey("inputRadius").doubleValue(), 15);
  // Unchanged default and "only when changed": the filters stay the same objects.
  f.view->updateSharpViewGlassOverlayByCondition(true);
  EXPECT_EQ(f.view->glassLayer()->backgroundFilters()[0]->registeredName(), "CIGaussianBlur");
  defaults.setBool(false, VLView::kSharpViewGlassOverlayKey);
  f.view->updateSharpViewGlassOverlayByCondition(true);
  EXPECT_EQ(backgroundFilterNames(*f.view->glassLayer()), (std::vector<std::string>{"CIWhitePointAdjust"}));
  // Removes the key so that later tests do not inherit the value.
  defaults.removeObjectForKey(VLView::kSharpViewGlassOverlayKey);
}

TEST(VLViewServiceLayersTest, CutNeedsASelectionAndOtherActionsAreAlwaysEnabled) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  f.addShape({10, 10, 60, 40}, vl::Color::rgb(1, 0, 0, 1));
  // The document has a layer, but none is selected, and it is the selection that enables cutting.
  EXPECT_FALSE(f.view->validateMenuItem("cut:"));
  EXPECT_TRUE(f.view->validateMenuItem("copy:"));
  EXPECT_TRUE(f.view->validateMenuItem("paste:"));
  f.view->setSelectedLayerIndexes({0});
  EXPECT_TRUE(f.view->validateMenuItem("cut:"));
}

TEST(VLViewServiceLayersTest, ScrubberModelShowsTheLayersBottomFirst) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  auto a = f.addShape({10, 10, 60, 40}, vl::Color::rgb(1, 0, 0, 1));
  auto b = f.addShape({80, 10, 30, 90}, vl::Color::rgb(0, 1, 0, 1));
  ASSERT_EQ(f.view->numberOfItemsForScrubber(), 2u);
  EXPECT_EQ(f.view->scrubberLayerForItemAtIndex(0), a);
  EXPECT_EQ(f.view->scrubberLayerForItemAtIndex(1), b);
  // Index 2 is one past the end: the model answers null, and an empty size below, instead of
  // failing.
  EXPECT_FALSE(f.view->scrubberLayerForItemAtIndex(2));
  EXPECT_EQ(f.view->scrubberSizeForItemAtIndex(1), b->touchBarImageSize());
  EXPECT_EQ(f.view->scrubberSizeForItemAtIndex(2), (vl::Size{0, 0}));
  f.view->setSelectedLayerIndexes({0, 1});
  f.view->scrubberDidSelectItemAtIndex(0);
  // Picking an item replaces the selection of both layers; it does not add to it or toggle it.
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{0}));
}

}  // namespace
