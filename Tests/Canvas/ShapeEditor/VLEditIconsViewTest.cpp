// Scripted editing sessions on the shape editor view, driven with mouse and
// key events on the offscreen platform; each ends with the path compared
// element by element.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "Canvas/ShapeEditor/EditIconsTestSupport.h"
#include "Canvas/ShapeEditor/VLEditIconsView.h"
#include "Geometry/VLToolBox.h"
#include "Platform/Graphics/BezierPath.h"
#include "VLEnvironment.h"

using editicons_test::describe;
using editicons_test::parse;
using Tool = VLEditIconsView::Tool;
using vl::Point;

namespace {

const char* kSquare = "M 100 100; L 200 100; L 200 200; L 100 200; Z";

// Shoelace area of the flattened outline: positive counter-clockwise (y up).
double signedArea(const vl::BezierPath& path) {
  const vl::BezierPath flat = path.flattened();
  double sum = 0;
  vl::Point first, last;
  for (const auto& e : flat.elements()) {
    if (e.type == vl::PathElement::MoveTo) {
      first = last = e.points[0];
    } else if (e.type == vl::PathElement::LineTo) {
      sum += last.x * e.points[0].y - e.points[0].x * last.y;
      last = e.points[0];
    } else if (e.type == vl::PathElement::ClosePath) {
      sum += last.x * first.y - first.x * last.y;
      last = first;
    }
  }
  return sum / 2;
}

bool showsSplineCursor(const QWidget& widget) {
  const QCursor& spline = VLEnvironment::cursorWithType(13);
  return widget.cursor().shape() == spline.shape() &&
         widget.cursor().pixmap().toImage() == spline.pixmap().toImage();
}

void expectRectNear(const vl::Rect& a, const vl::Rect& b) {
  EXPECT_NEAR(a.minX(), b.minX(), 1e-9);
  EXPECT_NEAR(a.minY(), b.minY(), 1e-9);
  EXPECT_NEAR(a.width(), b.width(), 1e-9);
  EXPECT_NEAR(a.height(), b.height(), 1e-9);
}

class EditIconsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.setFixedSize(400, 300);
    view.show();
    view.setGridVisible(false);
  }

  void send(QEvent::Type type, Point p, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    const QPointF w = view.widgetPoint(p);
    QMouseEvent event(type, w, view.mapToGlobal(w), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, mods);
    QApplication::sendEvent(&view, &event);
  }
  void press(Point p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    send(QEvent::MouseButtonPress, p, mods, Qt::LeftButton);
  }
  void drag(Point p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    send(QEvent::MouseMove, p, mods, Qt::LeftButton);
  }
  void release(Point p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    send(QEvent::MouseButtonRelease, p, mods, Qt::NoButton);
  }
  void click(Point p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    press(p, mods);
    release(p, mods);
  }
  void doubleClick(Point p) {
    click(p);
    send(QEvent::MouseButtonDblClick, p, Qt::NoModifier, Qt::LeftButton);
    release(p);
  }
  void dragFromTo(Point from, Point to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    press(from, mods);
    drag({(from.x + to.x) / 2, (from.y + to.y) / 2}, mods);
    drag(to, mods);
    release(to, mods);
  }
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&view, Qt::Key(k), mods); }
  // A path already drawn, as the sheet hands it to the view.
  void start(const char* path) {
    view.loadBezierPath(std::nullopt);
    view.setBezierPath(parse(path));
    view.undoManager().removeAllActions();
    view.selectButtonClick();
  }
  std::string path() const { return describe(view.bezierPath()); }

  VLEditIconsView view;
};

}  // namespace

