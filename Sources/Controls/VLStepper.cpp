/*
 * Draws a two-part button and turns presses, keys and wheel notches into steps of one number.
 * trackPoint() sets up_ or down_ from the pointer, step() acts on them at the press and at each
 * timer tick, and the release clears both. Value changes pass through setDoubleValue(), which
 * clamps, repaints and emits valueChanged.
 */
#include "Controls/VLStepper.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Controls/VLSkin.h"

VLStepper::VLStepper(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Stepper"));
  setFixedHeight(kHeight);
  repeat_.setInterval(80);
  connect(&repeat_, &QTimer::timeout, this, [this] { step(); });
}

void VLStepper::setDoubleValue(double value) {
  if (!std::isfinite(value)) return;
  // clamp needs an upper bound not below the lower one. With min 10 and max 5, possible while a
  // range is being set, the value becomes 10.
  value = std::clamp(value, min_, std::max(min_, max_));
  // A step at the end of the range stops here and emits nothing; this also ends the echo between
  // two widgets that set each other.
  if (value == value_) return;
  value_ = value;
  update();
  Q_EMIT valueChanged(value_);
}

void VLStepper::setMinValue(double v) {
  if (!std::isfinite(v)) return;
  min_ = v;
  setDoubleValue(value_);
}

void VLStepper::setMaxValue(double v) {
  if (!std::isfinite(v)) return;
  max_ = v;
  // With the maximum lowered from 100 to 50, a value of 80 becomes 50 and is announced.
  setDoubleValue(value_);
}

void VLStepper::setFrame(const QRect& frame) { setGeometry(frame.x(), frame.y(), frame.width(), kHeight); }

void VLStepper::step() {
  if (up_) setDoubleValue(value_ + increment_);
  if (down_) setDoubleValue(value_ - increment_);
}

// Sets at most one flag. Off the widget both are clear, so a held button pauses while the timer
// runs on, and coming back resumes the steps. At height 25 a y of 12.5 or more is down.
void VLStepper::trackPoint(QPointF point) {
  const bool inside = rect().contains(point.toPoint());
  // y upwards: the lower half is "down".
  down_ = inside && point.y() >= height() / 2.0;
  up_ = inside && !down_;
  update();
}

void VLStepper::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  trackPoint(event->position());
  step();
  repeat_.start(350);
}

void VLStepper::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) trackPoint(event->position());
}

void VLStepper::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  repeat_.stop();
  up_ = down_ = false;
  update();
}

void VLStepper::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) return setDoubleValue(value_ + increment_);
  if (event->key() == Qt::Key_Down) return setDoubleValue(value_ - increment_);
  QWidget::keyPressEvent(event);
}

void VLStepper::wheelEvent(QWheelEvent* event) {
  // A wheel notch is normally 120: 240 gives two steps, while 60 divides to 0 and is left to the
  // parent widget.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return event->ignore();
  setDoubleValue(value_ + steps * increment_);
  event->accept();
}

void VLStepper::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF r = QRectF(rect()).adjusted(0.5, 1.5, -0.5, -1.5);
  const bool enabled = isEnabled();
  p.setPen(QPen(QColor(12, 12, 12), 1));
  QLinearGradient body(r.topLeft(), r.bottomLeft());
  body.setColorAt(0, QColor(72, 72, 72));
  body.setColorAt(1, QColor(48, 48, 48));
  p.setBrush(body);
  p.drawRoundedRect(r, 3, 3);
  const double mid = r.center().y();
  auto half = [&](bool upper, bool pressed) {
    if (!pressed) return;
    const QRectF h = upper ? QRectF(r.left(), r.top(), r.width(), mid - r.top()) : QRectF(r.left(), mid, r.width(), r.bottom() - mid);
    p.fillRect(h.adjusted(1, 1, -1, -1), QColor(30, 120, 220, 160));
  };
  half(true, up_);
  half(false, down_);
  p.setPen(QPen(QColor(20, 20, 20), 1));
  p.drawLine(QPointF(r.left() + 2, mid), QPointF(r.right() - 2, mid));
  const QColor arrow = enabled ? QColor(210, 210, 210) : QColor(100, 100, 100);
  p.setPen(Qt::NoPen);
  p.setBrush(arrow);
  // At a width of 15, r is 14 wide and the half width stays 3.5; below 10.5, a third of r keeps
  // the arrows inside.
  const double cx = r.center().x(), w = std::min(3.5, r.width() / 3);
  QPainterPath upArrow, downArrow;
  upArrow.moveTo(cx - w, mid - 3.5);
  upArrow.lineTo(cx + w, mid - 3.5);
  upArrow.lineTo(cx, mid - 7.5);
  upArrow.closeSubpath();
  downArrow.moveTo(cx - w, mid + 3.5);
  downArrow.lineTo(cx + w, mid + 3.5);
  downArrow.lineTo(cx, mid + 7.5);
  downArrow.closeSubpath();
  p.drawPath(upArrow);
  p.drawPath(downArrow);
  if (hasFocus()) VLSkin::drawFocusRing(p, r, 3);
}
