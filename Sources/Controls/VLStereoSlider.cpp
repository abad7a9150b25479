/*
 * Lets the user drag a ball in a pad and reports its offset from the centre. The cell holds the
 * offset, its largest size and the style; the widget turns events into cell calls with y upwards
 * and paints the ball where the cell puts it. Mouse and arrow edits end in changed(), which
 * repaints and emits objectValueChanged if the cell reports a change.
 */
#include "Controls/VLStereoSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Controls/VLSkin.h"

VLStereoSlider::VLStereoSlider(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Offset"));
}

// Repaints in either case, but listeners are not told of calls the cell reports as having no
// effect.
void VLStereoSlider::changed(bool didChange) {
  update();
  if (didChange) Q_EMIT objectValueChanged();
}

void VLStereoSlider::setObjectValue(const vl::Value& value) {
  if (value.type() != vl::Value::Type::Point) return;
  setOffset(value.pointValue());
}

void VLStereoSlider::setOffsetXY(double x, double y) { changed(cell_.setOffset(x, y)); }
void VLStereoSlider::setAngle(double angle) { changed(cell_.setAngle(angle)); }
void VLStereoSlider::setRadius(double radius) { changed(cell_.setRadius(radius)); }
void VLStereoSlider::setAngleAndRadius(double angle, double radius) { changed(cell_.setAngleAndRadius(angle, radius)); }
// A full turn is 2 pi in the cell and 360 here, so pi / 2 reads as 90.
double VLStereoSlider::angleDegree() const { return cell_.angle() * 360 / (2 * std::numbers::pi); }
void VLStereoSlider::setAngleDegree(double degrees) { cell_.setAngle(degrees * 2 * std::numbers::pi / 360); }

void VLStereoSlider::setMaxRadius(double maxRadius) {
  cell_.setMaxRadius(maxRadius);
  update();
}

void VLStereoSlider::setStereoSliderStyle(int32_t style) {
  cell_.setStyle(style);
  update();
}

// Takes the smaller half side, so a round path fits a pad that is not square: 100 by 60 starts
// from 30, less the ball's radius and a margin of 4.
double VLStereoSlider::drawingRadius() const {
  return std::min(width() / 2.0, height() / 2.0) - cell_.ballRadius() - 4;
}

// The pad is the widget less one ball radius on each side, which leaves the ball room at the edge.
// The cell's y points upwards, hence the minus sign.
QPointF VLStereoSlider::ballCenter() const {
  const QRectF pad = QRectF(rect()).adjusted(cell_.ballRadius(), cell_.ballRadius(), -cell_.ballRadius(),
                                             -cell_.ballRadius());
  const vl::Point o = cell_.ballOffset(drawingRadius(), pad.width() / 2, pad.height() / 2);
  return QRectF(rect()).center() + QPointF(o.x, -o.y);
}

void VLStereoSlider::track(QPointF point, bool isPress) {
  const QPointF d = point - QRectF(rect()).center();
  const double padHalfWidth = (width() - 2 * cell_.ballRadius()) / 2;
  changed(cell_.track({d.x(), -d.y()}, padHalfWidth, constraint_, isPress));
}

void VLStereoSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  using C = VLStereoSliderCell::Constraint;
  const Qt::KeyboardModifiers m = event->modifiers();
  // With several modifiers held, Shift wins, then Alt, then Ctrl. Moves reuse the choice, so a key
  // pressed or let go during the drag has no effect until the next press.
  constraint_ = m & Qt::ShiftModifier ? C::SnapDirection
                : m & Qt::AltModifier ? C::AngleOnly
                : m & Qt::ControlModifier ? C::RadiusOnly
                                          : C::None;
  track(event->position(), true);
}

void VLStereoSlider::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) track(event->position(), false);
}

// Qt sends this in place of the second press, so that press is not tracked. The first one was, and
// the ball is now put back in the centre.
void VLStereoSlider::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  changed(cell_.setAngleAndRadius(0, 0));
}

void VLStereoSlider::keyPressEvent(QKeyEvent* event) {
  // A largest offset of 50 gives a step of 0.5, or 5 with Shift.
  const double step = cell_.maxRadius() * (event->modifiers() & Qt::ShiftModifier ? 0.1 : 0.01);
  vl::Point o = offset();
  switch (event->key()) {
    case Qt::Key_Left: o.x -= step; break;
    case Qt::Key_Right: o.x += step; break;
    case Qt::Key_Up: o.y += step; break;
    case Qt::Key_Down: o.y -= step; break;
    case Qt::Key_Home: o = {0, 0}; break;
    default: return QWidget::keyPressEvent(event);
  }
  setOffset(o);
}

void VLStereoSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double b = cell_.ballRadius();
  const QRectF pad = QRectF(rect()).adjusted(b, b, -b, -b);
  const bool enabled = isEnabled();
  QLinearGradient ground(pad.topLeft(), pad.bottomLeft());
  ground.setColorAt(0, enabled ? QColor(30, 30, 30) : QColor(50, 50, 50));
  ground.setColorAt(1, enabled ? QColor(58, 58, 58) : QColor(60, 60, 60));
  p.setBrush(ground);
  p.setPen(QPen(QColor(100, 100, 100), cell_.borderWidth()));
  const QRectF outline = pad.adjusted(0.75, 0.75, -0.75, -0.75);
  if (cell_.style() == VLStereoSliderCell::kSquare)
    p.drawRoundedRect(outline, 3, 3);
  else
    p.drawEllipse(outline);
  // Cross hairs and the centre dot.
  const QPointF c = QRectF(rect()).center();
  p.setPen(QPen(QColor(255, 255, 255, 40), 1));
  p.drawLine(QPointF(pad.left() + 3, c.y()), QPointF(pad.right() - 3, c.y()));
  p.drawLine(QPointF(c.x(), pad.top() + 3), QPointF(c.x(), pad.bottom() - 3));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(190, 190, 190));
  p.drawEllipse(c, 2, 2);
  // The ball.
  const QPointF ball = ballCenter();
  // The gradient's centre lies a third of the radius up and left of the ball's, which makes the
  // ball look lit from there.
  QRadialGradient shade(ball - QPointF(b / 3, b / 3), 2 * b);
  shade.setColorAt(0, enabled ? QColor(150, 210, 255) : QColor(160, 160, 160));
  shade.setColorAt(1, enabled ? QColor(30, 120, 220) : QColor(100, 100, 100));
  p.setBrush(shade);
  p.setPen(QPen(QColor(10, 10, 10), 1));
  p.drawEllipse(ball, b, b);
  if (hasFocus()) VLSkin::drawFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 3);
}
