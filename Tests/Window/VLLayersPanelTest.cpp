// The layers panel: its row arithmetic, and the panel driven with mouse and
// keyboard events, checked against the document, the selection controller
// and the undo stack.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include "Canvas/CanvasFixture.h"
#include "Controls/ControlTestSupport.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/GoldenImage.h"
#include "Window/LayersPanelFixture.h"
#include "Window/VLLayersPanelRows.h"

namespace {

using vltest::LayersPanelFixture;
using Model = VLLayersPanelModel;
namespace Rows = VLLayersPanelRows;

// Rows count from the top and layers from the bottom, so row r of n shows layer n - 1 - r. Row 0
// of 5 is layer 4 and row 4 is layer 0. A row outside 0 to n - 1 answers -1, and so does every row
// of an empty stack.
TEST(LayersPanelRows, RowsRunFromTheTopOfTheStack) {
  struct Case {
    int64_t row, count, layer;
  } cases[] = {{0, 5, 4}, {4, 5, 0}, {2, 5, 2}, {0, 1, 0}, {5, 5, -1}, {-1, 5, -1}, {0, 0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(Rows::layerIndexForRow(c.row, c.count), c.layer) << "row " << c.row << " of " << c.count;

  // Rows 0 and 2 become layers 4 and 2. The result is a set, so the order of the rows is lost
  // here; dragOrder exists for the cases where order matters.
  EXPECT_EQ(Rows::layerIndexesForRows({0, 2}, 5), (VLIndexSet{2, 4}));
  EXPECT_EQ(Rows::rowsForLayerIndexes({0}, 5), (VLIndexSet{4}));
  // Mirroring index 7 in a stack of 5 would give row -3, so it has to be left out and not
  // converted.
  EXPECT_EQ(Rows::rowsForLayerIndexes({0, 7}, 5), (VLIndexSet{4})) << "an index beyond the stack is dropped";
  EXPECT_EQ(Rows::layerIndexesForRows({0}, 0), VLIndexSet{});
  // The same two heights are checked on the live table in DisplayModesAndButtons, so a change here
  // must be made there too.
  EXPECT_EQ(Rows::rowHeightForMode(0), 32);
  EXPECT_EQ(Rows::rowHeightForMode(1), 53);
}

TEST(LayersPanelRows, DragOrderAndTarget) {
  struct Case {
    const char* what;
    VLIndexSet rows;
    int64_t dropRow;
    // The layers in the order they are to be moved, one after another, to the same target. Rows
    // above the drop line come first, from the top down, then the rows at or below it, from the
    // bottom up. Rows 0 and 3 dropped at row 2 give layers 4 and 1.
    std::vector<int64_t> order;
    // The gap in the stack counted from the bottom, which is the count less the drop row: row 0 of
    // 5 gives 5, above the top layer, and row 5 gives 0, below the bottom one. It depends neither
    // on the dragged rows nor on the gaps they leave.
    int64_t target;
  } cases[] = {
      {"rows 2, 3 above row 0: last row first", {2, 3}, 0, {1, 2}, 5},
      {"rows 0, 1 above row 4: first row first", {0, 1}, 4, {4, 3}, 1},
      {"row 4 above the end", {4}, 5, {0}, 0},
      {"dropped above its own row", {2}, 2, {2}, 3},
      {"rows on both sides of the drop", {0, 3}, 2, {4, 1}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rows::dragOrder(c.rows, c.dropRow, 5), c.order) << c.what;
    EXPECT_EQ(Rows::dropTargetIndex(c.dropRow, 5), c.target) << c.what;
  }
}

TEST(LayersPanelRows, DragDataRoundTripsAndRefusesOtherData) {
  EXPECT_EQ(Rows::unarchivedRows(Rows::archivedRows({1, 3}), 5), (VLIndexSet{1, 3}));
  // Row 1 is valid, yet one row out of range refuses the whole set; the valid part is not kept.
  EXPECT_FALSE(Rows::unarchivedRows(Rows::archivedRows({1, 6}), 5)) << "a row beyond the stack";
  EXPECT_FALSE(Rows::unarchivedRows(vl::Data{'j', 'u', 'n', 'k'}, 5));
  // A well-formed archive whose root is a string and not a set of rows. Decoding alone is not
  // enough, the type of the root has to be checked as well.
  EXPECT_FALSE(Rows::unarchivedRows(*vl::KeyedArchive::archivedDataWithRootObject(vl::Value("rows")), 5));
}

TEST(LayersPanel, ShowsTheStackTopDown) {
  LayersPanelFixture f;
  const Model& model = *f.panel->model();
  ASSERT_EQ(model.rowCount(), 5);
  // The fixture's five layers are titled L0 to L4 from the bottom up, so row 0 reads "L4" and row
  // 4 reads "L0".
  for (int row = 0; row < 5; ++row)
    EXPECT_EQ(model.index(row, Model::TitleColumn).data().toString().toStdString(), "L" + std::to_string(4 - row));
  f.document->layerAtIndex(3)->setTitle("");
  f.document->layerAtIndex(2)->setVisible(false);
  f.document->layerAtIndex(0)->setLocked(true);
  // The three changes are to layers 3, 2 and 0, which the checks below find in rows 1, 2 and 4.
  f.panel->updateControlsWithReloadData(true);
  EXPECT_EQ(model.index(1, Model::TitleColumn).data().toString(), "Layer") << "an untitled layer";
  EXPECT_EQ(model.index(2, Model::VisibilityColumn).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(model.index(1, Model::VisibilityColumn).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(model.index(4, Model::LockedColumn).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  // The tip names what a click will do, not the present state, so a locked layer offers to unlock.
  EXPECT_EQ(model.index(4, Model::LockedColumn).data(Qt::ToolTipRole).toString(), "Unlock Layer");
  EXPECT_EQ(model.index(0, Model::LockedColumn).data(Qt::ToolTipRole).toString(), "Lock Layer");
  EXPECT_FALSE(model.index(0, Model::TitleColumn).data(Qt::ToolTipRole).isValid());
  // A title or flag changed elsewhere redraws the rows.
  f.show();
  // Lets the paints caused by showing the panel finish before the counter is installed, or they
  // would be counted as redraws.
  QApplication::processEvents();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      // Adds one for a paint event and nothing for others. Returning false lets the event go on to
      // the table, so the rows are still drawn.
      paints += e->type() == QEvent::Paint;
      return false;
    }
  } counter;
  // An item view draws its rows on its viewport, so a filter on the table itself would miss these
  // paints.
  f.table()->viewport()->installEventFilter(&counter);
  f.document->layerAtIndex(4)->setTitle("Renamed elsewhere");
  // A requested repaint only arrives when events are processed, so the count is read after this.
  QApplication::processEvents();
  EXPECT_GT(counter.paints, 0);
  // Back to zero, so that the next check counts only what the lock change causes.
  counter.paints = 0;
  f.document->layerAtIndex(0)->setLocked(false);
  QApplication::processEvents();
  EXPECT_GT(counter.paints, 0);
  f.table()->viewport()->removeEventFilter(&counter);
  EXPECT_EQ(model.index(0, Model::TitleColumn).data().toString(), "Renamed elsewhere");
  // A layer added on top appears as row 0.
  f.document->addLayer(vltest::plainShapeLayer("Top", {0, 0, 10, 10}, vl::Color::rgb(1, 0, 0, 1)));
  // No reload is asked for here: the model has to follow the document's new layer by itself.
  EXPECT_EQ(model.rowCount(), 6);
  EXPECT_EQ(model.index(0, Model::TitleColumn).data().toString(), "Top");
}

TEST(LayersPanel, SelectionFollowsClicksAndTheCanvas) {
  LayersPanelFixture f;
  f.show();
  f.click(0, Model::TitleColumn);
  EXPECT_EQ(f.controller.selectionIndexes(), VLIndexSet{4});
  f.click(2, Model::TitleColumn, Qt::ControlModifier);
  EXPECT_EQ(f.controller.selectionIndexes(), (VLIndexSet{2, 4})) << "rows 0 and 2 are layers 4 and 2";
  // The range starts at the row of the last click, row 2, and replaces the selection. Rows 2 to 4
  // are layers 2, 1 and 0, and layer 4 drops out.
  f.click(4, Model::TitleColumn, Qt::ShiftModifier);
  EXPECT_EQ(f.controller.selectionIndexes(), (VLIndexSet{0, 1, 2})) << "Shift extends from row 2 to row 4";
  // The other way: a canvas selection of layer 0 selects row 4 only.
  f.controller.setSelectionIndexes(VLIndexSet{0});
  EXPECT_EQ(f.panel->selectedRows(), VLIndexSet{4});
  // A locked layer cannot be selected from the panel either.
  f.document->layerAtIndex(3)->setLocked(true);
  // Row 1 is the locked layer 3. The click does not leave the old selection of layer 0 in place,
  // it clears it, both in the controller and in the rows.
  f.click(1, Model::TitleColumn);
  EXPECT_EQ(f.controller.selectionIndexes(), VLIndexSet{});
  EXPECT_EQ(f.panel->selectedRows(), VLIndexSet{});
  // The buttons follow the selection: combining needs two layers, deleting one.
  EXPECT_FALSE(f.panel->removeLayerButton()->isEnabled());
  f.controller.setSelectionIndexes(VLIndexSet{4});
  EXPECT_TRUE(f.panel->removeLayerButton()->isEnabled());
  EXPECT_FALSE(f.panel->combineLayersUnionButton()->isEnabled());
  // Layers 1 and 4 are not neighbours, and combining is offered all the same.
  f.controller.setSelectionIndexes(VLIndexSet{1, 4});
  EXPECT_TRUE(f.panel->combineLayersUnionButton()->isEnabled());
  EXPECT_TRUE(f.panel->combineLayersSubstractButton()->isEnabled());
}

// A document window as the panel sees it: its selection controller and canvas.
struct CanvasWindow : VLWindowControllerInterface {
  // Keeps a reference and not a copy, so the fixture must outlive this window.
  explicit CanvasWindow(vltest::CanvasFixture& canvas) : canvas(canvas) {}
  VLLayersController* selectedLayersController() const override { return &canvas.controller; }
  VLViewInterface* view() const override { return canvas.view; }
  vltest::CanvasFixture& canvas;
};

TEST(LayersPanel, KeepsInStepWithTheCanvasOfItsWindow) {
  vltest::CanvasFixture canvas({400, 300}, QSize(420, 320));
  for (int i = 0; i < 3; ++i) canvas.addShape({20.0 + 40 * i, 20, 60, 60}, vl::Color::rgb(0.3 * i, 0.2, 0.8, 1));
  canvas.view->drawingLayersCheck();
  CanvasWindow window(canvas);
  // Declared after the canvas and the window it points to, and therefore destroyed before them.
  VLLayersPanelController panel(canvas.document.get(), &canvas.controller, &window);
  panel.resize(240, 200);
  panel.show();
  QApplication::processEvents();
  // visualRect answers in viewport coordinates, so the click has to go to the viewport and not to
  // the table or the panel.
  QTest::mouseClick(panel.tableView()->viewport(), Qt::LeftButton, {},
                    panel.tableView()->visualRect(panel.model()->index(2, Model::TitleColumn)).center());
  EXPECT_EQ(canvas.view->selectedLayerIndexes(), VLIndexSet{0}) << "row 2 of 3 is the bottom layer";
  canvas.view->setSelectedLayerIndexes({1, 2});
  // With three layers, layers 1 and 2 are rows 1 and 0.
  EXPECT_EQ(panel.selectedRows(), (VLIndexSet{0, 1}));
  EXPECT_TRUE(panel.combineLayersUnionButton()->isEnabled());
  // Removes the top layer, which was selected. Layer 1 stays selected, but in a stack of two it is
  // row 0 and no longer row 1, so the panel must work out its rows again.
  canvas.document->removeLayerAtIndex(2);
  EXPECT_EQ(panel.model()->rowCount(), 2);
  EXPECT_EQ(panel.selectedRows(), VLIndexSet{0}) << "the selection follows the stack";
}

TEST(LayersPanel, ClickingTheMarksTogglesVisibilityAndLockWithUndo) {
  LayersPanelFixture f;
  f.show();
  vl::UndoManager& undo = f.document->undoManager();
  const auto layer3 = f.document->layerAtIndex(3);
  f.click(1, Model::VisibilityColumn);
  EXPECT_FALSE(layer3->isVisible());
  EXPECT_EQ(f.panel->selectedRows(), VLIndexSet{1}) << "the edited row becomes the selected row";
  ASSERT_TRUE(undo.canUndo());
  undo.undo();
  EXPECT_TRUE(layer3->isVisible());
  // Read through the model, to show that the undo reached the row's mark and not just the layer.
  EXPECT_EQ(f.panel->model()->index(1, Model::VisibilityColumn).data(Qt::CheckStateRole).toInt(), Qt::Checked);

  // Space toggles the mark of the current cell.
  f.table()->setFocus();
  // Space acts on the current cell, so both its row and its column matter here; the visibility
  // column is chosen without a mouse click.
  f.table()->setCurrentIndex(f.panel->model()->index(0, Model::VisibilityColumn));
  QTest::keyClick(f.table(), Qt::Key_Space);
  EXPECT_FALSE(f.document->layerAtIndex(4)->isVisible());
  undo.undo();
  EXPECT_TRUE(f.document->layerAtIndex(4)->isVisible());

  // Locking a selected layer takes it out of the selection.
  f.controller.setSelectionIndexes(VLIndexSet{3});
  // The layer is selected at this moment, so the click must change the lock and the selection
  // together. Otherwise a locked layer would stay selected.
  f.click(1, Model::LockedColumn);
  EXPECT_TRUE(layer3->isLocked());
  EXPECT_EQ(f.controller.selectionIndexes(), VLIndexSet{});
  EXPECT_EQ(f.panel->selectedRows(), VLIndexSet{});
  // Unlocking a locked, unselected layer selects it.
  f.controller.setSelectionIndexes(VLIndexSet{0});
  f.click(1, Model::LockedColumn);
  EXPECT_FALSE(layer3->isLocked());
  EXPECT_EQ(f.controller.selectionIndexes(), VLIndexSet{3});
  EXPECT_EQ(f.panel->selectedRows(), VLIndexSet{1});
  // Takes back the unlocking, which leaves the layer locked. The second undo takes back the
  // locking. The selection changes in between add no steps of their own.
  undo.undo();
  EXPECT_TRUE(layer3->isLocked()) << "one step per click";
  undo.undo();
  EXPECT_FALSE(layer3->isLocked());
}

// The title editor that is open (closed ones wait for their deletion).
QLineEdit* openEditor(LayersPanelFixture& f) {
  QApplication::processEvents();
  // processEvents does not by itself deliver these deletions here. Without this call findChild
  // could answer an editor that has been closed but not yet destroyed. The answer is null when no
  // editor is open.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return f.table()->viewport()->findChild<QLineEdit*>();
}

// Double-clicks the title of the row (press, release, press, double click,
// release as the window system delivers them) and answers its editor.
QLineEdit* editTitle(LayersPanelFixture& f, int row) {
  const QPoint at = f.cell(row, Model::TitleColumn).center();
  QWidget* viewport = f.table()->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, at);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
  // From here the events are built by hand, so that the second press, the double click and the
  // release reach the viewport in exactly this order.
  QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(viewport, &press);
  QMouseEvent twice(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(viewport, &twice);
  // The left button is the one that changed, but none is held any more, so the set of held buttons
  // is empty.
  QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, {}, {});
  QApplication::sendEvent(viewport, &release);
  return openEditor(f);
}

TEST(LayersPanel, RenamingWithReturnIsOneUndoStepAndEscapeKeepsTheTitle) {
  LayersPanelFixture f;
  f.show();
  vl::UndoManager& undo = f.document->undoManager();
  QLineEdit* editor = editTitle(f, 0);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "L4");
  // This matters for the typing below: the keys replace the old title, giving "Sky" and not
  // "L4Sky".
  EXPECT_EQ(editor->selectedText(), "L4") << "the whole title is selected";
  QTest::keyClicks(editor, "Sky");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(f.document->layerAtIndex(4)->title(), "Sky");
  EXPECT_EQ(f.panel->model()->index(0, Model::TitleColumn).data().toString(), "Sky");
  ASSERT_TRUE(undo.canUndo());
  EXPECT_EQ(undo.undoActionName(), "CHANGE_TITLE");
  undo.undo();
  EXPECT_EQ(f.document->layerAtIndex(4)->title(), "L4");
  EXPECT_EQ(f.panel->model()->index(0, Model::TitleColumn).data().toString(), "L4") << "the row follows the undo";
  // A single undo empties the stack, which shows that the rename registered one step. It also
  // leaves the stack empty for the Escape and same-title checks that follow.
  EXPECT_FALSE(undo.canUndo());

  editor = editTitle(f, 2);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "L2");
  QTest::keyClicks(editor, "Nothing");
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(f.document->layerAtIndex(2)->title(), "L2");
  EXPECT_FALSE(undo.canUndo()) << "Escape registers nothing";

  // Row 3 of 5 is layer 1. Return is pressed without typing, so the editor commits the title it
  // started with.
  editor = editTitle(f, 3);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "L1");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(undo.canUndo()) << "the same title registers nothing";

