/*
 * Runs an on/off switch: cell_ holds the state, tracking flag and knob travel, while the widget
 * supplies events, timer and repaints. A click reaches toggleAnimated through QAbstractButton; it
 * starts the travel, sets the new state and starts the timer. Each timeout then moves the knob one
 * tick until the cell reports arrival.
 */
#include "Controls/VLSwitchButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "Controls/VLSkin.h"

VLSwitchButton::VLSwitchButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Switch"));
  // Checked mirrors the state, so assistive tools read it; clicks go through toggleAnimated.
  setCheckable(true);
  animationTimer_.setInterval(kTickInterval);
  connect(&animationTimer_, &QTimer::timeout, this, [this] {
    if (!cell_.tick(width())) animationTimer_.stop();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, &VLSwitchButton::toggleAnimated);
  resize(sizeHint());
  // Comes after resize because the knob's resting place depends on the width.
  cell_.setState(0, width());
}

QSize VLSwitchButton::sizeHint() const { return {43, 18}; }

void VLSwitchButton::setState(int state) {
  const int before = cell_.state();
  cell_.setState(state, width());
  if (isChecked() != (cell_.state() != 0)) setChecked(cell_.state() != 0);
  update();
  // Compares states already reduced to 0 or 1, so setState(5) on a switch that is on emits
  // nothing.
  if (cell_.state() != before) Q_EMIT stateChanged(cell_.state());
}

void VLSwitchButton::setObjectValue(double value) {
  // 0.7 truncates to 0 and is off; -1.2 truncates to -1 and is on.
  setState(std::isfinite(value) && std::trunc(value) != 0 ? 1 : 0);
}

// The base class would flip the checked flag here; left empty, a click changes it only through
// setState.
void VLSwitchButton::nextCheckState() {}

void VLSwitchButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // The resting place on the right moves with the width. During a travel tick reads the current
  // width itself.
  if (!cell_.isAnimation()) cell_.setState(cell_.state(), width());
}

void VLSwitchButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!isEnabled()) painter.setOpacity(0.5);
  cell_.draw(painter, QRectF(rect()));
  if (hasFocus()) VLSkin::drawFocusRing(painter, QRectF(rect()).adjusted(1, 2, -2, -2), 7);
}

void VLSwitchButton::mousePressEvent(QMouseEvent* event) {
  // The base class never sees this press, and tracking stays off, so the matching release is
  // dropped too and no click follows.
  if (cell_.isAnimation()) {
    event->accept();
    return;
  }
  cell_.setTracking(true);
  update();
  QAbstractButton::mousePressEvent(event);
}

void VLSwitchButton::mouseReleaseEvent(QMouseEvent* event) {
  const bool tracked = cell_.isTracking();
  cell_.setTracking(false);
  update();
  if (tracked) QAbstractButton::mouseReleaseEvent(event);
}

void VLSwitchButton::keyPressEvent(QKeyEvent* event) {
  if (cell_.isAnimation() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select)) {
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void VLSwitchButton::toggleAnimated() {
  const int before = cell_.state();
  // Must come before setState, which would otherwise put the knob at its new side at once and
  // leave nothing to animate.
  cell_.startAnimation(before);
  setState(before ? 0 : 1);
  animationTimer_.start();
}
