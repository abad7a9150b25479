// The canvas's mouse gestures driven with QTest events on the real widget.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <cmath>
#include <vector>

#include "Canvas/CanvasFixture.h"
#include "Canvas/CanvasLayers.h"
#include "Canvas/VLViewContextMenu.h"
#include "Canvas/VLViewTracking.h"
#include "Core3/VL3TextDataSource.h"
#include "Geometry/VLToolBox.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Color.h"
#include "Support/GoldenImage.h"
#include "VLDot.h"

namespace {

using vltest::rectLayer;

// A shown canvas over a 540 x 300 page, snapping off unless a test turns it on.
struct Canvas {
  Canvas() : f({540, 300}, QSize(700, 500)) {
    vl::UserDefaults::standardUserDefaults().setBool(false, VLViewTracking::snapLayersDefault);
    f.show();
  }
  ~Canvas() { vl::UserDefaults::standardUserDefaults().removeObjectForKey(VLViewTracking::snapLayersDefault); }

  std::shared_ptr<VL3Layer> add(std::shared_ptr<VL3Layer> layer) {
    f.document->addLayer(layer);
    return layer;
  }
  VLView& view() { return *f.view; }
  vl::UndoManager& undo() { return f.document->undoManager(); }

  // The widget pixel of a document point, and the document point that pixel stands for.
  QPoint at(vl::Point p) { return view().convertPointToView(p).toPoint(); }
  vl::Point snapped(vl::Point p) { return view().convertPointFromView(QPointF(at(p))); }

  void press(vl::Point p, Qt::KeyboardModifiers m = {}) { QTest::mousePress(f.view, Qt::LeftButton, m, at(p)); }
  void move(vl::Point p) { QTest::mouseMove(f.view, at(p)); }
  // A move with modifier keys held (QTest's moves carry none).
  void moveWith(vl::Point p, Qt::KeyboardModifiers m) {
    const QPoint local = at(p);
    QMouseEvent event(QEvent::MouseMove, QPointF(local), QPointF(f.view->mapToGlobal(local)), Qt::NoButton,
                      Qt::LeftButton, m);
    QApplication::sendEvent(f.view, &event);
  }
  void release(vl::Point p, Qt::KeyboardModifiers m = {}) { QTest::mouseRelease(f.view, Qt::LeftButton, m, at(p)); }
  void click(vl::Point p, Qt::KeyboardModifiers m = {}) {
    press(p, m);
    release(p, m);
  }
  void drag(vl::Point from, std::vector<vl::Point> path, Qt::KeyboardModifiers m = {}) {
    press(from, m);
    for (vl::Point p : path) move(p);
    release(path.back(), m);
  }
  VLIndexSet selection() { return view().selectedLayerIndexes(); }
  // Warping a layer's outline (to draw or hit-test it) gives its warp an
  // empty envelope, which is stored; dictionaries are compared from then on.
  vl::Value drawnDictionary(const std::shared_ptr<VL3Layer>& layer) {
    QApplication::processEvents();
    view().renderNow();
    (void)VLViewHitTesting::outlineOfLayer(*layer);
    return layer->serialize();
  }