TEST_F(EditIconsViewTest, LineToolDrawsATriangleAndClosesItOnItsStart) {
  view.loadBezierPath(std::nullopt);
  EXPECT_EQ(view.currentTool(), Tool::Line);
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Empty);
  click({100, 100});
  EXPECT_EQ(view.undoManager().undoActionName(), "moveTo");
  click({200, 100});
  EXPECT_EQ(view.undoManager().undoActionName(), "lineTo");
  click({150, 180});
  // Back on the start (within the snap square): the subpath closes.
  click({101, 99});
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 150 180; Z; M 100 100");
  EXPECT_EQ(view.undoManager().undoActionName(), "closePath");
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Complete);
  EXPECT_EQ(view.currentTool(), Tool::Select);

  // One undo step per click, and back again.
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 150 180");
  view.undo();
  view.undo();
  EXPECT_EQ(path(), "M 100 100");
  view.redo();
  view.redo();
  key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 150 180; Z; M 100 100");
}

TEST_F(EditIconsViewTest, LineToolDoubleClickClosesAndShiftConstrains) {
  view.loadBezierPath(std::nullopt);
  click({100, 100});
  click({200, 107}, Qt::ShiftModifier);  // nearly level: made level
  click({150, 160});
  doubleClick({120, 200});
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 150 160; L 120 200; Z; M 100 100");
  EXPECT_EQ(view.currentTool(), Tool::Select);

  // A press and drag places the new point where the button is released.
  view.loadBezierPath(std::nullopt);
  click({50, 50});
  dragFromTo({100, 80}, {150, 130});
  EXPECT_EQ(path(), "M 50 50; L 150 130");
}

TEST_F(EditIconsViewTest, CurveToolPullsTheHandleTheNextCurveStartsWith) {
  view.loadBezierPath(std::nullopt);
  view.curveButtonClick();
  click({100, 100});
  dragFromTo({200, 100}, {240, 100});
  // The second control point lies left of the point by the drag's length.
  EXPECT_EQ(path(), "M 100 100; C 100 100 160 100 200 100");
  click({300, 150});
  EXPECT_EQ(path(), "M 100 100; C 100 100 160 100 200 100; C 240 100 300 150 300 150");
  view.undo();
  EXPECT_EQ(path(), "M 100 100; C 100 100 160 100 200 100");
  view.redo();
  // Ending on the start closes the subpath.
  dragFromTo({100, 100}, {80, 120});
  EXPECT_EQ(path(), "M 100 100; C 100 100 160 100 200 100; C 240 100 300 150 300 150; C 300 150 120 80 100 100; Z; "
                    "M 100 100");
  EXPECT_EQ(view.currentTool(), Tool::Select);
}

TEST_F(EditIconsViewTest, UndoAndRedoBringTheDrawingStateInLineWithThePath) {
  // Curve tool: the first point undone empties the path; the next click
  // starts a new subpath instead of curving on from a point that is gone.
  view.loadBezierPath(std::nullopt);
  view.curveButtonClick();
  click({100, 100});
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Started);
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(path(), "");
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Empty);
  click({120, 130});
  EXPECT_EQ(path(), "M 120 130");
  dragFromTo({200, 100}, {240, 100});
  EXPECT_EQ(path(), "M 120 130; C 120 130 160 100 200 100");

  // Line tool: undone to nothing and redone, the drawing goes on from the point.
  view.loadBezierPath(std::nullopt);
  click({100, 100});
  click({200, 100});
  view.undo();
  view.undo();
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Empty);
  view.redo();
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Started);
  view.redo();
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Adding);
  click({150, 180});
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 150 180");

  // A finished subpath stays finished through undo and redo of its close:
  // the next click starts a new subpath (its move replaces the move back).
  click({100, 100});
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Complete);
  view.lineButtonClick();
  view.undo();
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 150 180");
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Complete);
  view.redo();
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Complete);
  click({300, 250});
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 150 180; Z; M 300 250");

  // Undo while a curve is being pulled waits for the release.
  view.loadBezierPath(std::nullopt);
  view.curveButtonClick();
  click({100, 100});
  press({200, 100});
  key(Qt::Key_Z, Qt::ControlModifier);
  key(Qt::Key_Z, Qt::ControlModifier);
  drag({240, 100});
  release({240, 100});
  EXPECT_EQ(path(), "M 100 100; C 100 100 160 100 200 100");
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(path(), "M 100 100");
}

