/*
 * Shows one path and edits it by pointer, keyboard, menus and tool buttons, in coordinates with y
 * pointing up. A press opens a gesture and an undo group, drags change the path, and the release
 * closes both, so a gesture becomes one undo step. The drawing state decides whether a press of
 * the line or curve tool starts a subpath or extends it, and which buttons are usable.
 * setBezierPath records the old path for undo; drags of points, lines and shapes write path_
 * directly and rely on the press or the release for their history.
 */
#include "Canvas/ShapeEditor/VLEditIconsView.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Canvas/ShapeEditor/VLEditIconsPointTypes.h"
#include "Controls/VelloraInterfaceAdditions.h"
#include "Geometry/VLToolBox.h"
#include "Geometry/VelloraAdditional.h"
#include "VLEnvironment.h"
#include "VLPreferencesController.h"

using vl::Point;
using vl::Rect;
using Kind = VLEditIconsPath::Kind;
using IndexSet = VLEditIconsPath::IndexSet;

namespace {

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point neg(Point a) { return {-a.x, -a.y}; }

// One user gesture or command is one step of the editor's history.
class EditGroup {
 public:
  explicit EditGroup(vl::UndoManager& undo) : undo_(undo) { undo_.beginUndoGrouping(); }
  // Ending the group in the destructor keeps begin and end balanced however the scope is left; the
  // deleted copies prevent a second end for the same begin.
  ~EditGroup() { undo_.endUndoGrouping(); }
  EditGroup(const EditGroup&) = delete;
  EditGroup& operator=(const EditGroup&) = delete;

 private:
  vl::UndoManager& undo_;
};

QPointF qp(Point p) { return {p.x, p.y}; }
QRectF qr(const Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }

// Marker corners on whole device pixels.
Rect pretty(const Rect& r, double scale) {
  // Only the origin is rounded and the size stays. At scale 2 an x of 10.3 becomes round(20.6) / 2
  // = 10.5.
  return Rect(std::round(r.minX() * scale) / scale, std::round(r.minY() * scale) / scale, r.width(), r.height());
}

}  // namespace

// What a press leaves for the drags and the release that follow. It exists from press to release,
// as long as the gesture's undo group is open, and undo and redo do nothing meanwhile.
struct VLEditIconsView::Gesture {
  Tool tool = Tool::Select;
  // For main points, previous is the press plus the offsets applied so far, snapping included; for
  // a handle it is the last pointer position.
  Point press, previous;
  bool dragged = false;
  bool rubberBand = false;
  bool handle = false;  // a control point, not main points
  long element = -1;
  int assPoint = -1;
  // Elements bound to the selected ones but not selected themselves. They move by the same offset,
  // so that points which belong together don't come apart.
  IndexSet companions;
  // The control point on the other side of the main point, which turns along with the dragged
  // handle; -1 when there is none.
  long partner = -1;
  int partnerAssPoint = -1;
  // Where the partner stood at the press. It turns rather than shifts with the handle, so its undo
  // offset can't be taken from the pointer's way.
  Point partnerStart;
  Point totalOffset;
  // Gathered once at the press, without the points being moved, which would otherwise snap to
  // themselves.
  VLEditIconsSnapArrays targets;
  VLEditIconsPath base;  // the path before a rectangle or oval
  bool follows = false;  // the line or curve tool follows the pointer
};

VLEditIconsView::VLEditIconsView(QWidget* parent)
    : QWidget(parent), undoManager_(std::make_unique<vl::UndoManager>()) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt reports moves only while a button is held, and the cursor and the ruler
  // markers couldn't follow a free pointer.
  setMouseTracking(true);
  setAccessibleName(tr("Shape editor"));
  setCursor(Qt::CrossCursor);
  setMinimumSize(200, 150);
  struct ActionEntry {
    Command command;
    const char* title;
    QKeySequence shortcut;
    void (VLEditIconsView::*slot)();
  };
  const ActionEntry entries[] = {
      {Command::Undo, "Undo", QKeySequence::Undo, &VLEditIconsView::undo},
      {Command::Redo, "Redo", QKeySequence::Redo, &VLEditIconsView::redo},
      {Command::SelectAll, "Select All", QKeySequence::SelectAll, &VLEditIconsView::selectAll},
      {Command::Duplicate, "Duplicate", QKeySequence(Qt::CTRL | Qt::Key_D), &VLEditIconsView::duplicate},
      {Command::CornerPoint, "Lines with Corner Point", QKeySequence(), &VLEditIconsView::makeCornerPoint},
      {Command::SmoothPoint, "Curves with Smooth Point", QKeySequence(), &VLEditIconsView::makeSmoothPoint},
      {Command::SharpPoint, "Curves with Sharp Point", QKeySequence(), &VLEditIconsView::makeSharpPoint},
  };
  for (const ActionEntry& entry : entries) {
    auto* action = new QAction(tr(entry.title), this);
    action->setShortcut(entry.shortcut);
    // The shortcuts work while the focus is in this widget or a child of it, so Undo or Select All
    // elsewhere in the window isn't taken over.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, entry.slot);
    addAction(action);
    // Filed under the command's value, so the order of the entries above doesn't matter for
    // looking an action up.
    actions_[static_cast<size_t>(entry.command)] = action;
  }
  // Set after the loop because validateActions uses the actions it creates.
  undoManager_->setChangeObserver([this] { validateActions(); });
  validateActions();
}

void VLEditIconsView::validateActions() {
  commandAction(Command::Undo)->setEnabled(undoManager_->canUndo());
  commandAction(Command::Redo)->setEnabled(undoManager_->canRedo());
  commandAction(Command::SelectAll)->setEnabled(!path_.isEmpty());
  // These stay enabled because the commands check the selection themselves and do nothing when it
  // doesn't fit.
  for (Command c : {Command::Duplicate, Command::CornerPoint, Command::SmoothPoint, Command::SharpPoint})
    commandAction(c)->setEnabled(true);
}

QMenu* VLEditIconsView::editMenu() {
  // Built on first use from the same actions that carry the shortcuts, so their enabled state
  // holds for both. The view is its parent and deletes it.
  if (!editMenu_) {
    editMenu_ = new QMenu(this);
    editMenu_->setAccessibleName(tr("Edit"));
    for (size_t i = 0; i < actions_.size(); ++i) {
      if (i == static_cast<size_t>(Command::CornerPoint)) editMenu_->addSeparator();
      editMenu_->addAction(actions_[i]);
    }
    connect(editMenu_, &QMenu::aboutToShow, this, &VLEditIconsView::validateActions);
  }
  return editMenu_;
}

void VLEditIconsView::contextMenuEvent(QContextMenuEvent* event) {
  validateActions();
  editMenu()->popup(event->globalPos());
}

// Defined here, where Gesture is a complete type, as the owning pointer needs for deleting it.
VLEditIconsView::~VLEditIconsView() = default;

