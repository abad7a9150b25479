#pragma once
// VLViewMouseHandler: what the canvas hands its mouse input to. The canvas
// turns Qt's press, move and release events into these calls, with the
// pointer in document coordinates (points, y up); the handler runs the
// gesture (selection, rubber band, moving, handles, envelope points) on the
// canvas it is installed in and answers the hover cursor.
//
// A press starts a gesture: mouseDown, then mouseDragged for every move
// with a button held and for every change of the modifier keys while the
// button is down (the event then carries the last pointer position), then
// mouseUp. Double clicks arrive as a mouseDown whose event type is
// QEvent::MouseButtonDblClick; right and middle presses arrive the same way
// (check event.button()). Moves without a button call mouseMoved, after which
// the canvas shows cursorAt() for that point (outside pan mode). After a
// gesture, a mode change or a change of pan mode the canvas asks cursorAt()
// again; the handler can ask for it with VLView::invalidateCursor().
#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

#include "Platform/Foundation/Geometry.h"

class VLView;

class VLViewMouseHandler {
 public:
  virtual ~VLViewMouseHandler() = default;

  virtual void mouseDown(QMouseEvent& event, vl::Point point) = 0;
  virtual void mouseDragged(QMouseEvent& event, vl::Point point) = 0;
  virtual void mouseUp(QMouseEvent& event, vl::Point point) = 0;
  virtual void mouseMoved(QMouseEvent& event, vl::Point point) {
    (void)event;
    (void)point;
  }
  // A wheel turn over the canvas; answer true to take it, false to let the
  // scroll area scroll.
  virtual bool wheel(QWheelEvent& event, vl::Point point) {
    (void)event;
    (void)point;
    return false;
  }
  // The cursor shown over the point while no button is held.
  virtual QCursor cursorAt(vl::Point point) const {
    (void)point;
    return QCursor(Qt::ArrowCursor);
  }

  // The canvas this handler is installed in (set by VLView::setMouseHandler).
  VLView* view() const { return view_; }

 private:
  friend class VLView;
  VLView* view_ = nullptr;
};
