/*
 * Sends real key and mouse events to a canvas in a scroll view and checks what each does to the
 * layers, the selection, the scrollers or the window hooks. Each test builds its own fixture,
 * whose document starts with an empty undo stack, so canUndo tells whether a key recorded
 * anything. Selections are set by layer index, counted from the bottom in the order of the
 * addShape calls. Events are delivered synchronously, so results can be read right after each
 * call.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "Canvas/CanvasFixture.h"
#include "Platform/Foundation/UndoManager.h"

namespace {

// One key press and the move it should cause.
struct NudgeCase {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  double zoom;
  // Screen points divided by the zoom, with y pointing up. Shift moves 5 points, so zoom 2 gives 5
  // / 2 = 2.5 units and zoom 0.25 gives 5 / 0.25 = 20.
  vl::Point offset;  // document units
};

// Every arrow key moves the selection by one or five screen points at any
// zoom, as one undo step that gives back the layer dictionaries.
TEST(VLViewKeyboardTest, ArrowKeysNudgeTheSelectionAsOneUndoStep) {
  const NudgeCase cases[] = {
      {Qt::Key_Left, Qt::NoModifier, 1, {-1, 0}},      {Qt::Key_Right, Qt::NoModifier, 1, {1, 0}},
      {Qt::Key_Up, Qt::NoModifier, 1, {0, 1}},         {Qt::Key_Down, Qt::NoModifier, 1, {0, -1}},
      {Qt::Key_Left, Qt::ShiftModifier, 1, {-5, 0}},   {Qt::Key_Right, Qt::ShiftModifier, 1, {5, 0}},
      {Qt::Key_Up, Qt::ShiftModifier, 1, {0, 5}},      {Qt::Key_Down, Qt::ShiftModifier, 1, {0, -5}},
      {Qt::Key_Right, Qt::NoModifier, 2, {0.5, 0}},    {Qt::Key_Up, Qt::ShiftModifier, 2, {0, 2.5}},
      {Qt::Key_Down, Qt::ShiftModifier, 0.25, {0, -20}},
  };
  for (const NudgeCase& c : cases) {
    SCOPED_TRACE(QTest::toString(QKeySequence(int(c.modifiers) | c.key)));
    SCOPED_TRACE(c.zoom);
    vltest::CanvasFixture f({400, 300}, QSize(500, 400));
    auto a = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
    auto b = f.addShape({100, 80, 60, 30}, vl::Color::rgb(0, 1, 0, 1));
    auto other = f.addShape({200, 150, 30, 30}, vl::Color::rgb(0, 0, 1, 1));
    f.view->setCurrentScale(c.zoom);
    // The third layer stays out of the selection and has to come through unchanged.
    f.view->setSelectedLayerIndexes({0, 1});
    // Whole dictionaries are kept, so the undo check covers more than the origin.
    const vl::Value beforeA = a->serialize(), beforeB = b->serialize(), beforeOther = other->serialize();
    QTest::keyClick(f.view, c.key, c.modifiers);
    EXPECT_DOUBLE_EQ(a->originPoint().x, 10 + c.offset.x);
    EXPECT_DOUBLE_EQ(a->originPoint().y, 20 + c.offset.y);
    EXPECT_DOUBLE_EQ(b->originPoint().x, 100 + c.offset.x);
    EXPECT_DOUBLE_EQ(b->originPoint().y, 80 + c.offset.y);
    EXPECT_EQ(other->serialize(), beforeOther);
    vl::UndoManager& undo = f.document->undoManager();
    // Stops the case here if no step was recorded, before undo is called.
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(a->serialize(), beforeA);
    EXPECT_EQ(b->serialize(), beforeB);
    // A single undo has emptied the stack, so moving two layers made one step and not two.
    EXPECT_FALSE(undo.canUndo());
  }
}

// The clicks add up to (10 + 1 + 1, 20 + 5) = (12, 25), and each undo takes back just one of them.
// Nudges must not be merged, even when the same key is repeated.
TEST(VLViewKeyboardTest, RepeatedNudgesAreStepsOfTheirOwn) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  auto a = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  f.view->setSelectedLayerIndexes({0});
  QTest::keyClick(f.view, Qt::Key_Right);
  QTest::keyClick(f.view, Qt::Key_Right);
  QTest::keyClick(f.view, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(a->originPoint(), (vl::Point{12, 25}));
  vl::UndoManager& undo = f.document->undoManager();
  undo.undo();
  EXPECT_EQ(a->originPoint(), (vl::Point{12, 20}));
  undo.undo();
  EXPECT_EQ(a->originPoint(), (vl::Point{11, 20}));
  undo.undo();
  EXPECT_EQ(a->originPoint(), (vl::Point{10, 20}));
}

// A layer locked after it was selected stays where it is; its unlocked
// neighbours in the selection still move.
TEST(VLViewKeyboardTest, ArrowKeysNeverMoveALockedLayer) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  auto locked = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  auto free = f.addShape({100, 80, 60, 30}, vl::Color::rgb(0, 1, 0, 1));
  f.view->setSelectedLayerIndexes({0, 1});
  // The index stays selected; the lock has to be checked when the key arrives, not when the
  // selection is made.
  locked->setLocked(true);
  QTest::keyClick(f.view, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(locked->originPoint(), (vl::Point{10, 20}));
  EXPECT_EQ(free->originPoint(), (vl::Point{95, 80}));
  // Only locked layers selected: nothing moves at all.
  free->setLocked(true);
  QTest::keyClick(f.view, Qt::Key_Down);
  EXPECT_EQ(locked->originPoint(), (vl::Point{10, 20}));
  EXPECT_EQ(free->originPoint(), (vl::Point{95, 80}));
}

TEST(VLViewKeyboardTest, ArrowKeysWithoutSelectionMoveNothing) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  auto a = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  const vl::Value before = a->serialize();
  // Neither moves the layer nor leaves an empty undo group behind.
  for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) QTest::keyClick(f.view, key);
  EXPECT_EQ(a->serialize(), before);
  EXPECT_FALSE(f.document->undoManager().canUndo()) << "a nudge of nothing is no undo step";
}

// Space held turns pan mode on with the open hand; its release turns it off.
TEST(VLViewKeyboardTest, SpaceHoldsPanMode) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  EXPECT_FALSE(f.view->isPanHandMode());
  QTest::keyPress(f.view, Qt::Key_Space);
  EXPECT_TRUE(f.view->isPanHandMode());
  EXPECT_EQ(f.view->cursor().shape(), Qt::OpenHandCursor);
  // Autorepeated presses keep it on.
  QTest::keyPress(f.view, Qt::Key_Space);
  // A handler that toggled the mode would have switched it off at the second press.
  EXPECT_TRUE(f.view->isPanHandMode());
  QTest::keyRelease(f.view, Qt::Key_Space);
  EXPECT_FALSE(f.view->isPanHandMode());
  // The cursor has to be given back together with the mode.
  EXPECT_NE(f.view->cursor().shape(), Qt::OpenHandCursor);
}

// A drag in pan mode scrolls the canvas with the hand; releasing Space in
// the middle of the drag ends pan mode only after the button is released.
TEST(VLViewKeyboardTest, PanDragScrollsAndEndsAfterTheRelease) {
  // The page is much larger than the view, so both scrollers have a range to move in.
  vltest::CanvasFixture f({2000, 1500}, QSize(500, 400));
  f.show();
  // Starts away from zero, so the drag to the right and down has room to lower both values.
  f.scroll->horizontalScrollBar()->setValue(300);
  f.scroll->verticalScrollBar()->setValue(300);
  QTest::keyPress(f.view, Qt::Key_Space);
  // The centre of the visible part, in widget coordinates, so that the press lands on a spot the
  // user could reach.
  const QPoint start = f.view->convertPointToView(f.view->viewingCenter()).toPoint();
  QTest::mousePress(f.view, Qt::LeftButton, Qt::NoModifier, start);
  // Built by hand to state that the left button is held during the move. The first button argument
  // is NoButton because a move changes no button.
  QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 25)), f.view->mapToGlobal(QPointF(start + QPoint(40, 25))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.view, &move);
  // The content follows the hand: 40 to the right and 25 down lower the scrollers to 300 - 40 =
  // 260 and 300 - 25 = 275.
  EXPECT_EQ(f.scroll->horizontalScrollBar()->value(), 260);
  EXPECT_EQ(f.scroll->verticalScrollBar()->value(), 275);
  QTest::keyRelease(f.view, Qt::Key_Space);
  // Space is already up, but the drag still owns the mode; ending it here would cut off the
  // gesture while the button is down.
  EXPECT_TRUE(f.view->isPanHandMode());
  QTest::mouseRelease(f.view, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 25));
  EXPECT_FALSE(f.view->isPanHandMode());
}

// The right bracket goes up through the indexes and the left one goes down. Both replace the
// selection with a single layer, and walking is not an undo step.
TEST(VLViewKeyboardTest, AltBracketsWalkThroughTheLayersAndOtherAltKeysAreSwallowed) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  for (int i = 0; i < 3; ++i) f.addShape({10.0 + 20 * i, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  f.view->setSelectedLayerIndexes({0});
  QTest::keyClick(f.view, Qt::Key_BracketRight, Qt::AltModifier);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{1}));
  QTest::keyClick(f.view, Qt::Key_BracketRight, Qt::AltModifier);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{2}));
  // From the top it wraps round to the bottom, and back.
  QTest::keyClick(f.view, Qt::Key_BracketRight, Qt::AltModifier);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{0}));
  QTest::keyClick(f.view, Qt::Key_BracketLeft, Qt::AltModifier);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{2}));
  // Hidden layers are passed over; a multiple selection walks from its lowest index.
  f.document->layers()[1]->setVisible(false);
  // The walk starts at index 0, skips the hidden layer 1 and ends at 2. Without the skip the
  // result would be 1.
  f.view->setSelectedLayerIndexes({0, 2});
  QTest::keyClick(f.view, Qt::Key_BracketRight, Qt::AltModifier);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{2}));
  f.document->layers()[1]->setVisible(true);
  QTest::keyClick(f.view, Qt::Key_BracketLeft, Qt::AltModifier);
  EXPECT_EQ(f.view->selectedLayerIndexes(), (VLIndexSet{1}));
  // Alt with an arrow is swallowed: no nudge.
  const vl::Point before = f.document->layers()[1]->originPoint();
  // Layer 1 is the one selected at this point, so a nudge that slipped through would show in its
  // origin.
  QTest::keyClick(f.view, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(f.document->layers()[1]->originPoint(), before);
  EXPECT_FALSE(f.document->undoManager().canUndo());
}

// Wide view is asked for as soon as one side panel is visible, and left only when both are hidden.
TEST(VLViewKeyboardTest, TabTogglesTheWideView) {
  struct Case {
    bool left, right, expectedWide;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  for (const Case& c : cases) {
    vltest::CanvasFixture f({400, 300}, QSize(500, 400));
    std::vector<bool> calls;
    // The hooks stand for the window: two report the panels and the third records each request, so
    // the test needs no real panels.
    VLView::WindowHooks hooks;
    hooks.isLeftPanelVisible = [&] { return c.left; };
    hooks.isRightPanelVisible = [&] { return c.right; };
    hooks.setWideViewMode = [&](bool wide) { calls.push_back(wide); };
    f.view->setWindowHooks(hooks);
    // Focus needs a shown widget, and without it the check at the end could not tell whether Tab
    // moved the focus on.
    f.show();
    f.view->setFocus();
    QTest::keyClick(f.view, Qt::Key_Tab);
    // Exactly one request for each key press; it also protects the access to the first element
    // below.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], c.expectedWide);
    // Tab does not move the focus away from the canvas.
    EXPECT_TRUE(f.view->hasFocus());
  }
}

// Indexes 0, 2 and 3 are a, c and d. As d is locked after being selected, only a and c go, which
// leaves b and d.
TEST(VLViewKeyboardTest, DeleteRemovesTheSelectedUnlockedLayersAsOneUndoStep) {
  vltest::CanvasFixture f({400, 300}, QSize(500, 400));
  auto a = f.addShape({10, 20, 50, 40}, vl::Color::rgb(1, 0, 0, 1));
  auto b = f.addShape({100, 80, 60, 30}, vl::Color::rgb(0, 1, 0, 1));
  auto c = f.addShape({200, 150, 30, 30}, vl::Color::rgb(0, 0, 1, 1));
  auto d = f.addShape({250, 150, 30, 30}, vl::Color::rgb(0, 0, 1, 1));
  f.view->setSelectedLayerIndexes({0, 2, 3});
  d->setLocked(true);
  // Taken after the lock, so the locked state of d is part of what the undo has to match.
  const vl::Value before = f.document->documentDictionaryWithLayers(f.document->layers(), 0);
  QTest::keyClick(f.view, Qt::Key_Delete);
  ASSERT_EQ(f.document->layers().size(), 2u);
  EXPECT_EQ(f.document->layers()[0], b);
  EXPECT_EQ(f.document->layers()[1], d);
  // The selection is emptied although d was in it and survives; the old indexes would point at
  // other layers now.
  EXPECT_TRUE(f.view->selectedLayerIndexes().empty());
  f.document->undoManager().undo();
  ASSERT_EQ(f.document->layers().size(), 4u);
  // Undo puts the layers back at their old places and not at the end: a at 0 and c at 2.
  EXPECT_EQ(f.document->layers()[0], a);
  EXPECT_EQ(f.document->layers()[2], c);
  EXPECT_EQ(f.document->documentDictionaryWithLayers(f.document->layers(), 0), before);
  EXPECT_FALSE(f.document->undoManager().canUndo());
}

}  // namespace