QPen VLEditIconsView::editorPen() {
  QPen pen(Qt::black, 2);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

QSize VLEditIconsView::sizeHint() const { return {480, 360}; }

// Qt counts y downwards and the path upwards. In a view 360 high, widget y 100 is path y 260, and
// widgetPoint turns it back with the same subtraction.
Point VLEditIconsView::viewPoint(const QPointF& w) const { return {w.x(), height() - w.y()}; }
QPointF VLEditIconsView::widgetPoint(Point p) const { return {p.x, height() - p.y}; }

// --- the path ----------------------------------------------------------------------------

void VLEditIconsView::setBezierPath(const VLEditIconsPath& path) {
  VLEditIconsPath old = path_;
  // The step holds its own copy of the old path. When undo runs it, setBezierPath registers the
  // path being replaced in turn, and that is what redo uses.
  undoManager_->registerUndo(this, [this, old] {
    setBezierPath(old);
    // The drawing state isn't stored in the step, so it is worked out again from the restored
    // path.
    drawingStateFollowsPath();
  });
  path_ = path;
  update();
}

// Fits the drawing state to a path brought back by undo or redo. An empty path gives Empty. Unless
// the state is already Complete, an unfinished path gives Started when it ends with a move and
// Adding after a line or curve, so undoing the first line goes from Adding back to Started and the
// next press draws that line again.
void VLEditIconsView::drawingStateFollowsPath() {
  using Kind = VLEditIconsPath::Kind;
  // A close is followed by the move back to its start: that move ends a finished subpath.
  const bool finished = path_.lastElement() == Kind::ClosePath ||
                        (path_.lastElement() == Kind::MoveTo && path_.beforeLastElement() == Kind::ClosePath &&
                         path_.elementCount() >= 2);
  if (path_.isEmpty()) {
    drawingState_ = Empty;
  } else if (finished) {
    if (drawingState_ == Started || drawingState_ == Adding) drawingState_ = Complete;
  } else if (drawingState_ != Complete) {
    drawingState_ = path_.lastElement() == Kind::MoveTo ? Started : Adding;
  }
}

void VLEditIconsView::loadBezierPath(const std::optional<vl::BezierPath>& path) {
  selected_.clear();
  if (path && !path->isEmpty()) {
    // Cleaned before the fitting, so that points which are dropped have no influence on the size.
    vl::BezierPath fitted = VLEditIconsPath::withBezierPath(*path).bezierPathWithoutUselessPoints().bezierPath();
    const Rect frame(0, 0, width(), height());
    // A tenth of the view is the inset: 48 and 36 for a view of 480 by 360.
    VelloraAdditional::transformToFitInRect(fitted, frame.insetBy(frame.width() / 10, frame.height() / 10));
    setBezierPath(VLEditIconsPath::withBezierPath(fitted));
    // The fitted path, not the one passed in, is what revert goes back to.
    startPath_ = path_;
  } else {
    path_.removeAllPoints();
    startPath_.reset();
  }
  // setBezierPath above has just registered a step; clearing the history keeps undo from going
  // back to the path edited before.
  undoManager_->removeAllActions();
  if (!path_.isEmpty()) {
    tool_ = Tool::Select;
    drawingState_ = Complete;
  } else {
    tool_ = Tool::Line;
    drawingState_ = Empty;
  }
  update();
  updateControls();
}

// --- grid ----------------------------------------------------------------------------------

void VLEditIconsView::setGridStep(double step) {
  // The negated test also refuses NaN. gridLines returns nothing for such steps.
  if (!(step > 0)) return;
  gridStep_ = step;
  update();
}

void VLEditIconsView::setGridVisible(bool visible) {
  gridVisible_ = visible;
  VLPreferencesController::setIconEditorGridEnabled(visible);
  // setChecked doesn't emit clicked, so the connection made in setGridButton doesn't call back
  // into this method.
  if (gridButton_) gridButton_->setChecked(visible);
  update();
}

void VLEditIconsView::setRulerOriginOffsets(double horizontal, double vertical) {
  horizontalOrigin_ = horizontal;
  verticalOrigin_ = vertical;
  update();
}

void VLEditIconsView::setToolButton(Tool tool, QAbstractButton* button) {
  buttons_[static_cast<size_t>(tool)] = button;
  if (!button) return;
  button->setCheckable(true);
  // Connected to clicked and not to toggled: updateControls sets the checked state of the buttons,
  // which would otherwise start the tools again.
  connect(button, &QAbstractButton::clicked, this, [this, tool] {
    switch (tool) {
      case Tool::Select: selectButtonClick(); break;
      case Tool::Line: lineButtonClick(); break;
      case Tool::Curve: curveButtonClick(); break;
      case Tool::Rect: rectButtonClick(); break;
      case Tool::Circle: circleButtonClick(); break;
      case Tool::Remove: removeButtonClick(); break;
      case Tool::Add: addButtonClick(); break;
      case Tool::Clear: clearAll(); break;
      case Tool::PointType: choosePointType(); break;
    }
  });
}

void VLEditIconsView::setGridButton(QAbstractButton* button) {
  gridButton_ = button;
  if (!button) return;
  button->setCheckable(true);
  button->setChecked(gridVisible_);
  connect(button, &QAbstractButton::clicked, this, [this](bool on) { setGridVisible(on); });
}

void VLEditIconsView::selectElements(const IndexSet& elements) {
  selected_ = elements;
  // Tells drawing and hit testing whether the selection means main points or the element of a
  // single handle.
  isMainPointSelected_ = !selected_.empty();
  update();
  updateControls();
}

// --- tool buttons -------------------------------------------------------------------------

void VLEditIconsView::setTool(Tool tool) { tool_ = tool; }

void VLEditIconsView::chooseDrawingTool(Tool tool, bool closesOpenPath) {
  // The rectangle and oval tools ask for this, since their shape is added as a subpath of its own.
  // The keyboard reaches them even while their buttons are disabled during drawing.
  if (closesOpenPath && !path_.isClosed()) {
    path_.closePath();
    drawingState_ = Complete;
  }
  selected_.clear();
  setTool(tool);
  updateControls();
  update();
}

void VLEditIconsView::lineButtonClick() { chooseDrawingTool(Tool::Line, false); }
void VLEditIconsView::curveButtonClick() { chooseDrawingTool(Tool::Curve, false); }
// Closed directly: not a step of the history.
void VLEditIconsView::rectButtonClick() { chooseDrawingTool(Tool::Rect, true); }
void VLEditIconsView::circleButtonClick() { chooseDrawingTool(Tool::Circle, true); }

void VLEditIconsView::selectButtonClick() {
  // Going to the select tool ends the drawing, so an open subpath is closed, here as a step that
  // undo can take back.
  if (!path_.isClosed()) {
    EditGroup group(*undoManager_);
    closePath();
    drawingState_ = Complete;
  }
  setTool(Tool::Select);
  updateControls();
  update();
}

void VLEditIconsView::addButtonClick() {
  setTool(Tool::Add);
  updateControls();
}

void VLEditIconsView::removeButtonClick() {
  if (selected_.empty()) {
    setTool(Tool::Select);
    updateControls();
    return;
  }
  std::vector<Point> points;
  // Positions are collected, not indexes: each removal shifts the indexes, and elements lying on
  // the same point, such as the start and the end of a closed subpath, have to go together.
  for (long i : selected_)
    if (i < path_.elementCount() && path_.kindAt(i) != Kind::ClosePath)
      points.push_back(path_.mainPointForElementIndex(i));
  auto inSet = [&](Point p) { return std::find(points.begin(), points.end(), p) != points.end(); };
  VLEditIconsPath result = path_;
  long n = result.elementCount();
  // Runs from the end so that a removal leaves the elements still to be looked at in place.
  while (n > 0) {
    --n;
    if (result.kindAt(n) != Kind::ClosePath && inSet(result.mainPointForElementIndex(n))) {
      result = result.bezierPathByRemovedElement(n);
      // A removal may take away more than one element. If 8 elements shrink to 4 at n = 5, n
      // becomes 4 and the walk goes on with element 3.
      n = std::min(n, result.elementCount());
    }
  }
  result = result.bezierPathWithoutUselessPoints();
  // The indexes belonged to the old path and would point at other elements in the new one.
  selected_.clear();
  {
    EditGroup group(*undoManager_);
    setBezierPath(result);
  }
  // A single element draws nothing, so the editor returns to the start of a drawing.
  if (path_.elementCount() <= 1) {
    setTool(Tool::Line);
    drawingState_ = Empty;
  } else {
    setTool(Tool::Select);
  }
  update();
  updateControls();
}

QMenu* VLEditIconsView::pointTypeMenu() {
  if (pointTypeMenu_) return pointTypeMenu_;
  pointTypeMenu_ = new QMenu(this);
  pointTypeMenu_->setAccessibleName(tr("Point type"));
  pointTypeMenu_->addAction(tr("Lines with Corner Point"), this, &VLEditIconsView::makeCornerPoint);
  pointTypeMenu_->addAction(tr("Curves with Smooth Point"), this, &VLEditIconsView::makeSmoothPoint);
  pointTypeMenu_->addAction(tr("Curves with Sharp Point"), this, &VLEditIconsView::makeSharpPoint);
  // Closing the menu ends the point type tool whether an entry was chosen or not.
  connect(pointTypeMenu_, &QMenu::aboutToHide, this, [this] {
    setTool(Tool::Select);
    updateControls();
  });
  return pointTypeMenu_;
}

void VLEditIconsView::choosePointType() {
  setTool(Tool::PointType);
  updateControls();
  QMenu* menu = pointTypeMenu();
  QAbstractButton* button = toolButton(Tool::PointType);
  const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height())) : mapToGlobal(rect().center());
  // popup returns at once, so the tool can't be reset here; the aboutToHide connection does it.
  menu->popup(at);
}