TEST_F(EditIconsViewTest, AddAndRemovePoints) {
  start(kSquare);
  view.addButtonClick();
  // 2 points off the bottom side's interior: the projected point goes in.
  click({150, 102});
  EXPECT_EQ(path(), "M 100 100; L 150 100; L 200 100; L 200 200; L 100 200; Z; M 100 100");
  EXPECT_EQ(view.currentTool(), Tool::Select);
  // Within 3 of an end point nothing is added.
  view.addButtonClick();
  click({198, 101});
  EXPECT_EQ(path(), "M 100 100; L 150 100; L 200 100; L 200 200; L 100 200; Z; M 100 100");
  // The closing stroke takes a point too, and the close follows.
  click({100, 150});
  EXPECT_EQ(path(), "M 100 100; L 150 100; L 200 100; L 200 200; L 100 200; L 100 150; L 100 100; Z; M 100 100");
  view.undo();

  // Removing the selected point takes the added point out again.
  view.selectElements({1});
  view.removeButtonClick();
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 200 200; L 100 200; Z; M 100 100");

  // A curve is split by de Casteljau at the pressed point.
  start("M 100 100; C 100 200 300 200 300 100");
  view.addButtonClick();
  click({200, 175});
  // Choosing the select tool closed the path: move, curve, close, trailing move.
  const VLEditIconsPath split = view.bezierPath();
  ASSERT_EQ(split.elementCount(), 5);
  const auto& first = split.elementAt(1);
  const auto& second = split.elementAt(2);
  EXPECT_NEAR(first.points[2].x, 200, 1.5);
  EXPECT_NEAR(first.points[2].y, 175, 1.5);
  EXPECT_DOUBLE_EQ(first.points[0].x, 100);  // on the segment P0 P1
  EXPECT_DOUBLE_EQ(second.points[1].x, 300);  // on the segment P2 P3
  EXPECT_EQ(second.points[2], (Point{300, 100}));
  // The halves share their tangent at the new point.
  EXPECT_TRUE(isPointsOpposite(first.points[1], second.points[0], first.points[2]));
  // Removing it joins the two curves into one from the outer handles.
  view.selectElements({1});
  key(Qt::Key_Backspace);
  ASSERT_EQ(view.bezierPath().elementCount(), 4);
  EXPECT_EQ(view.bezierPath().elementAt(1).points[0], first.points[0]);
  EXPECT_EQ(view.bezierPath().elementAt(1).points[1], second.points[1]);
}

TEST_F(EditIconsViewTest, DeleteWithoutSelectionAndRemovingDownToOnePoint) {
  start("M 100 100; L 150 100; L 200 100; L 200 200");
  view.selectElements({});
  key(Qt::Key_Delete);  // nothing selected: only the select tool
  EXPECT_EQ(view.currentTool(), Tool::Select);
  EXPECT_EQ(path(), "M 100 100; L 150 100; L 200 100; L 200 200; Z; M 100 100");  // choosing select closed it
  // Removing down to one element returns to the line tool and the empty state.
  start("M 100 100; L 150 100");
  view.selectElements({1});
  view.removeButtonClick();
  EXPECT_EQ(view.currentTool(), Tool::Line);
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Empty);
}

TEST_F(EditIconsViewTest, PointTypeMenuConvertsTheSelectedPoint) {
  start(kSquare);
  click({200, 100});  // select the corner
  ASSERT_EQ(view.selectedElements(), (VLEditIconsPath::IndexSet{1}));
  QMenu* menu = view.pointTypeMenu();
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[0]->text(), "Lines with Corner Point");
  EXPECT_EQ(menu->actions()[1]->text(), "Curves with Smooth Point");
  EXPECT_EQ(menu->actions()[2]->text(), "Curves with Sharp Point");
  menu->actions()[2]->trigger();
  EXPECT_EQ(path(), "M 100 100; C 133.333 100 166.667 100 200 100; C 200 133.333 200 166.667 200 200; L 100 200; Z; "
                    "M 100 100");
  menu->actions()[0]->trigger();
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 200 200; L 100 200; Z; M 100 100");
  view.undo();
  EXPECT_EQ(path(), "M 100 100; C 133.333 100 166.667 100 200 100; C 200 133.333 200 166.667 200 200; L 100 200; Z; "
                    "M 100 100");
  view.undo();
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 200 200; L 100 200; Z; M 100 100");
  // Several points selected: nothing converts and nothing is recorded.
  view.selectElements({1, 2});
  const size_t steps = view.undoManager().undoCount();
  menu->actions()[1]->trigger();
  EXPECT_EQ(view.undoManager().undoCount(), steps);
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 200 200; L 100 200; Z; M 100 100");
}

