#pragma once
// VLEditIconsView: the drawing surface of the shape editor. It holds one
// path (VLEditIconsPath), draws it over a grey ground and an optional grid
// aligned with the sheet's rulers, marks its points and the selection, and
// edits it with the pointer tools (select, line, curve, rectangle, oval, add
// point, remove point), the point-type conversions, the keyboard and its
// own undo history, separate from any document's.
//
// Its bounds are in points with y up (0, 0 at the lower left); widget
// positions convert with viewPoint() and widgetPoint().
#include <QAbstractButton>
#include <QPen>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "Canvas/ShapeEditor/VLEditIconsPath.h"
#include "Canvas/ShapeEditor/VLEditIconsSnapping.h"
#include "Platform/Foundation/UndoManager.h"

class QAction;
class QMenu;

class VLEditIconsView : public QWidget {
  Q_OBJECT

 public:
  enum class Tool { Select, Line, Curve, Rect, Circle, Remove, Add, Clear, PointType };
  static constexpr int kToolCount = 9;

  // Drawing states: nothing drawn yet, a subpath started, segments being
  // added, the drawing complete.
  enum DrawingState { Empty = 0, Started = 1, Adding = 2, Complete = 3 };

  // Pointer-tool constants in points.
  static constexpr double kSelectAccuracy = 4;
  static constexpr double kPointSnapAccuracy = 3;
  static constexpr double kAddTolerance = 3;
  static constexpr double kEdgeMargin = 3;
  static constexpr double kDuplicateOffset = 5;

  // The undo action names of the drawing steps.
  struct ActionNames {
    static constexpr const char* moveTo = "moveTo";
    static constexpr const char* lineTo = "lineTo";
    static constexpr const char* closePath = "closePath";
  };

  explicit VLEditIconsView(QWidget* parent = nullptr);
  ~VLEditIconsView() override;

  // The pen the editor starts its own drawing with (width 2, round caps and
  // joins); it is the view's painter state only, never a process default.
  static QPen editorPen();

  // --- the path -------------------------------------------------------------------
  // A cleaned copy fitted into the bounds inset by a tenth on each side;
  // nothing (or a path without elements) starts an empty drawing. Clears the
  // undo history.
  void loadBezierPath(const std::optional<vl::BezierPath>& path);
  const VLEditIconsPath& bezierPath() const { return path_; }
  VLEditIconsPath cloneBezierPath() const { return path_; }
  // Registers the restoring of the current path on the undo history, then
  // makes the given one current.
  void setBezierPath(const VLEditIconsPath& path);

  vl::UndoManager& undoManager() { return *undoManager_; }

  // --- grid and rulers -------------------------------------------------------------
  double gridStep() const { return gridStep_; }
  void setGridStep(double step);
  bool gridVisible() const { return gridVisible_; }
  // Also stores the preference "VLIconEditorGridEnabled".
  void setGridVisible(bool visible);
  // The rulers' origin offsets fix the grid's phase.
  void setRulerOriginOffsets(double horizontal, double vertical);
  double horizontalOriginOffset() const { return horizontalOrigin_; }
  double verticalOriginOffset() const { return verticalOrigin_; }

  // --- the sheet's buttons ------------------------------------------------------------
  void setToolButton(Tool tool, QAbstractButton* button);
  QAbstractButton* toolButton(Tool tool) const { return buttons_[static_cast<size_t>(tool)]; }
  void setOkButton(QAbstractButton* button) { okButton_ = button; }
  void setGridButton(QAbstractButton* button);

  // --- state ----------------------------------------------------------------------------
  Tool currentTool() const { return tool_; }
  int drawingState() const { return drawingState_; }
  const VLEditIconsPath::IndexSet& selectedElements() const { return selected_; }
  bool isMainPointSelected() const { return isMainPointSelected_; }
  int indexOfSelectedAssPoint() const { return indexOfSelectedAssPoint_; }
  const VLEditIconsGuidelines& guidelines() const { return guidelines_; }
  vl::Rect selectBox() const { return selectBox_; }
  bool hasStartPath() const { return startPath_.has_value(); }
  // Selects the given elements as main points.
  void selectElements(const VLEditIconsPath::IndexSet& elements);

  vl::Point viewPoint(const QPointF& widgetPosition) const;
  QPointF widgetPoint(vl::Point viewPoint) const;

  // --- tools and commands -------------------------------------------------------------
  void selectButtonClick();
  void lineButtonClick();
  void curveButtonClick();
  void rectButtonClick();
  void circleButtonClick();
  void addButtonClick();
  void removeButtonClick();
  void choosePointType();
  QMenu* pointTypeMenu();
  void makeCornerPoint();
  void makeSharpPoint();
  void makeSmoothPoint();
  void updateControls();

  // Ends the edit: tags 1 and 100 clean the path and clear the history;
  // every tag is emitted as completed().
  void complete(int tag);
  void revert();