void VLEditIconsView::applyConversion(const std::optional<VLEditIconsPath>& converted) {
  // Leaves before the group opens, so a point that can't be converted leaves no step in the
  // history.
  if (!converted) return;
  EditGroup group(*undoManager_);
  setBezierPath(*converted);
  update();
}

void VLEditIconsView::makeCornerPoint() {
  // The conversions work around one main point, so an empty or a multiple selection is ignored.
  // The same holds for the other two.
  if (selected_.size() != 1) return;
  applyConversion(VLEditIconsPointTypes::makeCornerPoint(path_, *selected_.begin()));
}

void VLEditIconsView::makeSharpPoint() {
  if (selected_.size() != 1) return;
  applyConversion(VLEditIconsPointTypes::makeSharpPoint(path_, *selected_.begin()));
}

void VLEditIconsView::makeSmoothPoint() {
  if (selected_.size() != 1) return;
  applyConversion(VLEditIconsPointTypes::makeSmoothPoint(path_, *selected_.begin()));
}

void VLEditIconsView::updateControls() {
  const bool drawing = drawingState_ == Started || drawingState_ == Adding;
  auto set = [&](Tool tool, bool enabled) {
    if (QAbstractButton* b = toolButton(tool)) b->setEnabled(enabled);
  };
  set(Tool::Select, true);
  set(Tool::Add, drawingState_ == Complete);
  set(Tool::Line, true);
  set(Tool::Curve, true);
  set(Tool::Rect, !drawing);
  set(Tool::Circle, !drawing);
  // Marks the current tool's button and unchecks the others. It runs before the settings for
  // Clear, Remove and PointType below, which may disable one of them again.
  for (int i = 0; i < kToolCount; ++i) {
    QAbstractButton* b = buttons_[static_cast<size_t>(i)];
    if (!b) continue;
    if (static_cast<Tool>(i) == tool_) {
      b->setEnabled(true);
      b->setChecked(true);
    } else {
      b->setChecked(false);
    }
  }
  const Rect bounds = path_.bezierPath().bounds();
  // A horizontal or vertical line has a height or width of 0, so the product is 0 and the path
  // doesn't count as drawable.
  const bool drawable = path_.elementCount() > 1 && bounds.width() * bounds.height() != 0;
  if (okButton_) okButton_->setEnabled(drawable);
  set(Tool::Clear, drawable);
  set(Tool::Remove, !selected_.empty());
  set(Tool::PointType, selected_.size() == 1);
  // Remove, Clear and PointType are left out because they depend on the path and the selection
  // even while they are the current tool.
  if (tool_ != Tool::Remove && tool_ != Tool::Clear && tool_ != Tool::PointType) {
    // The current tool's button stays usable whatever the table says.
    if (QAbstractButton* b = toolButton(tool_)) b->setEnabled(true);
  }
  if (gridButton_) gridButton_->setChecked(gridVisible_);
  validateActions();
  // Sent last, when buttons and actions already show the new state.
  Q_EMIT controlsChanged();
}

void VLEditIconsView::complete(int tag) {
  // For these two tags the path is tidied by direct assignment. The recorded moves refer to
  // element indexes that may no longer fit afterwards, so the history goes too.
  if (tag == 1 || tag == 100) {
    path_ = path_.bezierPathWithoutUselessPoints();
    undoManager_->removeAllActions();
  }
  Q_EMIT completed(tag);
}

void VLEditIconsView::revert() {
  selected_.clear();
  {
    EditGroup group(*undoManager_);
    // startPath_ is unset after an empty load, and the editor then goes back to an empty path.
    setBezierPath(startPath_ ? *startPath_ : VLEditIconsPath());
  }
  drawingState_ = Empty;
  updateControls();
  update();
  // Also drops the step registered just above, so reverting can't be undone.
  undoManager_->removeAllActions();
}

// --- undoable drawing steps ------------------------------------------------------------------

void VLEditIconsView::moveTo(Point p) {
  // The change is made on a copy because setBezierPath saves path_ as the state to return to.
  // Changing path_ itself would record the new path as the old one.
  VLEditIconsPath next = path_;
  next.moveTo(p);
  setBezierPath(next);
  undoManager_->setActionName(ActionNames::moveTo);
}

void VLEditIconsView::lineTo(Point p) {
  VLEditIconsPath next = path_;
  next.lineTo(p);
  setBezierPath(next);
  undoManager_->setActionName(ActionNames::lineTo);
}

void VLEditIconsView::closePath() {
  VLEditIconsPath next = path_;
  next.closePath();
  setBezierPath(next);
  undoManager_->setActionName(ActionNames::closePath);
}

// While the button is held the gesture owns the path: undo and redo wait for its end.
void VLEditIconsView::undo() {
  if (gesture_) return;
  // The restored path may have fewer or other elements than the selected indexes refer to.
  selected_.clear();
  if (undoManager_->canUndo()) undoManager_->undo();
  updateControls();
  update();
}

void VLEditIconsView::redo() {
  if (gesture_) return;
  if (undoManager_->canRedo()) undoManager_->redo();
  updateControls();
  update();
}

void VLEditIconsView::withUndoRelativeMoveElementIndexSet(const IndexSet& indexes, Point offset) {
  // Registers the opposite offset and then moves. When undo runs the step, the same method
  // registers the reverse again, which gives redo: a move by (3,0) leaves (-3,0), and undoing that
  // leaves (3,0).
  undoManager_->registerUndo(this, [this, indexes, offset] { withUndoRelativeMoveElementIndexSet(indexes, neg(offset)); });
  path_.relativeMoveElementIndexSet(indexes, offset);
  update();
}

void VLEditIconsView::undoRelativeMoveElementIndexSet(const IndexSet& indexes, Point offset) {
  // Registers without moving, for points a drag has already put in place. The offset is the one
  // undo has to apply, so callers pass the negated movement.
  undoManager_->registerUndo(this, [this, indexes, offset] { withUndoRelativeMoveElementIndexSet(indexes, offset); });
}