TEST_F(EditIconsViewTest, DraggedPointSnapsWithinTenAndUndoPutsItBack) {
  struct Case {
    Point to;
    Point landed;
    bool guide;
  } cases[] = {
      {{190.1, 150}, {200, 150}, true},  // 9.9 from x = 200: snaps
      {{190, 150}, {190, 150}, false},   // 10 away: free
      {{120, 207}, {120, 200}, true},    // y snaps to 200
  };
  for (const Case& c : cases) {
    start(kSquare);
    // The grid is hidden: Ctrl turns snapping on.
    press({200, 100}, Qt::ControlModifier);
    drag({195, 120}, Qt::ControlModifier);
    drag(c.to, Qt::ControlModifier);
    EXPECT_EQ(!view.guidelines().xAxis.empty() || !view.guidelines().yAxis.empty(), c.guide) << c.to.x;
    release(c.to, Qt::ControlModifier);
    EXPECT_EQ(view.bezierPath().elementAt(1).points[0], c.landed) << c.to.x;
    EXPECT_TRUE(view.guidelines().xAxis.empty());
    view.undo();
    EXPECT_EQ(path(), "M 100 100; L 200 100; L 200 200; L 100 200; Z; M 100 100") << c.to.x;
    view.redo();
    EXPECT_EQ(view.bezierPath().elementAt(1).points[0], c.landed) << c.to.x;
  }
  // Without Ctrl and without the grid the point moves freely.
  start(kSquare);
  dragFromTo({200, 100}, {194, 150});
  EXPECT_EQ(view.bezierPath().elementAt(1).points[0], (Point{194, 150}));
}

TEST_F(EditIconsViewTest, LaterTargetWinsAndTheGridSnapsAtItsStep) {
  // Targets x = 100 (element 0) and 108 (element 2): a point moved to 104 takes the later one.
  start("M 100 100; L 200 100; L 108 200; L 300 250");
  dragFromTo({200, 100}, {104, 150}, Qt::ControlModifier);
  EXPECT_EQ(view.bezierPath().elementAt(1).points[0], (Point{108, 150}));

  // The grid shown, step 72 from the ruler origin 0: grid lines snap; Ctrl frees.
  start("M 10 10; L 30 10");
  view.setGridVisible(true);
  view.setGridStep(72);
  dragFromTo({30, 10}, {140, 70});
  EXPECT_EQ(view.bezierPath().elementAt(1).points[0], (Point{144, 72}));
  view.undo();
  dragFromTo({30, 10}, {140, 70}, Qt::ControlModifier);
  EXPECT_EQ(view.bezierPath().elementAt(1).points[0], (Point{140, 70}));
  // Dragged beyond the edge: stops 3 inside.
  view.setGridVisible(false);
  dragFromTo({140, 70}, {450, -40});
  EXPECT_EQ(view.bezierPath().elementAt(1).points[0], (Point{397, 3}));
}

TEST_F(EditIconsViewTest, SmoothHandleDragTurnsTheOppositeHandle) {
  start("M 100 100; C 100 150 150 150 200 150; C 250 150 300 150 300 100");
  click({200, 150});  // select the smooth point
  // Its incoming handle (150,150) turned upward; the outgoing one follows, keeping length 50.
  dragFromTo({150, 150}, {150, 200});
  const auto& path = view.bezierPath();
  EXPECT_EQ(path.elementAt(1).points[1], (Point{150, 200}));
  const Point partner = path.elementAt(2).points[0];
  EXPECT_NEAR(VLToolBox::distance(partner, {200, 150}), 50, 1e-9);
  EXPECT_TRUE(isPointsOpposite(path.elementAt(1).points[1], partner, {200, 150}));
  view.undo();
  EXPECT_EQ(describe(view.bezierPath()), "M 100 100; C 100 150 150 150 200 150; C 250 150 300 150 300 100; Z; M 100 100");
}