  void moveTo(vl::Point p);
  void lineTo(vl::Point p);
  void closePath();
  void undo();
  void redo();
  void selectAll();
  bool isSelectedAll() const;
  void clearAll();
  // With everything selected: appends a copy moved by (5, 5) and selects it.
  void duplicate();
  // Moves the selected main points without recording undo.
  void moveSelection(vl::Point offset);

  // Undo primitives: moving points by an offset with the inverse recorded,
  // and recording only the inverse of a move already made.
  void withUndoRelativeMoveElementIndexSet(const VLEditIconsPath::IndexSet& indexes, vl::Point offset);
  void undoRelativeMoveElementIndexSet(const VLEditIconsPath::IndexSet& indexes, vl::Point offset);
  void withUndoRelativeMoveElementIndex(long index, int assPointIndex, vl::Point offset);
  void undoRelativeMoveElementIndex(long index, int assPointIndex, vl::Point offset);

  // The Edit commands of the editor (its context menu and shortcuts):
  // undo, redo, select all, duplicate and the three point-type conversions.
  enum class Command { Undo, Redo, SelectAll, Duplicate, CornerPoint, SmoothPoint, SharpPoint };
  static constexpr int kCommandCount = 7;
  QAction* commandAction(Command command) const { return actions_[static_cast<size_t>(command)]; }
  // Undo and redo when the history can, select all when there is a path;
  // duplicate and the conversions always.
  void validateActions();
  QMenu* editMenu();

  // The editor's keys, tested in order: the platform's virtual key code
  // they stand for, the Qt key and modifiers, and the command.
  struct KeyBinding {
    int virtualKeyCode;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool anyModifiers;
    void (VLEditIconsView::*action)();
  };
  static const std::vector<KeyBinding>& keyTable();

  QSize sizeHint() const override;

 Q_SIGNALS:
  void completed(int tag);
  // The pointer's position in the view's points, for the ruler markers.
  void markersLocationChanged(QPointF location);
  void controlsChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Gesture;

  void press(vl::Point p, Qt::KeyboardModifiers modifiers, bool doubleClick);
  void drag(vl::Point p, Qt::KeyboardModifiers modifiers);
  void release(vl::Point p, Qt::KeyboardModifiers modifiers);
  void pressSelect(vl::Point p, Qt::KeyboardModifiers modifiers);
  void dragSelect(vl::Point p, Qt::KeyboardModifiers modifiers);
  void releaseSelect();
  void pressLine(vl::Point p, Qt::KeyboardModifiers modifiers, bool doubleClick);
  void dragLine(vl::Point p, Qt::KeyboardModifiers modifiers);
  void pressCurve(vl::Point p, bool doubleClick);
  void dragCurve(vl::Point p);
  void releaseCurve();
  // After undo or redo put a path back: no drawing goes on in an empty or
  // closed path, and an open subpath being drawn is started or adding as its
  // last element says.
  void drawingStateFollowsPath();
  void pressShape(vl::Point p);
  void dragShape(vl::Point p, Qt::KeyboardModifiers modifiers);
  void releaseShape(vl::Point p, Qt::KeyboardModifiers modifiers);
  void pressAdd(vl::Point p);
  VLEditIconsPath shapePath(const VLEditIconsPath& base, vl::Point start, vl::Point current, bool square) const;
  vl::Point subpathStart() const;
  void setTool(Tool tool);
  // The line, curve, rectangle and oval tools; the last two close an open path first.
  void chooseDrawingTool(Tool tool, bool closesOpenPath);
  // Points showing the spline cursor: every main point, and the handles of
  // a single selected element.
  std::vector<vl::Point> cursorPoints() const;
  void updateCursor(vl::Point p);
  void applyConversion(const std::optional<VLEditIconsPath>& converted);
  void drawGrid(QPainter& painter) const;
  void drawSelection(QPainter& painter) const;
  void drawGuidelines(QPainter& painter) const;

  std::unique_ptr<vl::UndoManager> undoManager_;
  VLEditIconsPath path_;
  std::optional<VLEditIconsPath> startPath_;
  int drawingState_ = Empty;
  Tool tool_ = Tool::Line;
  vl::Point startPoint_, currentPoint_;
  VLEditIconsPath::IndexSet selected_;
  vl::Rect selectBox_;
  bool isMainPointSelected_ = false;
  int indexOfSelectedAssPoint_ = -1;
  VLEditIconsGuidelines guidelines_;
  bool gridVisible_ = true;
  double gridStep_ = 50;
  double horizontalOrigin_ = 0;
  double verticalOrigin_ = 0;
  std::array<QPointer<QAbstractButton>, kToolCount> buttons_{};
  QPointer<QAbstractButton> okButton_;
  QPointer<QAbstractButton> gridButton_;
  QMenu* pointTypeMenu_ = nullptr;
  QMenu* editMenu_ = nullptr;
  std::array<QAction*, kCommandCount> actions_{};
  std::unique_ptr<Gesture> gesture_;
};