void VLEditIconsView::withUndoRelativeMoveElementIndex(long index, int k, Point offset) {
  // The same exchange of opposite offsets for one point k of an element.
  undoManager_->registerUndo(this, [this, index, k, offset] { withUndoRelativeMoveElementIndex(index, k, neg(offset)); });
  path_.relativeMoveElementIndex(index, k, offset);
  update();
}

void VLEditIconsView::undoRelativeMoveElementIndex(long index, int k, Point offset) {
  // Registers alone, as above: the handle is already where the drag left it.
  undoManager_->registerUndo(this, [this, index, k, offset] { withUndoRelativeMoveElementIndex(index, k, offset); });
}

// --- commands ----------------------------------------------------------------------------------

void VLEditIconsView::selectAll() {
  // Closes an open subpath first, so that the close and whatever follows it are part of the
  // selection.
  if (!path_.isClosed()) {
    EditGroup group(*undoManager_);
    closePath();
    drawingState_ = Complete;
  }
  selected_.clear();
  for (long i = 0; i < path_.elementCount(); ++i) selected_.insert(i);
  isMainPointSelected_ = true;
  update();
  updateControls();
}

bool VLEditIconsView::isSelectedAll() const {
  // An empty path counts as fully selected, which is why duplicate tests for it separately. Below,
  // closes needn't be selected, since they have no main point of their own to pick.
  if (path_.isEmpty() || static_cast<long>(selected_.size()) == path_.elementCount()) return true;
  for (long i = 0; i < path_.elementCount(); ++i)
    if (path_.kindAt(i) != Kind::ClosePath && !selected_.count(i)) return false;
  return true;
}

void VLEditIconsView::clearAll() {
  selected_.clear();
  {
    EditGroup group(*undoManager_);
    setBezierPath(VLEditIconsPath());
  }
  drawingState_ = Empty;
  // An empty path can't be edited with the select tool, so a drawing tool takes over; a curve tool
  // already in use stays.
  if (tool_ != Tool::Curve) setTool(Tool::Line);
  updateControls();
  update();
}

void VLEditIconsView::duplicate() {
  if (path_.isEmpty() || !isSelectedAll()) return;
  VLEditIconsPath copy = path_;
  IndexSet all;
  for (long i = 0; i < copy.elementCount(); ++i) all.insert(i);
  copy.relativeMoveElementIndexSet(all, {kDuplicateOffset, kDuplicateOffset});
  VLEditIconsPath result = path_;
  // The copy's first move takes the place of a trailing move, so the copy
  // starts at the last element when the path ends with one.
  const long copyStart = result.lastElement() == Kind::MoveTo ? result.elementCount() - 1 : result.elementCount();
  for (const auto& e : copy.elements()) result.append(e);
  IndexSet copied;
  // With 5 elements, the last one a move, the result has 9 and the copy is 4 to 8.
  for (long i = copyStart; i < result.elementCount(); ++i) copied.insert(i);
  {
    EditGroup group(*undoManager_);
    setBezierPath(result);
  }
  // The copy is selected and the original isn't, so the copy can be moved away at once, and
  // duplicating again needs everything selected first.
  selected_ = copied;
  isMainPointSelected_ = true;
  update();
  updateControls();
}

void VLEditIconsView::moveSelection(Point offset) {
  if (selected_.empty()) return;
  path_.relativeMoveElementIndexSet(selected_, offset);
  update();
}

// --- pointer ---------------------------------------------------------------------------------------

void VLEditIconsView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  press(viewPoint(event->position()), event->modifiers(), false);
}

void VLEditIconsView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  // Qt delivers the second press of a double click here instead of to mousePressEvent. The first
  // click has already gone through press as an ordinary one.
  press(viewPoint(event->position()), event->modifiers(), true);
}

void VLEditIconsView::mouseMoveEvent(QMouseEvent* event) {
  const Point p = viewPoint(event->position());
  Q_EMIT markersLocationChanged(QPointF(p.x, p.y));
  // With the button held the move belongs to the gesture; otherwise it affects nothing but the
  // cursor.
  if (gesture_ && (event->buttons() & Qt::LeftButton)) return drag(p, event->modifiers());
  updateCursor(p);
}

std::vector<Point> VLEditIconsView::cursorPoints() const {
  IndexSet selection = selected_;
  // A move at the end of the path may be selected together with a single real point. Without it
  // the size is 1 and the point's handles are offered too.
  if (!path_.isEmpty() && path_.lastElement() == Kind::MoveTo) selection.erase(path_.elementCount() - 1);
  const auto points =
      selection.size() == 1 ? path_.controlPointsForSelectedSet(selection) : path_.mainPointsWithLastMoveTo(false);
  return points.value_or(std::vector<Point>());
}

void VLEditIconsView::updateCursor(Point p) {
  constexpr int64_t kSplineCursor = 13;
  for (const Point& q : cursorPoints())
    if (VLEditIconsHitRect(q, 3).containsPoint(p)) return setCursor(VLEnvironment::cursorWithType(kSplineCursor));
  setCursor(Qt::CrossCursor);
}

void VLEditIconsView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  release(viewPoint(event->position()), event->modifiers());
}

void VLEditIconsView::press(Point p, Qt::KeyboardModifiers modifiers, bool doubleClick) {
  // If the release of an earlier press never arrived, that gesture is finished first, or its undo
  // group would stay open.
  if (gesture_) release(p, modifiers);
  Q_EMIT markersLocationChanged(QPointF(p.x, p.y));
  gesture_ = std::make_unique<Gesture>();
  // Kept for the whole gesture because a press may switch tool_, as closing a line does, while
  // drags and the release must still reach the tool that began.
  gesture_->tool = tool_;
  gesture_->press = gesture_->previous = p;
  // Ended in release. The changes registered in between form one step, however many times a drag
  // calls setBezierPath.
  undoManager_->beginUndoGrouping();
  switch (tool_) {
    case Tool::Select: pressSelect(p, modifiers); break;
    case Tool::Line: pressLine(p, modifiers, doubleClick); break;
    case Tool::Curve: pressCurve(p, doubleClick); break;
    case Tool::Rect:
    case Tool::Circle: pressShape(p); break;
    case Tool::Add: pressAdd(p); break;
    case Tool::Remove:
    case Tool::Clear:
    case Tool::PointType: update(); break;
  }
}

void VLEditIconsView::drag(Point p, Qt::KeyboardModifiers modifiers) {
  if (!gesture_) return;
  Q_EMIT markersLocationChanged(QPointF(p.x, p.y));
  gesture_->dragged = true;
  switch (gesture_->tool) {
    case Tool::Select: dragSelect(p, modifiers); break;
    case Tool::Line:
      // follows is false after a press that closed the path; moving on with the button held then
      // mustn't add another line.
      if (gesture_->follows) dragLine(p, modifiers);
      break;
    case Tool::Curve:
      if (gesture_->follows) dragCurve(p);
      break;
    case Tool::Rect:
    case Tool::Circle: dragShape(p, modifiers); break;
    default: break;
  }
}

void VLEditIconsView::release(Point p, Qt::KeyboardModifiers modifiers) {
  if (!gesture_) return;
  switch (gesture_->tool) {
    case Tool::Select: releaseSelect(); break;
    // Nothing to register: the press recorded the path before the line, and undo returns to it
    // wherever the drag took the end point.
    case Tool::Line: guidelines_.clear(); break;
    case Tool::Curve:
      if (gesture_->follows) releaseCurve();
      break;
    case Tool::Rect:
    case Tool::Circle: releaseShape(p, modifiers); break;
    default: break;
  }
  gesture_.reset();
  undoManager_->endUndoGrouping();
  update();
}

// Select tool.