  // From the keyboard: F2 edits the title of the current row.
  f.click(1, Model::TitleColumn);
  f.table()->setFocus();
  QTest::keyClick(f.table(), Qt::Key_F2);
  editor = openEditor(f);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "L3");
  QTest::keyClicks(editor, "Sea");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(f.document->layerAtIndex(3)->title(), "Sea");
  EXPECT_EQ(undo.undoActionName(), "CHANGE_TITLE");
}

// Drops the rows' drag data on the table at the point, through Qt's drag
// events, as a drag from the rows would.
bool dropRows(LayersPanelFixture& f, const VLIndexSet& rows, QPoint at) {
  QModelIndexList indexes;
  for (size_t row : rows) indexes.push_back(f.panel->model()->index(int(row), Model::TitleColumn));
  // QAbstractItemModel::mimeData hands the object to its caller, so it is owned here. The three
  // events only point to it, and it must live until the last one has been handled.
  std::unique_ptr<QMimeData> mime(f.panel->model()->mimeData(indexes));
  QWidget* target = f.table()->viewport();
  QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target, &move);
  QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
  QApplication::processEvents();
  // The drop event's own flag is the answer, so a refusal at the drop itself is seen by the
  // caller.
  return drop.isAccepted();
}

// The top edge of a row (a drop "above" it); below the last row for the row count.
QPoint above(LayersPanelFixture& f, int row) {
  // There is no row to aim at, so the point lies 6 pixels below the last row's bottom edge, in the
  // empty part of the table.
  if (row >= f.panel->model()->rowCount()) return f.cell(row - 1, Model::TitleColumn).bottomLeft() + QPoint(20, 6);
  // One pixel inside the row's top edge reads as a drop between rows. The row's centre would be a
  // drop on the row, which is refused.
  return f.cell(row, Model::TitleColumn).topLeft() + QPoint(20, 1);
}