TEST_F(EditIconsViewTest, RubberBandSelectsAndShiftAdds) {
  start(kSquare);
  dragFromTo({90, 90}, {210, 150});
  EXPECT_EQ(view.selectedElements(), (VLEditIconsPath::IndexSet{0, 1, 5}));  // the trailing move stands on the start
  dragFromTo({190, 190}, {210, 210}, Qt::ShiftModifier);
  EXPECT_EQ(view.selectedElements(), (VLEditIconsPath::IndexSet{0, 1, 2, 5}));
  click({300, 280});  // a click on empty space empties the selection
  EXPECT_TRUE(view.selectedElements().empty());
}

TEST_F(EditIconsViewTest, DuplicateKeepsTheShapesOrderAndSelectsTheCopy) {
  start(kSquare);
  key(Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(view.isSelectedAll());
  key(Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 200 200; L 100 200; Z; M 105 105; L 205 105; L 205 205; L 105 205; Z; "
                    "M 105 105");
  EXPECT_EQ(view.selectedElements(), (VLEditIconsPath::IndexSet{5, 6, 7, 8, 9, 10}));
  // The selection is the whole copy: moving it keeps the copy whole and the original in place.
  key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 200 200; L 100 200; Z; M 110 105; L 210 105; L 210 205; L 110 205; Z; "
                    "M 110 105");
  // Arrow moves are not recorded: one undo removes the copy.
  view.undo();
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 200 200; L 100 200; Z; M 100 100");
  // Only with everything selected.
  view.selectElements({1});
  view.duplicate();
  EXPECT_EQ(view.bezierPath().elementCount(), 6);
}

TEST_F(EditIconsViewTest, RectangleAndOvalTools) {
  view.loadBezierPath(std::nullopt);
  view.rectButtonClick();
  dragFromTo({110, 110}, {140, 125}, Qt::ShiftModifier);
  EXPECT_EQ(path(), "M 110 110; L 125 110; L 125 125; L 110 125; Z; M 110 110");
  EXPECT_EQ(view.currentTool(), Tool::Select);
  view.rectButtonClick();
  dragFromTo({110, 110}, {80, 125}, Qt::ShiftModifier);
  // The second square's move takes the place of the trailing move.
  EXPECT_EQ(view.bezierPath().elementAt(5).points[0], (Point{95, 110}));
  EXPECT_EQ(view.bezierPath().elementAt(6).points[0], (Point{110, 110}));
  view.undo();  // one step removes the second square
  EXPECT_EQ(path(), "M 110 110; L 125 110; L 125 125; L 110 125; Z; M 110 110");

  // Ovals dragged up and down wind opposite ways.
  auto oval = [&](Point to) {
    view.loadBezierPath(std::nullopt);
    view.circleButtonClick();
    dragFromTo({200, 150}, to);
    return view.bezierPath().bezierPath();
  };
  const vl::BezierPath up = oval({260, 190});
  const vl::BezierPath down = oval({260, 110});
  EXPECT_EQ(up.elementCount(), 6u);
  EXPECT_GT(signedArea(up), 0);  // counter-clockwise with y up, as the path type draws an oval
  EXPECT_LT(signedArea(down), 0);
  EXPECT_EQ(up.controlPointBounds(), vl::Rect(200, 150, 60, 40));
  // With Shift the oval is a circle.
  view.loadBezierPath(std::nullopt);
  view.circleButtonClick();
  dragFromTo({200, 150}, {260, 190}, Qt::ShiftModifier);
  EXPECT_EQ(view.bezierPath().bezierPath().controlPointBounds(), vl::Rect(200, 150, 40, 40));
  EXPECT_EQ(down.controlPointBounds(), vl::Rect(200, 110, 60, 40));
}