void VLEditIconsView::pressSelect(Point p, Qt::KeyboardModifiers modifiers) {
  Gesture& g = *gesture_;
  const bool shift = modifiers & Qt::ShiftModifier;
  const bool wasMain = isMainPointSelected_;
  long e = -1;
  int k = -1;
  bool hit = false;
  // Tries the handles of a single selected point first, then the selected main points, then the
  // rest of the path. Where points overlap, the press so stays with what is selected and shown.
  if (selected_.size() == 1 && path_.hitAssPoint(p, selected_, kSelectAccuracy, &e, &k)) {
    hit = g.handle = true;
  } else if (!selected_.empty() && path_.hitMainPoint(p, selected_, kSelectAccuracy, &e, &k)) {
    hit = true;
  } else if (path_.hitPoint(p, kSelectAccuracy, false, &e, &k)) {
    hit = true;
  }
  if (!hit) {
    // The selection isn't touched yet: a drag replaces or extends it, and a plain click clears it
    // at the release.
    g.rubberBand = true;
    selectBox_ = Rect(p, {0, 0});
    return;
  }
  isMainPointSelected_ = !g.handle;
  indexOfSelectedAssPoint_ = k;
  g.element = e;
  g.assPoint = k;
  // Shift adds or removes a main point. For a handle it leaves partner at -1, so that the handle
  // moves alone and the opposite one stays.
  if (shift) {
    if (g.handle)
      selected_ = {e};
    else if (selected_.count(e))
      selected_.erase(e);
    else
      selected_.insert(e);
  } else {
    // Pressing a main point that is already selected keeps the whole selection, so that several
    // points can be dragged by any one of them.
    if (g.handle || !(selected_.count(e) && wasMain)) selected_ = {e};
    if (!g.handle) {
      for (long s : selected_) {
        // A bound element that is selected as well is left out; it would otherwise move twice.
        const long bound = path_.indexOfBindedElementForElementIndex(s);
        if (bound >= 0 && !selected_.count(bound)) g.companions.insert(bound);
      }
    } else {
      int pk = -1;
      // Finds the element with the opposite handle, and in pk which of its control points that is.
      g.partner = path_.indexOfBindedElementForElementIndex(e, k, &pk);
      g.partnerAssPoint = pk;
      if (g.partner >= 0) g.partnerStart = path_.pointAtIndex(g.partner, pk);
    }
  }
  // Done after the selection has settled, since the selected points must be missing from the
  // targets.
  g.targets = VLEditIconsSnapping::fillSnapArray(path_, selected_, std::nullopt);
  if (gridVisible_) {
    for (double x : VLEditIconsSnapping::gridLines(horizontalOrigin_, gridStep_, width())) g.targets.x.push_back(x);
    for (double y : VLEditIconsSnapping::gridLines(verticalOrigin_, gridStep_, height())) g.targets.y.push_back(y);
  }
  update();
}

void VLEditIconsView::dragSelect(Point p, Qt::KeyboardModifiers modifiers) {
  Gesture& g = *gesture_;
  if (g.rubberBand) {
    // Without Shift the selection is built anew at each move, so points the rectangle no longer
    // covers drop out. With Shift the points found are added to the earlier ones.
    if (!(modifiers & Qt::ShiftModifier)) selected_.clear();
    // Minimum and absolute distance allow dragging in any direction: from (50,50) to (20,80) gives
    // origin (20,50) and size 30 by 30.
    selectBox_ = Rect(std::min(g.press.x, p.x), std::min(g.press.y, p.y), std::abs(p.x - g.press.x),
                      std::abs(p.y - g.press.y));
    for (long i = 0; i < path_.elementCount(); ++i) {
      if (path_.kindAt(i) == Kind::ClosePath) continue;
      const Point m = path_.mainPointForElementIndex(i);
      if (m.x >= selectBox_.minX() && m.x <= selectBox_.maxX() && m.y >= selectBox_.minY() && m.y <= selectBox_.maxY())
        selected_.insert(i);
    }
    isMainPointSelected_ = !selected_.empty();
    update();
    return;
  }
  if (!g.handle) {
    // Keeps the dragged point inside the margin. The inner maximum keeps the upper bound from
    // falling below the lower one in a tiny view, which std::clamp doesn't allow.
    const Point clamped{std::clamp(p.x, kEdgeMargin, std::max(kEdgeMargin, width() - kEdgeMargin)),
                        std::clamp(p.y, kEdgeMargin, std::max(kEdgeMargin, height() - kEdgeMargin))};
    Point offset = sub(clamped, g.previous);
    // Control reverses the grid setting: with a visible grid it turns snapping off, with a hidden
    // one it turns it on.
    const bool snapping = gridVisible_ != bool(modifiers & Qt::ControlModifier);
    if (snapping) {
      // The sources are the places the points would reach with this offset; snapping then corrects
      // the offset before anything moves.
      const auto sources = VLEditIconsSnapping::fillSnapArray(path_, selected_, offset);
      VLEditIconsSnapping::snapWithSourceArrays(sources, g.targets, &offset, {double(width()), double(height())},
                                                &guidelines_);
    } else {
      guidelines_.clear();
    }
    path_.relativeMoveElementIndexSet(selected_, offset);
    path_.relativeMoveElementIndexSet(g.companions, offset);
    // Goes forward by the applied offset, not to the pointer, so the points can leave a guide
    // again. A point at 95 pulled to 98 snaps to a target at 100; with the pointer at 112 the
    // offset is 12, which is out of reach of the target, and the point lands at 112.
    g.previous = add(g.previous, offset);
    g.totalOffset = add(g.totalOffset, offset);
  } else {
    path_.relativeMoveElementIndex(g.element, g.assPoint, sub(p, g.previous));
    if (g.partner >= 0) {
      const Point handle = path_.pointAtIndex(g.element, g.assPoint);
      // The main point both handles turn around. Control point 1 belongs to the end of its own
      // curve, control point 0 to the end of the element before.
      const Point shared = g.assPoint == 1 ? path_.elementAt(g.element).points[2]
                                           : path_.mainPointForElementIndex(g.element - 1);
      const Point partner = path_.pointAtIndex(g.partner, g.partnerAssPoint);
      // The partner goes to the opposite side of the main point at its own distance, so a smooth
      // point stays straight while its two handles may differ in length.
      path_.moveElementIndex(g.partner, g.partnerAssPoint,
                             VLToolBox::pointOppositeToPoint(handle, shared, VLToolBox::distance(partner, shared)));
    }
    g.previous = p;
  }
  update();
}

void VLEditIconsView::releaseSelect() {
  Gesture& g = *gesture_;
  if (g.rubberBand) {
    // With no width and no height the rectangle is no longer painted.
    selectBox_ = Rect(selectBox_.origin, {0, 0});
    // A click on an empty place, without a drag, deselects.
    if (!g.dragged) {
      selected_.clear();
      isMainPointSelected_ = false;
    }
    update();
    updateControls();
    return;
  }
  guidelines_.clear();
  if (!g.handle) {
    // The points are already moved, so only the way back is registered: the negated sum of the
    // offsets applied during the drag.
    undoRelativeMoveElementIndexSet(selected_, neg(g.totalOffset));
    if (!g.companions.empty()) undoRelativeMoveElementIndexSet(g.companions, neg(g.totalOffset));
  } else {
    // A handle follows the pointer without clamping or snapping, so the distance from press to
    // last position is its whole movement.
    const Point moved = g.dragged ? sub(g.previous, g.press) : Point{};
    undoRelativeMoveElementIndex(g.element, g.assPoint, neg(moved));
    // The partner's way back is its stored start less its present place: from (5,10) turned to
    // (6,7) it is (-1,3).
    if (g.partner >= 0)
      undoRelativeMoveElementIndex(g.partner, g.partnerAssPoint,
                                   sub(g.partnerStart, path_.pointAtIndex(g.partner, g.partnerAssPoint)));
    // Selects the main point the handle belongs to, so that both of its handles are shown and can
    // be taken hold of next.
    if (g.assPoint == 1) {
      selected_ = {g.element};
    } else if (g.element > 0) {
      selected_ = {g.element - 1};
    }
    isMainPointSelected_ = true;
  }
  updateControls();
  update();
}