  vltest::CanvasFixture f;
};

struct Tracking : Canvas, testing::Test {};

TEST_F(Tracking, ClickShiftClickAndAClickOnEmptyCanvasSelect) {
  add(rectLayer({50, 50, 100, 50}));    // 0
  add(rectLayer({200, 50, 100, 50}));   // 1
  add(rectLayer({350, 50, 100, 50}));   // 2
  click({100, 75});
  EXPECT_EQ(selection(), (VLIndexSet{0}));
  click({250, 75}, Qt::ShiftModifier);
  EXPECT_EQ(selection(), (VLIndexSet{0, 1}));
  click({400, 75}, Qt::ControlModifier);
  EXPECT_EQ(selection(), (VLIndexSet{0, 1, 2}));
  // A plain click on a member keeps the multiple selection.
  click({250, 75});
  EXPECT_EQ(selection(), (VLIndexSet{0, 1, 2}));
  // Shift on a member takes it out.
  click({250, 75}, Qt::ShiftModifier);
  EXPECT_EQ(selection(), (VLIndexSet{0, 2}));
  // A plain click on another layer selects only it.
  click({250, 75});
  EXPECT_EQ(selection(), (VLIndexSet{1}));
  // Shift on the only selected layer keeps it.
  click({250, 75}, Qt::ShiftModifier);
  EXPECT_EQ(selection(), (VLIndexSet{1}));
  click({270, 250});
  EXPECT_TRUE(selection().empty());
  EXPECT_FALSE(view().isMouseDragging());
  EXPECT_EQ(undo().undoCount(), 0u) << "selecting is no edit";
}

TEST_F(Tracking, RubberBandSelectsWhatItMeetsAndWholeGroups) {
  add(rectLayer({50, 50, 40, 40}))->setTitle("A");       // 0
  add(rectLayer({400, 200, 40, 40}))->setTitle("B");     // 1
  add(rectLayer({200, 50, 40, 40}))->setTitle("C");      // 2
  auto locked = add(rectLayer({260, 50, 40, 40}));       // 3
  locked->setLocked(true);
  f.document->addGroupSelection({"A", "B"});
  drag({20, 20}, {{60, 40}, {120, 70}});
  EXPECT_EQ(selection(), (VLIndexSet{0, 1})) << "A brings B";
  drag({180, 20}, {{250, 60}, {320, 110}});
  EXPECT_EQ(selection(), (VLIndexSet{2})) << "the locked layer stays out";
  EXPECT_EQ(undo().undoCount(), 0u);
}

TEST_F(Tracking, MovingSnapsToAnotherLayerShowsTheGuideAndIsOneUndoStep) {
  vl::UserDefaults::standardUserDefaults().setBool(true, VLViewTracking::snapLayersDefault);
  add(rectLayer({300, 100, 100, 50}));
  auto moving = add(rectLayer({100, 100, 50, 50}));
  const vl::Value before = drawnDictionary(moving);
  const vl::Point from = snapped({120, 120});
  press(from);
  move({160, 130});
  move({266, 128});  // right edge 3 short of the other layer's left edge
  ASSERT_EQ(view().snapGuidelinesXAxisArray().size(), 2u);
  EXPECT_EQ(view().snapGuidelinesXAxisArray()[0].x, 300);
  EXPECT_TRUE(view().isMouseDragging());
  EXPECT_EQ(view().dragInfo().type, VLViewDragInfo::typeDragLayer);
  release({266, 128});
  EXPECT_NEAR(moving->originPoint().x, 250, 1e-9);
  EXPECT_NEAR(moving->originPoint().y, 100 + snapped({266, 128}).y - from.y, 1e-9);
  EXPECT_TRUE(view().snapGuidelinesXAxisArray().empty());
  EXPECT_TRUE(view().dragInfo().isEmpty());
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_EQ(moving->serialize(), before);
}

TEST_F(Tracking, AtZoomTwoMovesFollowTheMouseInDocumentUnitsAndSnapWithinFiveScreenPoints) {
  vl::UserDefaults::standardUserDefaults().setBool(true, VLViewTracking::snapLayersDefault);
  view().setCurrentScale(2);
  add(rectLayer({400, 100, 100, 50}));
  auto moving = add(rectLayer({100, 100, 50, 50}));
  // 3 document units (6 screen points) short of the other layer: no snap.
  const vl::Point from = snapped({120, 120}), near = snapped({367, 128});
  drag(from, {{150, 125}, near});
  EXPECT_NEAR(near.x - from.x, 247, 0.5) << "widget pixels are half a unit here";
  EXPECT_NEAR(moving->originPoint().x, 100 + near.x - from.x, 1e-9);
  // Then 2 units (4 screen points) short: it snaps.
  const double rightEdge = moving->originPoint().x + 50;
  const vl::Point start = snapped({370, 120});
  const vl::Point closer = snapped({370 + (398 - rightEdge), 128});
  drag(start, {{370, 125}, closer});
  EXPECT_NEAR(moving->originPoint().x + 50, 400, 1e-9);
}

TEST_F(Tracking, ALockedLayerIsNeverMovedByAGesture) {
  auto free = add(rectLayer({100, 100, 50, 50}));
  auto locked = add(rectLayer({200, 100, 50, 50}));
  click({120, 120});
  click({220, 120}, Qt::ShiftModifier);
  ASSERT_EQ(selection(), (VLIndexSet{0, 1}));
  locked->setLocked(true);  // locked while selected
  drag({120, 120}, {{140, 120}, {160, 120}});
  EXPECT_GT(free->originPoint().x, 100);
  EXPECT_EQ(locked->originPoint().x, 200);
  EXPECT_EQ(locked->originPoint().y, 100);
  // Pressed directly, a locked layer is passed over: the press starts a band.
  click({270, 250});
  drag({220, 120}, {{230, 125}, {235, 130}});
  EXPECT_EQ(locked->originPoint().x, 200);
  EXPECT_FALSE(selection().count(1));
}

// Resizes a 100 x 50 layer from its upper-right corner by (100, 10); Ctrl
// pressed during the drag switches the proportion off.
void resizeFromCorner(bool ctrl) {
  SCOPED_TRACE(ctrl ? "with Ctrl" : "plain");
  Canvas t;
  auto layer = t.add(rectLayer({100, 100, 100, 50}));
  t.click({150, 125});
  ASSERT_EQ(t.selection(), (VLIndexSet{0}));
  const vl::Value before = t.drawnDictionary(layer);
  const vl::Point from = t.snapped({200, 150}), to = t.snapped({300, 160});
  t.press(from);
  EXPECT_EQ(t.view().dragInfo().type, VLViewDragInfo::typeResize);
  t.move({250, 155});
  t.move(to);
  if (ctrl) t.moveWith(to, Qt::ControlModifier);
  t.release(to, ctrl ? Qt::ControlModifier : Qt::NoModifier);
  const double w = 100 + (to.x - from.x), h = 50 + (to.y - from.y);
  const double s = std::min(w / 100, h / 50);
  EXPECT_NEAR(layer->originPoint().x, 100, 1e-9);
  EXPECT_NEAR(layer->originPoint().y, 100, 1e-9);
  EXPECT_NEAR(layer->size().width, ctrl ? w : 100 * s, 1e-9);
  EXPECT_NEAR(layer->size().height, ctrl ? h : 50 * s, 1e-9);
  EXPECT_EQ(t.undo().undoCount(), 1u);
  EXPECT_EQ(t.undo().undoActionName(), "Resize");
  t.undo().undo();
  EXPECT_EQ(layer->serialize(), before);
}

TEST(TrackingResize, FromACornerKeepsTheProportionUnlessCtrlIsHeld) {
  resizeFromCorner(false);
  resizeFromCorner(true);
}

TEST_F(Tracking, RotatingInACornersZoneTurnsTheLayerAboutItsCentre) {
  auto layer = add(rectLayer({200, 100, 100, 50}));
  click({250, 125});
  const vl::Value before = drawnDictionary(layer);
  const vl::Point centre{250, 125};
  const vl::Point zone{306, 156};  // outside the corner's resize square, inside its rotate zone
  EXPECT_GE(static_cast<VLViewTracking*>(view().mouseHandler())->cursorKindAt(snapped(zone)), 5);
  press(zone);
  EXPECT_EQ(view().dragInfo().type, VLViewDragInfo::typeDragRotate);
  move(zone);
  move(VLToolBox::rotatePoint(zone, 30, centre));
  move(VLToolBox::rotatePoint(zone, 60, centre));
  release(VLToolBox::rotatePoint(zone, 60, centre));
  EXPECT_NEAR(layer->angle(), 60, 1.0);
  EXPECT_NEAR(layer->bounds().midX(), 250, 1e-9) << "turned about its own centre";
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_EQ(layer->serialize(), before);
}

TEST_F(Tracking, DraggingAnEnvelopePointMovesItAndIsOneUndoStep) {
  auto layer = add(vltest::envelopeLayer({100, 100, 90, 60}, VLTransformSplineCurve));
  click({145, 130});
  view().setMode(VLView::ModeEnvelope);
  const vl::Value before = drawnDictionary(layer);
  const vl::Point point{130, 100};  // the second point of the bottom edge
  EXPECT_EQ(static_cast<VLViewTracking*>(view().mouseHandler())->cursorKindAt(snapped(point)), 13);
  const vl::Point from = snapped(point), to = snapped({130, 70});
  press(from);
  EXPECT_EQ(view().dragInfo().type, VLViewDragInfo::typeDragSpline);
  move({130, 90});
  move(to);
  release(to);
  const std::shared_ptr<VLDot> moved = layer->dotWithOrientation(DT_SPLINEDOWN, 1);
  ASSERT_TRUE(moved);
  EXPECT_NEAR(layer->originPoint().x + moved->point().x, 130 + (to.x - from.x), 1e-6);
  EXPECT_NEAR(layer->originPoint().y + moved->point().y, 100 + (to.y - from.y), 1e-6);
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_EQ(layer->serialize(), before);
}

TEST_F(Tracking, APressInsideAMultipleSelectionButOnNoLayerDragsThemAll) {
  auto a = add(rectLayer({50, 50, 50, 50}));
  auto b = add(rectLayer({200, 150, 50, 50}));
  click({75, 75});
  click({225, 175}, Qt::ShiftModifier);
  const vl::Point from = snapped({150, 120}), to = snapped({170, 110});
  drag(from, {{160, 115}, to});
  EXPECT_NEAR(a->originPoint().x, 50 + to.x - from.x, 1e-9);
  EXPECT_NEAR(b->originPoint().y, 150 + to.y - from.y, 1e-9);
  EXPECT_EQ(selection(), (VLIndexSet{0, 1}));
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_EQ(a->originPoint().x, 50);
  EXPECT_EQ(b->originPoint().y, 150);
}

TEST_F(Tracking, BackgroundLayerIsSelectedAtTheReleaseOfAPlainClickAndNeverDragged) {
  auto background = add(rectLayer({0, 0, 540, 300}));
  background->setTag(VL3LayerTagBackground);
  add(rectLayer({300, 100, 50, 50}));
  click({320, 120});
  ASSERT_EQ(selection(), (VLIndexSet{1}));
  press({100, 100});
  EXPECT_EQ(selection(), (VLIndexSet{1})) << "not at the press";
  release({100, 100});
  EXPECT_EQ(selection(), (VLIndexSet{0}));
  // Now current, the background layer is an ordinary hit... but another
  // layer's selection makes a drag from it a rubber band.
  click({320, 120});
  drag({100, 100}, {{200, 150}, {310, 110}});
  EXPECT_EQ(background->originPoint().x, 0);
  EXPECT_EQ(selection(), (VLIndexSet{1})) << "the band took the layer it met, not the background";
}

TEST_F(Tracking, ARightOrMetaPressSelectsForTheContextMenuAndMovesNothing) {
  auto a = add(rectLayer({50, 50, 50, 50}));
  auto b = add(rectLayer({200, 50, 50, 50}));
  click({75, 75});
  click({225, 75}, Qt::ShiftModifier);
  QTest::mouseClick(f.view, Qt::RightButton, {}, at({75, 75}));
  EXPECT_EQ(selection(), (VLIndexSet{0, 1})) << "a press on a selected layer keeps the selection";
  QTest::mouseClick(f.view, Qt::RightButton, {}, at({400, 250}));
  EXPECT_TRUE(selection().empty());
  // Meta-click selects the layer under it and opens the context menu; the
  // move that follows goes to the menu, not to the layer.
  QMenu* menu = VLViewContextMenu::popUpMenu();
  press({225, 75}, Qt::MetaModifier);
  EXPECT_EQ(selection(), (VLIndexSet{1}));
  EXPECT_TRUE(menu->isVisible()) << "Meta-click opens the context menu";
  EXPECT_EQ(VLViewContextMenu::targetView(), f.view);
  moveWith({260, 100}, Qt::MetaModifier);
  release({260, 100}, Qt::MetaModifier);
  menu->close();
  EXPECT_EQ(b->originPoint().x, 200);
  EXPECT_EQ(a->originPoint().x, 50);
  EXPECT_FALSE(undo().canUndo());
}

// Keys pressed while the button is held wait for the release and are then
// handled in their order: an arrow nudges the moved layer, a command's
// shortcut runs its command (here Undo, which takes back the nudge).
TEST_F(Tracking, KeysPressedDuringADragAreHandledAfterTheRelease) {
  auto a = add(rectLayer({50, 50, 50, 50}));
  click({75, 75});
  QAction undoCommand(QStringLiteral("Undo"), f.scroll.get());
  undoCommand.setShortcut(QKeySequence::Undo);
  QObject::connect(&undoCommand, &QAction::triggered, [this] { undo().undo(); });
  f.scroll->addAction(&undoCommand);
  f.view->setFocus();
  press({75, 75});
  move({95, 75});
  QTest::keyClick(f.view, Qt::Key_Right);
  EXPECT_DOUBLE_EQ(a->originPoint().x, 70) << "the arrow waits for the gesture's end";
  move({105, 75});
  release({105, 75});
  EXPECT_DOUBLE_EQ(a->originPoint().x, 81) << "the arrow nudges the moved layer after the release";
  // An undo shortcut during a drag would otherwise take back a step in the
  // middle of the gesture.
  press({105, 75});
  move({115, 75});
  QTest::keySequence(f.view, QKeySequence::Undo);
  EXPECT_DOUBLE_EQ(a->originPoint().x, 91) << "the shortcut waits for the gesture's end";
  release({115, 75});
  EXPECT_DOUBLE_EQ(a->originPoint().x, 81) << "Undo after the release takes back the second move";
  undo().undo();
  EXPECT_DOUBLE_EQ(a->originPoint().x, 80);
  undo().undo();
  EXPECT_DOUBLE_EQ(a->originPoint().x, 50);
}

TEST_F(Tracking, ClicksThatChangeTheSelectionResetTheModeAndAltPressesMoveNothing) {
  auto a = add(rectLayer({50, 50, 50, 50}));
  add(rectLayer({200, 50, 50, 50}));
  click({75, 75});
  view().setMode(VLView::ModeTransformHandles);
  click({225, 75});
  EXPECT_EQ(view().storedMode(), VLView::ModeAutomatic);
  view().setMode(VLView::ModeTransformHandles);
  click({225, 75});
  EXPECT_EQ(view().storedMode(), VLView::ModeTransformHandles) << "the selection did not change";
  drag({75, 75}, {{90, 80}, {120, 90}}, Qt::AltModifier);
  EXPECT_EQ(a->originPoint().x, 50);
  EXPECT_EQ(selection(), (VLIndexSet{1})) << "Alt leaves the selection as it is";
  EXPECT_EQ(undo().undoCount(), 0u);
}

TEST_F(Tracking, ADoubleClickStartsNoGesture) {
  auto a = add(rectLayer({50, 50, 50, 50}));
  click({75, 75});
  // The second press of a double click, then a drag: nothing moves.
  const QPoint p = at({75, 75});
  QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(p), QPointF(f.view->mapToGlobal(p)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view, &second);
  move({120, 120});
  release({120, 120});
  EXPECT_EQ(a->originPoint().x, 50);
  EXPECT_EQ(selection(), (VLIndexSet{0}));
  EXPECT_FALSE(view().isMouseDragging());
  EXPECT_EQ(undo().undoCount(), 0u);
}

TEST_F(Tracking, ADoubleClickOpensTheEditorOfTheLayerUnderIt) {
  std::vector<std::string> sent;
  VLView::WindowHooks hooks;
  hooks.performAction = [&sent](const std::string& action, int) {
    sent.push_back(action);
    return true;
  };
  view().setWindowHooks(hooks);
  add(rectLayer({50, 50, 50, 50}));
  auto text = std::make_shared<VL3Layer>();
  text->init2D();
  text->setDataSource(VL3TextDataSource::initWithText(VL3Layer::defaultAttributedString("Hi", 40)));
  text->setBoundsWithoutBinding({200, 50, 100, 60});
  add(text);
  const auto doubleClick = [&](vl::Point point) {
    sent.clear();
    // QTest's double click ends on the double-click event; the button's
    // release comes after it.
    QTest::mouseDClick(f.view, Qt::LeftButton, {}, at(point));
    release(point);
    return sent;
  };
  const struct {
    vl::Point point;
    std::vector<std::string> actions;
  } cases[] = {
      {{75, 75}, {"editIcons:"}},   // a plain outline: the shape editor
      {{250, 80}, {"editText:"}},   // text: the text inspector
      {{450, 250}, {}},             // empty canvas: nothing to edit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doubleClick(c.point), c.actions) << c.point.x << "," << c.point.y;
    EXPECT_FALSE(view().isMouseDragging());
  }
  EXPECT_EQ(undo().undoCount(), 0u) << "editing starts no undoable gesture";
}

TEST_F(Tracking, AGestureWhoseReleaseWasLostEndsAtTheNextPress) {
  auto a = add(rectLayer({50, 50, 50, 50}));
  press({75, 75});
  move({95, 75});
  // The release went elsewhere; the canvas's next press arrives directly.
  auto* handler = static_cast<VLViewTracking*>(view().mouseHandler());
  QMouseEvent next(QEvent::MouseButtonPress, QPointF(at({400, 250})), QPointF(f.view->mapToGlobal(at({400, 250}))),
                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  handler->mouseDown(next, snapped({400, 250}));
  EXPECT_GT(a->originPoint().x, 50);
  EXPECT_EQ(undo().undoCount(), 1u) << "the move was registered when it ended";
  release({400, 250});
  EXPECT_FALSE(handler->isTracking());
}

TEST_F(Tracking, HoverShowsTheHandlesCursors) {
  add(rectLayer({100, 100, 100, 50}));
  click({150, 125});
  struct Case {
    const char* what;
    vl::Point point;
    Qt::CursorShape shape;
  } cases[] = {
      {"right centre handle", {200, 125}, Qt::SizeHorCursor},
      {"top centre handle", {150, 150}, Qt::SizeVerCursor},
      {"upper-right corner", {200, 150}, Qt::SizeBDiagCursor},
      {"inside the layer", {150, 125}, Qt::ArrowCursor},
  };
  for (const Case& c : cases) {
    QTest::mouseMove(f.view, at(c.point));
    EXPECT_EQ(f.view->cursor().shape(), c.shape) << c.what;
  }
  // The rotate zone of a corner shows a cursor of its own (a picture).
  QTest::mouseMove(f.view, at({206, 156}));
  EXPECT_EQ(f.view->cursor().shape(), Qt::BitmapCursor);
}

// Pictures of gestures in progress, compared with references that were
// looked at. VELLORA_WRITE_TRACKING_PICTURE=<file> saves the picture of a run.
void expectPicture(const QImage& picture, const std::string& name) {
  const vltest::GoldenComparison c = vltest::compareWithGolden(picture, name, "VELLORA_WRITE_TRACKING_PICTURE");
  ASSERT_TRUE(c.loaded) << name;
  EXPECT_GT(c.inked, 1000) << "something is drawn";
  // Antialiased edges may move by a level; a misplaced guide or handle changes hundreds of pixels.
  EXPECT_LE(c.differing, 40) << name;
}

TEST(TrackingPicture, SnapGuideWhileMovingALayer) {
  vl::UserDefaults::standardUserDefaults().setBool(true, VLViewTracking::snapLayersDefault);
  vltest::CanvasFixture f({400, 240}, QSize(480, 320));
  f.addShape({240, 60, 100, 80}, vl::Color::rgb(0.2, 0.4, 0.8, 1));
  auto moving = f.addShape({60, 90, 80, 60}, vl::Color::rgb(0.8, 0.2, 0.3, 1));
  f.view->drawingLayersCheck();
  f.show();
  const QPoint from = f.view->convertPointToView({100, 120}).toPoint();
  QTest::mousePress(f.view, Qt::LeftButton, {}, from);
  QTest::mouseMove(f.view, f.view->convertPointToView({140, 130}).toPoint());
  QTest::mouseMove(f.view, f.view->convertPointToView({198, 132}).toPoint());  // right edge near 240
  ASSERT_NEAR(moving->originPoint().x + 80, 240, 1e-9);
  ASSERT_EQ(f.view->snapGuidelinesXAxisArray().size(), 2u);
  expectPicture(f.picture(), "canvas/tracking-snap-guide.png");
  QTest::mouseRelease(f.view, Qt::LeftButton, {}, f.view->convertPointToView({198, 132}).toPoint());
  vl::UserDefaults::standardUserDefaults().removeObjectForKey(VLViewTracking::snapLayersDefault);
}

TEST(TrackingPicture, EnvelopePointBeingDragged) {
  vltest::CanvasFixture f({400, 240}, QSize(480, 320));
  auto layer = f.addShape({100, 70, 200, 100}, vl::Color::rgb(0.2, 0.6, 0.3, 1));
  layer->transformUnit()->setTransformType(VLTransformSplineCurve);
  (void)layer->transformUnit()->splines();
  f.view->drawingLayersCheck();
  f.show();
  f.view->setSelectedLayerIndexes({0});
  f.view->setMode(VLView::ModeEnvelope);
  // The second point of the top edge, pulled up by 40.
  const std::vector<std::shared_ptr<VLDot>> dots = layer->transformDotList().front();
  vl::Point target;
  for (const auto& dot : dots)
    if (dot->orientation() == DT_SPLINEUP && dot->tag() == 1) target = {100 + dot->point().x, 70 + dot->point().y};
  QTest::mousePress(f.view, Qt::LeftButton, {}, f.view->convertPointToView(target).toPoint());
  ASSERT_EQ(f.view->dragInfo().type, VLViewDragInfo::typeDragSpline);
  QTest::mouseMove(f.view, f.view->convertPointToView({target.x, target.y + 20}).toPoint());
  QTest::mouseMove(f.view, f.view->convertPointToView({target.x, target.y + 40}).toPoint());
  EXPECT_GT(layer->originPoint().y + layer->size().height, 180) << "the box grew with the envelope";
  expectPicture(f.picture(), "canvas/tracking-envelope-drag.png");
  QTest::mouseRelease(f.view, Qt::LeftButton, {}, f.view->convertPointToView({target.x, target.y + 40}).toPoint());
}

}  // namespace