TEST_F(EditIconsViewTest, KeyCodeTable) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    Tool tool;
  } cases[] = {
      {Qt::Key_L, Qt::AltModifier, Tool::Line},   {Qt::Key_C, Qt::AltModifier, Tool::Curve},
      {Qt::Key_R, Qt::AltModifier, Tool::Rect},   {Qt::Key_O, Qt::AltModifier, Tool::Circle},
      {Qt::Key_Plus, Qt::AltModifier | Qt::KeypadModifier, Tool::Add},
      {Qt::Key_S, Qt::AltModifier, Tool::Select},
  };
  for (const Case& c : cases) {
    start(kSquare);
    view.lineButtonClick();
    if (c.tool == Tool::Line) view.selectButtonClick();
    key(c.key, c.mods);
    EXPECT_EQ(view.currentTool(), c.tool) << c.key;
  }
  // Option + Space clears (one undo step).
  start(kSquare);
  key(Qt::Key_Space, Qt::AltModifier);
  EXPECT_EQ(path(), "");
  EXPECT_EQ(view.currentTool(), Tool::Line);
  view.undo();
  EXPECT_EQ(path(), "M 100 100; L 200 100; L 200 200; L 100 200; Z; M 100 100");

  // Arrows move the selection by 1, with Shift by 5, without undo.
  start(kSquare);
  view.selectElements({1});
  const size_t steps = view.undoManager().undoCount();
  key(Qt::Key_Up);
  key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(view.bezierPath().elementAt(1).points[0], (Point{195, 101}));
  EXPECT_EQ(view.undoManager().undoCount(), steps);

  // Ctrl + A on an open path closes it first, as its own named step.
  start("M 100 100; L 200 100");
  view.lineButtonClick();
  view.setBezierPath(parse("M 100 100; L 200 100"));
  key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(path(), "M 100 100; L 200 100; Z; M 100 100");
  EXPECT_EQ(view.undoManager().undoActionName(), "closePath");
  EXPECT_EQ(view.selectedElements().size(), 4u);
}

TEST_F(EditIconsViewTest, ToolChoicesCloseAnOpenPath) {
  // The rectangle tool closes without an undo step; the select tool with a named one.
  view.loadBezierPath(std::nullopt);
  click({100, 100});
  click({200, 100});
  const size_t steps = view.undoManager().undoCount();
  view.rectButtonClick();
  EXPECT_EQ(path(), "M 100 100; L 200 100; Z; M 100 100");
  EXPECT_EQ(view.undoManager().undoCount(), steps);
  view.loadBezierPath(std::nullopt);
  click({100, 100});
  click({200, 100});
  view.selectButtonClick();
  EXPECT_EQ(path(), "M 100 100; L 200 100; Z; M 100 100");
  EXPECT_EQ(view.undoManager().undoActionName(), "closePath");
}

TEST_F(EditIconsViewTest, LoadingFitsACleanedCopyAndRevertGoesBack) {
  vl::BezierPath rect = vl::BezierPath::withRect(vl::Rect(0, 0, 100, 50));
  view.loadBezierPath(rect);
  // 400 x 300 inset by a tenth: 320 x 240; the rectangle scales by 3.2 and is centred.
  expectRectNear(view.bezierPath().bezierPath().bounds(), vl::Rect(40, 70, 320, 160));
  EXPECT_EQ(view.currentTool(), Tool::Select);
  EXPECT_EQ(view.drawingState(), VLEditIconsView::Complete);
  EXPECT_FALSE(view.undoManager().canUndo());
  view.selectElements({1});
  view.removeButtonClick();
  EXPECT_NE(view.bezierPath().elementCount(), 6);
  view.revert();
  expectRectNear(view.bezierPath().bezierPath().bounds(), vl::Rect(40, 70, 320, 160));
  EXPECT_FALSE(view.undoManager().canUndo());
  // Cancel leaves the path uncleaned and the history; OK cleans and clears it.
  view.loadBezierPath(std::nullopt);
  click({100, 100});
  click({200, 100});
  click({200, 200});
  int ended = -1;
  QObject::connect(&view, &VLEditIconsView::completed, [&](int tag) { ended = tag; });
  view.complete(0);
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(view.undoManager().canUndo());
  view.complete(1);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(view.undoManager().canUndo());
}

