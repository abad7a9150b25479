/*
 * Turns mouse and key input into gradient edits and paints the result. The widget keeps geometry,
 * focus and ownership of the shared colour panel; its cell keeps the gradient, the active index
 * and the drag. Pointer positions become locations from 0 to 1, the cell applies them, and
 * edited() then repaints and emits the change. Indices run over all stops, with colour stops at
 * even and midpoints at odd ones.
 */
#include "Controls/VLGradientControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Controls/VLColorPanel.h"
#include "VLNotifications.h"
#include "Controls/VLControlsDrawing.h"
#include "Controls/VLSkin.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VelloraGradientAdditions.h"

using namespace VLControlsDrawing;

VLGradientControl::VLGradientControl(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Gradient"));
  setMinimumSize(48, 96);
}

// The panel's callback captures this, so ownership has to end before the object does.
VLGradientControl::~VLGradientControl() { VLColorPanel::releasePanel(this); }

vl::Value VLGradientControl::objectValue() const {
  return vl::Value(std::make_shared<vl::GradientObject>(cell_.gradient()));
}

void VLGradientControl::setObjectValue(const vl::Value& value) {
  auto box = value.objectAs<vl::GradientObject>();
  if (!box) return;
  setGradient(box->gradient());
}

void VLGradientControl::setGradient(const vl::Gradient& gradient) {
  // The value the editor has just made, coming back from its binding, keeps
  // the active stop: the colour panel opened for it goes on editing it.
  if (gradient == cell_.gradient()) return;
  cell_.setGradient(gradient);
  update();
  Q_EMIT objectValueChanged();
}

void VLGradientControl::setActiveIndex(int32_t index) {
  cell_.setActiveIndex(index);
  update();
}

QRectF VLGradientControl::gradientRect() const {
  // A null rectangle means not yet computed; the widget's size at the first call then fixes the
  // bar.
  if (gradientRect_.isNull()) gradientRect_ = QRectF(rect()).adjusted(14, 18, -14, -18);
  return gradientRect_;
}

double VLGradientControl::yForLocation(double location) const {
  const QRectF bar = gradientRect();
  // Widget y grows downwards and locations upwards: with a bar from 18 to 118, location 0.25 lies
  // at y 93.
  return bar.bottom() - location * bar.height();
}

double VLGradientControl::locationForY(double y) const {
  const QRectF bar = gradientRect();
  // Avoids dividing by zero on a bar without height.
  if (bar.height() <= 0) return 0;
  return std::clamp((bar.bottom() - y) / bar.height(), 0.0, 1.0);
}

void VLGradientControl::edited() {
  update();
  Q_EMIT objectValueChanged();
}

int VLGradientControl::addColorWithLocation(const QColor&, double location) {
  cell_.addColorWithLocation(location);
  edited();
  return -1;
}

void VLGradientControl::add() {
  cell_.add();
  edited();
  // The cell leaves the new stop active, so the panel opens for that one. If an empty gradient was
  // just replaced by the default, no stop is active and no panel opens.
  showColorPanel();
}

void VLGradientControl::remove() {
  if (cell_.remove()) edited();
}

void VLGradientControl::swap() {
  cell_.swap();
  edited();
}

void VLGradientControl::changeColor(const QColor& color) {
  if (!VLColorPanel::isOwner(this)) return;
  // Posted before the edit, and also when the cell then refuses the colour because no colour stop
  // is active.
  vl::NotificationCenter::defaultCenter().postNotification(
      VLColorWellDidActivatedNotification, window());
  if (cell_.changeColor(fromQColor(color))) edited();
}

void VLGradientControl::showColorPanel() {
  const int32_t a = cell_.activeIndex();
  // Midpoints and the "none" index -1 have no colour to pick.
  if (!cell_.isColorStop(a)) return;
  const vl::Color c = GradientControlAdditions::colorAtIndex(cell_.gradient(), static_cast<size_t>(a));
  // The callback names no stop: a picked colour goes to whichever stop is active when it arrives,
  // so Up or Down can redirect an open panel.
  VLColorPanel::takePanel(this, VLSkin::qColor(c), [this](const QColor& picked) { changeColor(picked); });
}

void VLGradientControl::pressed() {
  setFocus(Qt::MouseFocusReason);
  vl::NotificationCenter::defaultCenter().postNotification(
      VLDiacivateAllColorWellsNotification, this);
  update();
}

void VLGradientControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed();
  tracking_ = false;
  const QPointF p = event->position();
  gradientRect();
  // A press beside the bar still takes focus but leaves the active stop alone. Inside this strip,
  // a press far from the stops makes none active.
  if (p.x() < 18 || p.x() > width() - 18) return;
  tracking_ = cell_.startTracking(locationForY(p.y()));
  update();
}

void VLGradientControl::mouseMoveEvent(QMouseEvent* event) {
  if (!tracking_ || !(event->buttons() & Qt::LeftButton)) return;
  // Emits only when the gradient really changed, so dragging on against a limit is silent.
  if (cell_.continueTracking(locationForY(event->position().y()))) edited();
}

void VLGradientControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !tracking_) return;
  tracking_ = false;
  // A release with no move since the press counts as a click. The drag flag is read before
  // stopTracking() ends the drag.
  if (!cell_.wasMouseDragged()) showColorPanel();
  cell_.stopTracking();
}

void VLGradientControl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed();
  // Qt sends one more release after a double click; with tracking off, that release is ignored and
  // does not open the panel again.
  tracking_ = false;
  addColorWithLocation(QColor(), locationForY(event->position().y()));
  showColorPanel();
}

void VLGradientControl::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      // Steps by one, so midpoints are visited too. With no active stop (-1), Up and Down both go
      // to 0; in an empty gradient Up passes -1.
      setActiveIndex(std::min(cell_.activeIndex() + 1, cell_.count() - 1));
      return;
    case Qt::Key_Down:
      setActiveIndex(std::max(cell_.activeIndex() - 1, 0));
      return;
    case Qt::Key_Plus:
      add();
      return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      remove();
      return;
    case Qt::Key_Space:
    case Qt::Key_Return:
      showColorPanel();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void VLGradientControl::focusOutEvent(QFocusEvent* event) {
  // The panel window taking focus does not end the editor's ownership.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
    VLColorPanel::releasePanel(this);
  QWidget::focusOutEvent(event);
}

void VLGradientControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF bar = gradientRect();
  const vl::Gradient& g = cell_.gradient();
  p.fillRect(bar, toQGradient(g, QPointF(0, bar.bottom()), QPointF(0, bar.top())));
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(bar.adjusted(0.5, 0.5, -0.5, -0.5));

  const double cx = std::floor(bar.center().x()) + 0.5;
  QPainterPath lines;
  lines.moveTo(cx, bar.bottom());
  lines.lineTo(cx, bar.top());
  const int32_t n = cell_.count();
  for (int32_t i = 1; i < n; i += 2) {
    const double y = std::round(yForLocation(cell_.location(i))) + 0.5;
    const double reach = i == cell_.activeIndex() ? 12 : 10;
    lines.moveTo(cx - reach, y);
    lines.lineTo(cx + reach, y);
  }
  // The wider white stroke goes first and leaves a light edge around the black one, so the ticks
  // stay visible on dark colours.
  p.strokePath(lines, QPen(Qt::white, 2));
  p.strokePath(lines, QPen(Qt::black, 1));

  p.setRenderHint(QPainter::Antialiasing, true);
  auto dot = [&](int32_t i) {
    const double l = cell_.location(i);
    // A stop without a finite location is skipped, and the other dots are still drawn.
    if (!std::isfinite(l)) {
      VLLog("Draw gradient dot failed: NaN location");
      return;
    }
    const bool active = i == cell_.activeIndex();
    const QPointF c(cx, yForLocation(l));
    const double r = active ? 11 : 9;
    QRadialGradient ring(c - QPointF(0, r / 2), r * 1.6);
    ring.setColorAt(0, active ? QColor(250, 250, 250) : QColor(210, 210, 210));
    ring.setColorAt(1, active ? QColor(150, 190, 240) : QColor(110, 110, 110));
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(ring);
    p.drawEllipse(c, r, r);
    const double inner = active ? r - 3 : r - 4;
    p.setBrush(VLSkin::qColor(GradientControlAdditions::colorAtIndex(g, static_cast<size_t>(i))));
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.drawEllipse(c, inner, inner);
  };
  // The active dot is left for last so that it lies over close neighbours. An active midpoint gets
  // no dot, only its longer tick.
  for (int32_t i = 0; i < n; i += 2)
    if (i != cell_.activeIndex()) dot(i);
  if (cell_.isColorStop(cell_.activeIndex())) dot(cell_.activeIndex());
  if (hasFocus()) VLSkin::drawFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 3);
}
