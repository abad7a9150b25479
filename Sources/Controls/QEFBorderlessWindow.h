#pragma once
// QEFBorderlessWindow: a transparent top-level window without title bar or
// frame that draws only its content. Dragging anywhere on its background
// moves it; while dragged it snaps to the edges of its screen, stays below the
// top of the primary screen's available area and keeps at least 10 points of
// itself above the bottom of its screen's available area. Ctrl-dragging (and
// any drag while not moveable) reaches the content instead.
//
// As a transient pop-up it can close itself with a short fade-out when it
// stops being the active window (a click outside it), and it can be shown
// beside a rectangle of another window with an arrow pointing at it; it then
// draws a bubble in the background grey behind its content.
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QPropertyAnimation;

// Posted on the default notification centre around every move by dragging,
// with the window as object.
inline constexpr const char* NSWindowWillMoveNotification = "NSWindowWillMoveNotification";
inline constexpr const char* NSWindowDidMoveNotification = "NSWindowDidMoveNotification";

class QEFBorderlessWindow : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool moveable READ isMoveable WRITE setMoveable)

 public:
  // Asked by performClose(); answering false keeps the window open.
  using ShouldClose = std::function<bool(QEFBorderlessWindow*)>;

  explicit QEFBorderlessWindow(QWidget* parent = nullptr);
  ~QEFBorderlessWindow() override;

  bool isMoveable() const { return moveable_; }
  void setMoveable(bool moveable) { moveable_ = moveable; }
  bool inLeftMouseEvent() const { return inLeftMouseEvent_; }

  // The delegate's answer to "should the window close" (none: not asked).
  void setDelegateShouldClose(ShouldClose shouldClose) { delegateShouldClose_ = std::move(shouldClose); }
  // Close command (Ctrl+W): asks the delegate, else the window itself; closes
  // unless the one asked says no.
  void performClose();

  // Snaps the edges of frame (top-left coordinates) to those of screen: an
  // edge whose distance, truncated toward zero, is at most 11 points joins the
  // screen's edge; left, bottom, right, top in that order, so the right edge
  // wins over the left and the top over the bottom. Answers whether any edge
  // snapped.
  static bool dockWindowFrame(QRectF& frame, const QRectF& screen);

  // The frame a drag from startFrame by mouse offset delta gives on a screen
  // with the available and whole geometries (primary: the screen with the
  // menu bar); free: Shift held, no snapping.
  static QRectF draggedFrame(const QRectF& startFrame, QPointF delta, const QRectF& available, const QRectF& whole,
                             bool primary, bool free);

  // Size of the arrow (its depth from the bubble's edge).
  static constexpr int kArrowDepth = 8;
  static constexpr int kArrowHalfWidth = 8;
  // The frame of a pop-up of the size beside the anchor (screen
  // coordinates), on the preferred side when it fits in the available area,
  // else on the opposite side; centred on the anchor along that side and kept
  // inside the area. `side` answers the side used (the anchor's edge).
  static QRect popUpFrame(QSize size, const QRect& anchor, const QRect& available, Qt::Edge preferred,
                          Qt::Edge* side);
  // Shows the window beside the anchor with the arrow pointing at it; the
  // window's contents margins leave room for the arrow.
  void showRelativeToRect(const QRect& anchor, Qt::Edge preferred = Qt::RightEdge);
  // The edge of this window that carries the arrow, and the arrow tip in
  // window coordinates; no arrow until shown beside a rectangle.
  std::optional<Qt::Edge> arrowEdge() const { return arrowEdge_; }
  QPointF arrowTip() const { return arrowTip_; }

  // Fades out and closes when the window stops being active; off by default.
  void setClosesWhenInactive(bool closes) { closesWhenInactive_ = closes; }
  bool closesWhenInactive() const { return closesWhenInactive_; }
  // Fades the window out over a short time, then closes it.
  void fadeOutAndClose();
  bool isFadingOut() const { return fade_ != nullptr; }

 protected:
  // The window's own answer when it has no delegate; none by default.
  virtual std::optional<bool> windowShouldClose() { return std::nullopt; }

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void beginDrag(QPointF globalPosition);

  QPointF originalMouseLocation_;
  QRectF windowFrame_;
  bool inLeftMouseEvent_ = false;
  bool moveable_ = true;
  bool closesWhenInactive_ = false;
  ShouldClose delegateShouldClose_;
  QPropertyAnimation* fade_ = nullptr;
  std::optional<Qt::Edge> arrowEdge_;
  QPointF arrowTip_;
};