TEST_F(EditIconsViewTest, EditorPenStaysInTheEditorsOwnDrawing) {
  const vl::LineJoinStyle joinBefore = vl::BezierPath::defaultLineJoinStyle();
  {
    VLEditIconsView another;
    another.resize(100, 100);
    another.loadBezierPath(vl::BezierPath::withOvalInRect(vl::Rect(0, 0, 10, 10)));
    (void)another.grab();
  }
  const QPen pen = VLEditIconsView::editorPen();
  EXPECT_EQ(pen.widthF(), 2);
  EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
  EXPECT_EQ(pen.joinStyle(), Qt::RoundJoin);
  // Paths made afterwards keep the path type's own defaults.
  const vl::BezierPath fresh;
  EXPECT_EQ(fresh.lineWidth(), 1);
  EXPECT_EQ(fresh.lineCapStyle(), vl::LineCapStyle::Butt);
  EXPECT_EQ(vl::BezierPath::defaultLineJoinStyle(), joinBefore);
  EXPECT_EQ(QPen().widthF(), 1);
}

TEST_F(EditIconsViewTest, SplineCursorOverPointsAndMarkersFollowThePointer) {
  start(kSquare);
  QPointF marker;
  QObject::connect(&view, &VLEditIconsView::markersLocationChanged, [&](QPointF p) { marker = p; });
  send(QEvent::MouseMove, {201, 99}, Qt::NoModifier, Qt::NoButton);
  EXPECT_TRUE(showsSplineCursor(view));
  EXPECT_EQ(marker, QPointF(201, 99));
  send(QEvent::MouseMove, {150, 150}, Qt::NoModifier, Qt::NoButton);
  EXPECT_FALSE(showsSplineCursor(view));
  EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
  // With one curve selected its handles show the spline cursor too.
  start("M 100 100; C 100 150 150 150 200 150");
  view.selectElements({1});
  send(QEvent::MouseMove, {150, 151}, Qt::NoModifier, Qt::NoButton);
  EXPECT_TRUE(showsSplineCursor(view));
}

TEST_F(EditIconsViewTest, EditCommandsAreValidatedAgainstTheHistoryAndThePath) {
  using Command = VLEditIconsView::Command;
  view.loadBezierPath(std::nullopt);
  struct State {
    bool undo, redo, selectAll;
  };
  auto expectState = [&](State s, const char* when) {
    view.editMenu();  // validates on showing; the history keeps it current meanwhile
    EXPECT_EQ(view.commandAction(Command::Undo)->isEnabled(), s.undo) << when;
    EXPECT_EQ(view.commandAction(Command::Redo)->isEnabled(), s.redo) << when;
    EXPECT_EQ(view.commandAction(Command::SelectAll)->isEnabled(), s.selectAll) << when;
    for (Command c : {Command::Duplicate, Command::CornerPoint, Command::SmoothPoint, Command::SharpPoint})
      EXPECT_TRUE(view.commandAction(c)->isEnabled()) << when;
  };
  expectState({false, false, false}, "empty");
  click({100, 100});
  click({200, 100});
  expectState({true, false, true}, "after two clicks");
  view.commandAction(Command::Undo)->trigger();
  EXPECT_EQ(path(), "M 100 100");
  expectState({true, true, true}, "after undo");
  view.commandAction(Command::Redo)->trigger();
  EXPECT_EQ(path(), "M 100 100; L 200 100");
  view.commandAction(Command::SelectAll)->trigger();
  EXPECT_EQ(path(), "M 100 100; L 200 100; Z; M 100 100");
  EXPECT_TRUE(view.isSelectedAll());
  EXPECT_EQ(view.commandAction(Command::Duplicate)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
  EXPECT_EQ(view.commandAction(Command::Undo)->shortcut(), QKeySequence(QKeySequence::Undo));
}