// Line tool.

Point VLEditIconsView::subpathStart() const {
  return path_.lastSubpathStart();
}

void VLEditIconsView::pressLine(Point press, Qt::KeyboardModifiers modifiers, bool doubleClick) {
  Gesture& g = *gesture_;
  if (drawingState_ == Started || drawingState_ == Adding) {
    // The first click of the pair has already added its point, so this one closes without adding
    // another.
    if (doubleClick && drawingState_ == Adding) {
      closePath();
      drawingState_ = Complete;
      setTool(Tool::Select);
      updateControls();
      update();
      return;
    }
    Point p = path_.snapPoint(press, kPointSnapAccuracy);
    // The Shift direction applies when no existing point caught the press; moving a caught point
    // would lose the exact match with it.
    if ((modifiers & Qt::ShiftModifier) && p == press && !path_.isEmpty())
      p = VLToolBox::snappedByShiftKeyPoint(p, path_.mainPointForElementIndex(path_.elementCount() - 1));
    currentPoint_ = p;
    // Snapping makes this exact comparison work: a press near the start yields the start itself
    // and closes the subpath instead of adding a line.
    if (drawingState_ == Adding && p == subpathStart()) {
      closePath();
      setTool(Tool::Select);
      drawingState_ = Complete;
      updateControls();
    } else {
      lineTo(p);
      if (drawingState_ == Started) drawingState_ = Adding;
      updateControls();
    }
  } else if (drawingState_ == Empty || drawingState_ == Complete) {
    // Complete begins like Empty: a move is added to the existing path, which so gains another
    // subpath.
    drawingState_ = Started;
    const Point p = path_.snapPoint(press, kPointSnapAccuracy);
    startPoint_ = currentPoint_ = p;
    moveTo(p);
    updateControls();
  } else {
    return;
  }
  g.follows = !path_.isClosed();
  if (g.follows) g.targets = VLEditIconsSnapping::fillSnapArray(path_, selected_, std::nullopt);
  update();
}

void VLEditIconsView::dragLine(Point pointer, Qt::KeyboardModifiers modifiers) {
  Gesture& g = *gesture_;
  // A line at the end is the one being placed and is replaced at each move. After the first press
  // the path ends with a move, and the first drag adds the line to it.
  VLEditIconsPath working = path_.lastElement() == Kind::LineTo ? path_.bezierPathByRemovedLastElement() : path_;
  const Point q = path_.snapPoint(pointer, kPointSnapAccuracy);
  Point result = q;
  if (modifiers & Qt::MetaModifier) {
    guidelines_.clear();
  } else {
    // snapWithSourceArrays corrects an offset, so the target is expressed as one from the pressed
    // point. With no match, adding it back gives q again.
    Point offset = sub(q, currentPoint_);
    VLEditIconsSnapArrays source;
    source.x = {q.x};
    source.y = {q.y};
    VLEditIconsSnapping::snapWithSourceArrays(source, g.targets, &offset, {double(width()), double(height())},
                                              &guidelines_);
    result = add(currentPoint_, offset);
  }
  // Shift is used when no snapping has changed the pointer's position. The direction counts from
  // the last point of working, the one before the line being placed.
  if (result == pointer && (modifiers & Qt::ShiftModifier) && !working.isEmpty())
    result = VLToolBox::snappedByShiftKeyPoint(pointer, working.mainPointForElementIndex(working.elementCount() - 1));
  working.lineTo(result);
  // Written directly, since the press has registered the path to return to.
  path_ = working;
  update();
}

// Curve tool.

void VLEditIconsView::pressCurve(Point press, bool doubleClick) {
  Gesture& g = *gesture_;
  const Point p = path_.snapPoint(press, kPointSnapAccuracy);
  currentPoint_ = p;
  // The first press sets the start and stops here with follows still false, so dragging does
  // nothing until there is a curve.
  if (drawingState_ == Empty || drawingState_ == Complete) {
    VLEditIconsPath next = path_;
    next.moveTo(p);
    setBezierPath(next);
    startPoint_ = p;
    drawingState_ = Started;
    updateControls();
    update();
    return;
  }
  if (doubleClick) {
    VLEditIconsPath next = path_;
    next.closePath();
    setBezierPath(next);
    drawingState_ = Complete;
    update();
    updateControls();
    return;
  }
  drawingState_ = Adding;
  const long last = path_.elementCount() - 1;
  // After a move or a line the first control point lies on the previous main point. After a curve
  // it mirrors that curve's second one, so the two join smoothly: end (10,0) with control (8,1)
  // gives (12,-1).
  Point c1 = path_.mainPointForElementIndex(last);
  if (path_.lastElement() == Kind::CurveTo) {
    const auto& e = path_.elementAt(last);
    c1 = {2 * e.points[2].x - e.points[1].x, 2 * e.points[2].y - e.points[1].y};
  }
  VLEditIconsPath next = path_;
  // The second control point starts on the end point; dragCurve pulls it out.
  next.curveTo(c1, p, p);
  setBezierPath(next);
  g.follows = true;
  updateControls();
  update();
}

void VLEditIconsView::dragCurve(Point pointer) {
  const Point p = currentPoint_;
  VLEditIconsPath next = path_.bezierPathByRemovedLastElement();
  const auto& e = path_.elementAt(path_.elementCount() - 1);
  // The pointer holds the handle of the next curve, so this curve gets its mirror image. With p at
  // (10,0) and the pointer at (13,2) the control point is (7,-2), and the next press mirrors it
  // back to (13,2).
  next.curveTo(e.points[0], {2 * p.x - pointer.x, 2 * p.y - pointer.y}, p);
  setBezierPath(next);
  updateControls();
  update();
}

void VLEditIconsView::releaseCurve() {
  drawingState_ = Adding;
  // Checked at the release and not at the press, so that the last curve can still be shaped before
  // the subpath closes.
  if (currentPoint_ == subpathStart()) {
    VLEditIconsPath next = path_;
    next.closePath();
    setBezierPath(next);
    setTool(Tool::Select);
    drawingState_ = Complete;
  }
  updateControls();
  update();
}

// Rectangle and oval tools.

VLEditIconsPath VLEditIconsView::shapePath(const VLEditIconsPath& base, Point s, Point c, bool square) const {
  double w = std::abs(c.x - s.x), h = std::abs(c.y - s.y);
  // A square takes the shorter side, so it doesn't reach past the pointer.
  if (square) w = h = std::min(w, h);
  // The shape stays attached to s when dragged left or down. From s (100,100) to c (60,130) a
  // square has side 30 and begins at x 70, y 100.
  const double x = c.x >= s.x ? s.x : s.x - w;
  const double y = c.y >= s.y ? s.y : s.y - h;
  const Rect r(x, y, w, h);
  vl::BezierPath shape = tool_ == Tool::Circle || (gesture_ && gesture_->tool == Tool::Circle)
                             ? vl::BezierPath::withOvalInRect(r)
                             : vl::BezierPath::withRect(r);
  // Dragging downwards reverses the direction of the outline, so the drag also decides which way
  // round the shape runs.
  if (c.y < s.y) shape = shape.reversed();
  VLEditIconsPath out = base;
  const VLEditIconsPath added = VLEditIconsPath::withBezierPath(shape);
  for (const auto& e : added.elements()) out.append(e);
  return out;
}

