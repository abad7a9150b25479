#pragma once
// VLSharpView: the self-drawn frame of the dark windows and panels. It paints
// the frame from nine bundle pictures, watches the mouse over its window's
// head buttons, and moves its window by a drag, or resizes it from the 16 x 16
// square at its lower right corner.
//
// A child whose tag is 12 (a VLBackgroundView tag or the "tag" property)
// docks at the top right: the frame stops at its left, the right edge is
// shortened by its height and the top right corner is not drawn.
#include <QPoint>
#include <QRect>
#include <QWidget>

class VLSharpView : public QWidget {
  Q_OBJECT

 public:
  explicit VLSharpView(QWidget* parent = nullptr);

  bool isResizing() const { return isResizing_; }
  bool isDragging() const { return isDragging_; }
  bool isResizeble() const { return bResizeble_; }
  void setResizeble(bool resizable);

  // The docked child of tag 12, if any.
  QWidget* taggedSubview() const;
  static int tagOf(const QWidget* view);

  // The rectangle over the head buttons and the full-screen button, chosen by
  // the class of the window (empty for other windows); rebuilt by changeTrackingRect().
  QRectF headButtonsRect() const { return headRect_; }
  QRectF fullScreenRect() const { return fullScreenRect_; }
  void changeTrackingRect();

  // Replaces the view's children (except those kept) by the children of
  // `from`, which is deleted; the kept ones are raised above the new ones.
  void takeSubviewsOf(QWidget* from, const QList<QWidget*>& keep);
  // The frame lowered so that its top lies below the top of the primary
  // screen's available area.
  static QRect frameBelowScreenTop(const QRect& frame);

  // The frame of a resize drag from the start frame by the mouse offset
  // (positive y downwards): the top edge stays, the size is kept within the
  // positive minimum and maximum.
  static QRect resizedFrame(const QRect& start, QPoint delta, QSize minimum, QSize maximum);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  void trackMouse(QPointF local);
  void tellWindow(bool over);

  bool isResizing_ = false;
  bool isDragging_ = false;
  bool bResizeble_ = true;
  QRect startWindowFrame_;
  QPoint startLocation_;
  QRectF headRect_, fullScreenRect_;
  bool mouseInside_ = false;
};
