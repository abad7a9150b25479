/*
 * Joins user input, the angle maths in the cell and the painting of the dial. Mouse input becomes
 * an offset from the centre, while keys and wheel become a new angle in degrees; both routes end
 * in changed(), which repaints and emits the signal. The knob is never stored as a position:
 * knobRect() works it out from the cell's angle and radii, so the radii must be laid out again
 * whenever the widget's size changes.
 */
#include "Controls/VLCircularSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Controls/VLControlsDrawing.h"
#include "Controls/VLSkin.h"

VLCircularSlider::VLCircularSlider(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Angle"));
  cell_.layoutForDiameter(std::min(width(), height()));
}

// Callers read the angle before they alter the cell and pass it in, so the signal goes out only on
// a real difference. Setting the same angle again does not emit, which stops two bound objects
// from echoing each other.
void VLCircularSlider::changed(double before) {
  update();
  if (cell_.angle() != before) Q_EMIT angleChanged(cell_.angle());
}

void VLCircularSlider::setAngle(double radians) {
  const double before = cell_.angle();
  cell_.setAngle(radians);
  changed(before);
}

double VLCircularSlider::angleDegree() const { return angle() * 180 / std::numbers::pi; }
void VLCircularSlider::setAngleDegree(double degrees) { setAngle(degrees * std::numbers::pi / 180); }

// The stored angle stays the same and no signal is sent; the knob moves because the angle is now
// measured from another side.
void VLCircularSlider::setOriginOrientation(int32_t orientation) {
  cell_.setOriginOrientation(orientation);
  update();
}

void VLCircularSlider::setClockwise(bool clockwise) {
  cell_.setClockwise(clockwise);
  update();
}

void VLCircularSlider::setOffsetXY(double x, double y, bool snap) {
  const double before = cell_.angle();
  cell_.setOffset(x, y, snap);
  changed(before);
}

QPointF VLCircularSlider::dialCenter() const { return QRectF(rect()).center(); }

QRectF VLCircularSlider::knobRect() const {
  const vl::Point o = cell_.offset();
  const double b = cell_.ballRadius();
  // The cell counts y upwards and the widget downwards, hence the minus sign.
  const QPointF c = dialCenter() + QPointF(o.x, -o.y);
  return QRectF(c.x() - b, c.y() - b, 2 * b, 2 * b);
}

void VLCircularSlider::resizeEvent(QResizeEvent*) { cell_.layoutForDiameter(std::min(width(), height())); }

void VLCircularSlider::trackingWithPoint(QPointF point, Qt::KeyboardModifiers modifiers) {
  const QPointF d = point - dialCenter();
  double x = d.x(), y = -d.y();
  const double length = std::hypot(x, y);
  // Keeps the direction and drops the distance: a pointer 3 right and 4 above the centre gives 0.6
  // and 0.8 of maxRadius. At the exact centre there is no direction, so (0, 0) is passed on and
  // the division by zero is avoided.
  if (length > 0) {
    x = x / length * cell_.maxRadius();
    y = y / length * cell_.maxRadius();
  }
  setOffsetXY(x, y, modifiers & Qt::ShiftModifier);
}

void VLCircularSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  trackingWithPoint(event->position(), event->modifiers());
}

void VLCircularSlider::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) trackingWithPoint(event->position(), event->modifiers());
}

void VLCircularSlider::keyPressEvent(QKeyEvent* event) {
  const double step = event->modifiers() & Qt::ShiftModifier ? 15 : 1;
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
      // The cell wraps the result: 350 plus 15 becomes 5, and 0 less 1 becomes 359.
      setAngleDegree(angleDegree() + step);
      return;
    case Qt::Key_Left:
    case Qt::Key_Down:
      setAngleDegree(angleDegree() - step);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void VLCircularSlider::wheelEvent(QWheelEvent* event) {
  // Whole steps of 120 count: 240 gives 2, while 90 gives 0 and the event is left to the parent.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return event->ignore();
  setAngleDegree(angleDegree() + steps * (event->modifiers() & Qt::ShiftModifier ? 15 : 1));
  event->accept();
}

void VLCircularSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPointF c = dialCenter();
  const double r = std::min(width(), height()) / 2.0 - 1;
  if (r <= 0) return;
  const bool enabled = isEnabled();
  // The dial: a dark recessed disc with a light lower rim.
  QLinearGradient rim(c - QPointF(0, r), c + QPointF(0, r));
  rim.setColorAt(0, QColor(20, 20, 20));
  rim.setColorAt(1, QColor(110, 110, 110));
  p.setPen(Qt::NoPen);
  p.setBrush(rim);
  p.drawEllipse(c, r, r);
  QRadialGradient face(c - QPointF(0, r * 0.4), r * 1.3);
  face.setColorAt(0, enabled ? QColor(78, 78, 78) : QColor(70, 70, 70));
  face.setColorAt(1, enabled ? QColor(44, 44, 44) : QColor(52, 52, 52));
  p.setBrush(face);
  p.drawEllipse(c, r - 1.5, r - 1.5);
  // The knob.
  VLControlsDrawing::drawKnob(p, knobRect(), enabled);
  if (hasFocus()) VLSkin::drawFocusRing(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), r);
}