TEST(LayersPanel, DraggingRowsMovesTheLayersInOneUndoStep) {
  struct Case {
    const char* what;
    VLIndexSet rows;
    int dropRow;
    const char* stack;  // bottom to top
    // The layer indexes after the move. The moved layers stay selected at their new places, so in
    // the first case L1 and L2 end at 3 and 4.
    VLIndexSet selection;
  } cases[] = {
      {"layers 2 and 1 to the top", {2, 3}, 0, "L0 L3 L4 L1 L2", {3, 4}},
      {"layers 4 and 3 just above layer 0", {0, 1}, 4, "L0 L3 L4 L1 L2", {1, 2}},
      {"the top layer below the bottom one", {0}, 5, "L4 L0 L1 L2 L3", {0}},
      {"layer 1 above layer 2", {3}, 2, "L0 L2 L1 L3 L4", {2}},
  };
  for (const Case& c : cases) {
    // A new panel for each case, because the expected stacks all start from L0 to L4 in order.
    LayersPanelFixture f;
    f.show();
    ASSERT_TRUE(dropRows(f, c.rows, above(f, c.dropRow))) << c.what;
    // The first case moves layer 1 to target 5, giving L0 L2 L3 L4 L1, then L2 to the same target,
    // giving L0 L3 L4 L1 L2. In the second, L4 goes to 1 and then L3 to 1, which pushes L4 up to
    // 2. Either way the dragged layers keep their order among themselves.
    EXPECT_EQ(f.stack(), c.stack) << c.what;
    EXPECT_EQ(f.controller.selectionIndexes(), c.selection) << c.what;
    EXPECT_EQ(f.panel->selectedRows(), Rows::rowsForLayerIndexes(c.selection, 5)) << c.what;
    EXPECT_EQ(f.panel->model()->index(0, Model::TitleColumn).data().toString().toStdString(),
              f.document->layerAtIndex(4)->title())
        << c.what << ": the rows follow the stack";
    vl::UndoManager& undo = f.document->undoManager();
    ASSERT_TRUE(undo.canUndo()) << c.what;
    EXPECT_EQ(undo.undoActionName(), "LAYER_MOVE") << c.what;
    undo.undo();
    EXPECT_EQ(f.stack(), "L0 L1 L2 L3 L4") << c.what;
    // Two layers move in some cases, yet one undo restores everything and leaves nothing behind.
    EXPECT_FALSE(undo.canUndo()) << c.what << ": one step";
    undo.redo();
    EXPECT_EQ(f.stack(), c.stack) << c.what;
  }
}

