/*
 * Forwards the presses, wheel turns and keys it receives to the delegate, passing the view itself
 * along so that one delegate can tell several views apart. A press takes the focus first, so later
 * keys arrive here; unclaimed keys go to QWidget.
 */
#include "Canvas/VL3ControlView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

VL3ControlView::VL3ControlView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("3D controls"));
}

void VL3ControlView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (delegate_) delegate_->controlViewMouseDown(this, event);
}

void VL3ControlView::wheelEvent(QWheelEvent* event) {
  if (delegate_) delegate_->controlViewScrollWheel(this, event);
}

void VL3ControlView::keyPressEvent(QKeyEvent* event) {
  if (delegate_) delegate_->controlViewKeyDown(this, event);
  else QWidget::keyPressEvent(event);
}

void VL3ControlView::keyReleaseEvent(QKeyEvent* event) {
  if (delegate_) delegate_->controlViewKeyUp(this, event);
  else QWidget::keyReleaseEvent(event);
}
