/*
 * Filters the events of one widget and turns a left-button press, move and release into moves of
 * its window, consuming the events it uses. The press records where pointer and window were, and
 * later moves are measured from there.
 */
#include "Controls/VLWindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

VLWindowDrag::VLWindowDrag(QWidget* view) : QObject(view), view_(view) { view->installEventFilter(this); }

bool VLWindowDrag::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !enabled_ || view_->window() == view_) return false;
      moving_ = true;
      dragStart_ = mouse->globalPosition().toPoint();
      windowStart_ = view_->window()->pos();
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!moving_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      // With the press at (100, 100) and the window at (40, 50), a pointer at (110, 105) puts the
      // window at (50, 55).
      view_->window()->move(windowStart_ + mouse->globalPosition().toPoint() - dragStart_);
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!moving_) return false;
      moving_ = false;
      return true;
    default:
      return false;
  }
}