TEST(LayersPanel, DropOnARowOrOfOtherDataIsRefused) {
  LayersPanelFixture f;
  f.show();
  EXPECT_FALSE(dropRows(f, {2}, f.cell(0, Model::TitleColumn).center())) << "on row 0";
  EXPECT_EQ(f.stack(), "L0 L1 L2 L3 L4");
  // Rows of another document's panel mean nothing here.
  LayersPanelFixture other;
  // Built by the other panel's own model, so the data is well formed and its row exists here too.
  // Only its origin can be the reason for refusing it.
  std::unique_ptr<QMimeData> foreign(other.panel->model()->mimeData({other.panel->model()->index(1, 0)}));
  // Row 0 with no parent means a drop between rows, a place where the panel's own rows would be
  // accepted. Both the question and the drop itself must say no.
  EXPECT_FALSE(f.panel->model()->dropMimeData(foreign.get(), Qt::MoveAction, 0, 0, {}));
  EXPECT_FALSE(f.panel->model()->canDropMimeData(foreign.get(), Qt::MoveAction, 0, 0, {}));
  EXPECT_EQ(f.stack(), "L0 L1 L2 L3 L4");
  // Goes past the model straight to the panel, which must check the bytes and the row range
  // itself.
  EXPECT_FALSE(f.panel->acceptDrop(vl::Data{'x'}, 0)) << "data that does not unarchive";
  EXPECT_FALSE(f.panel->acceptDrop(Rows::archivedRows({9}), 0)) << "a row that is not there";
  EXPECT_EQ(f.stack(), "L0 L1 L2 L3 L4");
  // Covers all the attempts above: a refused drop must not leave an empty undo step.
  EXPECT_FALSE(f.document->undoManager().canUndo());
}