void VLEditIconsView::pressShape(Point press) {
  Gesture& g = *gesture_;
  const Point s = path_.snapPoint(press, kPointSnapAccuracy);
  startPoint_ = currentPoint_ = s;
  // Each drag builds the shape on this path again; building on path_ would pile up one shape per
  // move.
  g.base = path_;
  path_ = shapePath(g.base, s, s, false);
  update();
}

void VLEditIconsView::dragShape(Point pointer, Qt::KeyboardModifiers modifiers) {
  Gesture& g = *gesture_;
  // Snaps to the points of base, because path_ holds the preview and the corner would catch on the
  // shape itself.
  currentPoint_ = g.base.snapPoint(pointer, kPointSnapAccuracy);
  path_ = shapePath(g.base, startPoint_, currentPoint_, modifiers & Qt::ShiftModifier);
  updateControls();
  update();
}

void VLEditIconsView::releaseShape(Point, Qt::KeyboardModifiers modifiers) {
  Gesture& g = *gesture_;
  drawingState_ = Complete;
  const VLEditIconsPath final = shapePath(g.base, startPoint_, currentPoint_, modifiers & Qt::ShiftModifier);
  // The preview has to go first: setBezierPath saves path_ for undo, and that must be the path
  // without the shape.
  path_ = g.base;
  setBezierPath(final);
  setTool(Tool::Select);
  updateControls();
  update();
}

// Add tool.

void VLEditIconsView::pressAdd(Point press) {
  // Starts with the element drawn last and stops after the first insertion. Element 0 is left out
  // because a segment needs the point before it.
  for (long i = path_.elementCount() - 1; i >= 1; --i) {
    const Kind kind = path_.kindAt(i);
    if (kind == Kind::MoveTo) continue;
    if (path_.kindAt(i - 1) == Kind::ClosePath) continue;
    const Point a = path_.mainPointForElementIndex(i - 1);
    if (kind == Kind::CurveTo) {
      const auto& e = path_.elementAt(i);
      const Point curve[4] = {a, e.points[0], e.points[1], e.points[2]};
      double t = 0;
      // A box of 3 by 3 around the press is the tolerance for curves; t tells where on the curve
      // the hit lies.
      if (!VLToolBox::intersectsCurve(curve, Rect(press.x - 1.5, press.y - 1.5, 3, 3), &t)) continue;
      const double u = 1 - t;
      auto lerp = [u](Point p, Point q) { return Point{(1 - u) * p.x + u * q.x, (1 - u) * p.y + u * q.y}; };
      // De Casteljau's construction, which splits the curve without changing its shape. For (0,0),
      // (0,4), (4,4), (4,0) and u = 0.5 it gives p01 (0,2), p12 (2,4), p23 (4,2), then p012 (1,3),
      // p123 (3,3) and the new main point (2,3).
      const Point p01 = lerp(curve[0], curve[1]), p12 = lerp(curve[1], curve[2]), p23 = lerp(curve[2], curve[3]);
      const Point p012 = lerp(p01, p12), p123 = lerp(p12, p23), p0123 = lerp(p012, p123);
      {
        EditGroup group(*undoManager_);
        setBezierPath(path_.bezierPathByReplacingElementAtIndex(i, Kind::CurveTo, {p01, p012, p0123}, Kind::CurveTo,
                                                                {p123, p23, curve[3]}));
      }
      setTool(Tool::Select);
      update();
      updateControls();
      return;
    }
    // A closing stroke has no point of its own; it ends at the start of its subpath.
    const Point b = kind == Kind::LineTo ? path_.elementAt(i).points[0] : path_.previousMoveToPointForElementIndex(i);
    const Point n = VLToolBox::nearestPointToPoint(press, a, b);
    // Presses near either end are refused, since the new point would lie almost on top of an
    // existing one.
    if (VLToolBox::distance(press, a) > kAddTolerance && VLToolBox::distance(press, n) <= kAddTolerance &&
        VLToolBox::distance(press, b) > kAddTolerance) {
      setBezierPath(path_.bezierPathByReplacingElementAtIndex(i, Kind::LineTo, {n}, Kind::LineTo, {b}));
      setTool(Tool::Select);
      update();
      updateControls();
      return;
    }
  }
}

// --- keyboard ------------------------------------------------------------------------------------

const std::vector<VLEditIconsView::KeyBinding>& VLEditIconsView::keyTable() {
  // Option is Alt and Command is Ctrl; the Mac's Delete is Backspace here,
  // and the forward Delete key does the same.
  static const std::vector<KeyBinding> table = {
      {37, Qt::Key_L, Qt::AltModifier, false, &VLEditIconsView::lineButtonClick},
      {8, Qt::Key_C, Qt::AltModifier, false, &VLEditIconsView::curveButtonClick},
      {15, Qt::Key_R, Qt::AltModifier, false, &VLEditIconsView::rectButtonClick},
      {31, Qt::Key_O, Qt::AltModifier, false, &VLEditIconsView::circleButtonClick},
      {69, Qt::Key_Plus, Qt::AltModifier | Qt::KeypadModifier, false, &VLEditIconsView::addButtonClick},
      {51, Qt::Key_Backspace, Qt::NoModifier, true, &VLEditIconsView::removeButtonClick},
      {51, Qt::Key_Delete, Qt::NoModifier, true, &VLEditIconsView::removeButtonClick},
      {49, Qt::Key_Space, Qt::AltModifier, false, &VLEditIconsView::clearAll},
      {0, Qt::Key_A, Qt::ControlModifier, false, &VLEditIconsView::selectAll},
      {1, Qt::Key_S, Qt::AltModifier, false, &VLEditIconsView::selectButtonClick},
  };
  return table;
}

void VLEditIconsView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Undo)) return undo();
  if (event->matches(QKeySequence::Redo)) return redo();
  // Unless the entry accepts any modifiers, they must match exactly, so Alt with L doesn't fire
  // while Shift is held too.
  for (const KeyBinding& binding : keyTable())
    if (event->key() == binding.key && (binding.anyModifiers || event->modifiers() == binding.modifiers))
      return (this->*binding.action)();
  // The keypad flag is removed because the test for Control alone compares the whole set of
  // modifiers.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::ControlModifier && event->key() == Qt::Key_D) return duplicate();
  // The arrows move the selection by 1, with Shift by 5.
  const double step = mods & Qt::ShiftModifier ? 5 : 1;
  switch (event->key()) {
    // Positive y is up in the path's coordinates, unlike in the widget's.
    case Qt::Key_Up: return moveSelection({0, step});
    case Qt::Key_Down: return moveSelection({0, -step});
    case Qt::Key_Left: return moveSelection({-step, 0});
    case Qt::Key_Right: return moveSelection({step, 0});
    default: break;
  }
  // Keys without a use here go on to the base class, which lets a parent handle them.
  QWidget::keyPressEvent(event);
}

// --- drawing --------------------------------------------------------------------------------------