TEST(LayersPanel, DisplayModesAndButtons) {
  LayersPanelFixture f;
  std::vector<bool> layouts;
  std::vector<int> combined;
  int added = 0, deleted = 0;
  // The actions are matched by position, so the empty fourth one is needed to bring the last
  // callback to its own place.
  f.panel->setActions({[&] { ++added; },
                       [&] { ++deleted; },
                       [&](int tag) { combined.push_back(tag); },
                       {},
                       [&](bool animate) { layouts.push_back(animate); }});
  f.show();
  EXPECT_TRUE(f.panel->contentDisplayModeListButton()->isChecked());
  EXPECT_EQ(f.table()->rowHeight(0), 32);
  QTest::mouseClick(f.panel->contentDisplayModeThumbnailButton(), Qt::LeftButton);
  EXPECT_EQ(f.panel->contentDisplayMode(), 1u);
  EXPECT_TRUE(f.panel->contentDisplayModeThumbnailButton()->isChecked());
  EXPECT_FALSE(f.panel->contentDisplayModeListButton()->isChecked());
  EXPECT_EQ(f.table()->rowHeight(0), 53);
  const QImage preview = f.panel->model()->index(0, Model::TitleColumn).data(Qt::DecorationRole).value<QImage>();
  EXPECT_FALSE(preview.isNull()) << "rows show the layer's preview";
  // In thumbnail mode a title cannot be edited in its row.
  EXPECT_FALSE(f.panel->model()->flags(f.panel->model()->index(0, Model::TitleColumn)) & Qt::ItemIsEditable);
  // Exactly one call, without animation: neither setActions nor showing the panel has asked for a
  // layout.
  EXPECT_EQ(layouts, std::vector<bool>{false});
  QTest::mouseClick(f.panel->contentDisplayModeListButton(), Qt::LeftButton);
  EXPECT_EQ(f.table()->rowHeight(0), 32);
  EXPECT_FALSE(f.panel->model()->index(0, Model::TitleColumn).data(Qt::DecorationRole).isValid());

  // A disabled button ignores clicks, and combining needs two selected layers. The callbacks only
  // count and change no layer, so the selection lasts through all six clicks.
  f.controller.setSelectionIndexes(VLIndexSet{1, 2});
  QTest::mouseClick(f.panel->addLayerButton(), Qt::LeftButton);
  QTest::mouseClick(f.panel->removeLayerButton(), Qt::LeftButton);
  for (QToolButton* b : {f.panel->combineLayersUnionButton(), f.panel->combineLayersJoinButton(),
                         f.panel->combineLayersIntersectButton(), f.panel->combineLayersSubstractButton()})
    QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(deleted, 1);
  // The tags follow the order in which the buttons are clicked above, so each button is tied to
  // its own number.
  EXPECT_EQ(combined, (std::vector<int>{0, 1, 2, 3})) << "union, exclude, intersect, subtract";
  EXPECT_EQ(f.panel->combineLayersIntersectButton()->toolTip(), "Intersect");
  EXPECT_EQ(f.panel->addLayerButton()->accessibleName(), "Add Layer");
}