void VLEditIconsView::drawGrid(QPainter& painter) const {
  QPen pen(QColor::fromRgbF(0.7, 0.7, 0.7), 0.5);
  painter.setPen(pen);
  const double dpr = devicePixelRatioF();
  // Moves a line to the middle of a device pixel, so that it doesn't blur over two. At a ratio of
  // 2, 10.3 becomes (20 + 0.5) / 2 = 10.25.
  auto align = [dpr](double v) { return (std::floor(v * dpr) + 0.5) / dpr; };
  for (double x : VLEditIconsSnapping::gridLines(horizontalOrigin_, gridStep_, width()))
    painter.drawLine(QPointF(align(x), 0), QPointF(align(x), height()));
  for (double y : VLEditIconsSnapping::gridLines(verticalOrigin_, gridStep_, height()))
    painter.drawLine(QPointF(0, align(y)), QPointF(width(), align(y)));
}

void VLEditIconsView::drawSelection(QPainter& painter) const {
  const double dpr = devicePixelRatioF();
  const QColor blue = QColor::fromRgbF(0, 0, 1, 1);
  QPainterPath markers, handles;
  auto handleTo = [&](Point from, Point control) {
    handles.moveTo(qp(from));
    handles.lineTo(qp(control));
    handles.addEllipse(qr(pretty(Rect(control.x - 2, control.y - 2, 4, 4), dpr)));
  };
  const long count = path_.elementCount();
  if (!selected_.empty() && isMainPointSelected_) {
    for (long i : selected_) {
      // Indexes past the end can remain from a longer path and are skipped.
      if (i >= count) continue;
      const auto& e = path_.elementAt(i);
      const Rect box = pretty(Rect(e.endPoint().x - 3, e.endPoint().y - 3, 6, 6), dpr);
      switch (e.type) {
        case Kind::MoveTo:
          // A move among the last two elements gets no marker: with 5 elements, moves at 0 to 2
          // do. This leaves out the move that follows a final close.
          if (i < count - 2) markers.addRect(qr(box));
          break;
        case Kind::LineTo:
          markers.addRect(qr(box));
          break;
        case Kind::CurveTo:
          markers.addEllipse(qr(box));
          handleTo(e.points[2], e.points[1]);
          break;
        case Kind::ClosePath:
          continue;
      }
      // The handle leaving this point is stored in the next element, as its first control point.
      if (i + 1 < count && path_.kindAt(i + 1) == Kind::CurveTo) handleTo(e.endPoint(), path_.elementAt(i + 1).points[0]);
      // At the seam of a closed subpath the next curve is the first one after the move, so the
      // leaving handle is taken from there.
      if (i + 1 < count && path_.isElementClosePathWithZeroLengthAtIndex(i + 1)) {
        const long first = path_.indexOfPreviousMoveToPointForElementIndex(i) + 1;
        if (first > 0 && first < count && path_.kindAt(first) == Kind::CurveTo)
          handleTo(e.endPoint(), path_.elementAt(first).points[0]);
      }
      // The other direction across the seam: the handle arriving at the start belongs to the curve
      // just before the close.
      if (e.type == Kind::MoveTo) {
        const long close = path_.indexOfNextClosePathElementForElementIndex(i);
        if (close > 0 && path_.isElementClosePathWithZeroLengthAtIndex(close) &&
            path_.kindAt(close - 1) == Kind::CurveTo)
          handleTo(e.points[0], path_.elementAt(close - 1).points[1]);
      }
    }
  } else if (selected_.size() == 1 && !isMainPointSelected_) {
    const long i = *selected_.begin();
    if (i < count && path_.kindAt(i) == Kind::CurveTo) {
      const auto& e = path_.elementAt(i);
      // Shows the selected handle together with the opposite one at the same main point, which a
      // drag may turn along.
      if (indexOfSelectedAssPoint_ == 1) {
        handleTo(e.points[2], e.points[1]);
        const long out = path_.outgoingHandleElementForElementIndex(i);
        if (out >= 0) handleTo(e.points[2], path_.elementAt(out).points[0]);
      } else if (indexOfSelectedAssPoint_ == 0 && i > 0) {
        const Point shared = path_.mainPointForElementIndex(i - 1);
        handleTo(shared, e.points[0]);
        const long in = path_.incomingHandleElementForElementIndex(i - 1);
        if (in >= 0) handleTo(shared, path_.elementAt(in).points[1]);
      }
    }
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(blue);
  painter.drawPath(markers);
  // Handles were collected for each selected element but are drawn for a single one, to keep
  // larger selections readable.
  if (selected_.size() == 1) {
    // Painted twice because the connecting lines have no area and need a stroke, while the dots at
    // their ends are filled.
    painter.setPen(QPen(blue, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(handles);
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawPath(handles);
  }
}

void VLEditIconsView::drawGuidelines(QPainter& painter) const {
  const double width = 1 / devicePixelRatioF();
  for (const auto* line : {&guidelines_.xAxis, &guidelines_.yAxis}) {
    if (line->size() < 2) continue;
    const QPointF a(std::round((*line)[0].x) + 0.5, std::round((*line)[0].y) + 0.5);
    const QPointF b(std::round((*line)[1].x) + 0.5, std::round((*line)[1].y) + 0.5);
    QPen blue(QColor::fromRgbF(0, 0, 1), width);
    blue.setDashPattern({3, 2});
    blue.setDashOffset((*line)[1].x);
    painter.setPen(blue);
    painter.drawLine(a, b);
    QPen white(Qt::white, width);
    // Both patterns repeat after five pen widths, so blue and white keep the same position to each
    // other along the whole line.
    white.setDashPattern({2, 3});
    white.setDashOffset((*line)[1].x + 3);
    painter.setPen(white);
    painter.drawLine(a, b);
  }
}

void VLEditIconsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(editorPen());
  // Flips the painter so that y points up. From here on path coordinates are used as they are,
  // without widgetPoint.
  painter.translate(0, height());
  painter.scale(1, -1);
  painter.fillRect(QRectF(0, 0, width(), height()), QColor::fromRgbF(0.85, 0.85, 0.85));
  if (gridVisible_) drawGrid(painter);

  const QPainterPath outline = VelloraInterfaceAdditions::painterPath(path_.bezierPath());
  // Painted over the grid, so the grid doesn't show through the shape. Markers, selection and
  // guidelines follow on top.
  painter.fillPath(outline, QColor::fromRgbF(0.9, 0.9, 0.9));
  QPen stroke = editorPen();
  stroke.setWidthF(1);
  painter.strokePath(outline, stroke);

  const double dpr = devicePixelRatioF();
  const auto markers = path_.pointMarkers(drawingState_ == Started);
  QPainterPath first, second;
  for (const Rect& r : markers.squares) first.addRect(qr(pretty(r, dpr)));
  for (const Rect& r : markers.circles) first.addEllipse(qr(pretty(r, dpr)));
  if (markers.tailStart && markers.tailEnd) {
    second.addEllipse(qr(pretty(Rect(markers.tailEnd->x - 3, markers.tailEnd->y - 3, 6, 6), dpr)));
    second.moveTo(qp(*markers.tailStart));
    second.lineTo(qp(*markers.tailEnd));
  }
  painter.fillPath(first, QColor::fromRgbF(1, 1, 1, 0.8));
  painter.strokePath(first, QPen(QColor::fromRgbF(0, 0, 0.5, 1), 0.5));
  const QColor halfBlue = QColor::fromRgbF(0, 0, 1, 0.5);
  painter.fillPath(second, halfBlue);
  painter.strokePath(second, QPen(halfBlue, 1));

  // Either side is enough, as a drag straight across or straight up gives a rectangle with one
  // side 0; the release sets both to 0.
  if (selectBox_.width() != 0 || selectBox_.height() != 0)
    painter.fillRect(qr(selectBox_), QColor::fromRgbF(0.5, 0.5, 0.5, 0.2));
  drawSelection(painter);
  drawGuidelines(painter);
}