// The panel as drawn, at 1x and 2x, against references that were looked at.
// VELLORA_WRITE_LAYERS_PANEL=<file> (_2X, _PREVIEWS) saves the picture of a run.
TEST(LayersPanel, Picture) {
  struct Case {
    double dpr;
    // The display mode: 0 for the list and 1 for the thumbnails.
    uint64_t mode;
    const char* name;
    // Each case has its own variable, so one picture can be written without touching the others.
    const char* writeVariable;
  } cases[] = {{1, 0, "window/layers-panel.png", "VELLORA_WRITE_LAYERS_PANEL"},
               {2, 0, "window/layers-panel@2x.png", "VELLORA_WRITE_LAYERS_PANEL_2X"},
               {1, 1, "window/layers-panel-previews.png", "VELLORA_WRITE_LAYERS_PANEL_PREVIEWS"}};
  for (const Case& c : cases) {
    LayersPanelFixture f;
    f.document->layerAtIndex(3)->setVisible(false);
    f.document->layerAtIndex(1)->setLocked(true);
    f.panel->updateControlsWithReloadData(true);
    // Selects rows 2 and 0, while row 1 is hidden and row 3 is locked, so one picture shows all of
    // these states.
    f.controller.setSelectionIndexes(VLIndexSet{2, 4});
    // The mode is chosen before the panel is shown, so the picture is taken of rows already at
    // their height.
    f.panel->contentDisplayModeButton(c.mode);
    f.show();
    const QImage picture = vltest::renderWidget(*f.panel, c.dpr);
    const vltest::GoldenComparison g = vltest::compareWithGolden(picture, c.name, c.writeVariable);
    // Ends the test at once, because the counts below mean nothing without a reference to compare
    // with.
    ASSERT_TRUE(g.loaded) << c.name;
    // Keeps an almost empty picture from passing merely because it differs little from its
    // reference.
    EXPECT_GT(g.inked, 1000) << c.name;
    // Allows small differences in drawing. The limit is the same for all three pictures, although
    // the one at 2x has four times as many pixels.
    EXPECT_LE(g.differing, 60) << c.name;
  }
}

}  // namespace
