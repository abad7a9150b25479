/*
 * Paints a horizontal slider with its own bar and knob, while QSlider keeps the value. The knob
 * rectangle is worked out from the slider position, and both parts of the bar end at its centre,
 * so the painted pieces move together.
 */
#include "Controls/VLSlider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

#include "Controls/VLControlsDrawing.h"
#include "Controls/VLSkin.h"

namespace {
constexpr double kKnob = 15;
constexpr double kBar = 5;
}  // namespace

VLSlider::VLSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setTickPosition(QSlider::NoTicks);
  setAccessibleName(tr("Slider"));
}

QRectF VLSlider::currentKnobRect() const {
  // The knob's left edge travels the width less the knob, at least 1. In a width of 115, position
  // 3 of 0 to 10 puts it at x 30. An empty range would divide by zero and counts as 0.
  const double span = std::max(1.0, width() - kKnob);
  const double fraction = maximum() > minimum()
                              ? static_cast<double>(sliderPosition() - minimum()) / (maximum() - minimum())
                              : 0.0;
  const double x = std::round(fraction * span);
  return QRectF(x, (height() - kKnob) / 2, kKnob, kKnob);
}

// Asks the style, not currentKnobRect(), and sets the value only in a local option, so the slider
// does not move.
QPoint VLSlider::handleCenterForValue(int value) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.sliderPosition = value;
  option.sliderValue = value;
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  return handle.center();
}

// Reaches 2 points past the knob's centre at either end: for width 115 it spans 5.5 to 109.5.
QRectF VLSlider::barRect() const { return QRectF(kKnob / 2 - 2, (height() - kBar) / 2, width() - kKnob + 4, kBar); }

QRectF VLSlider::beforeKnobRect() const {
  if (sliderPosition() <= minimum()) return {};
  const QRectF bar = barRect();
  return QRectF(bar.left(), bar.top(), currentKnobRect().center().x() - bar.left(), bar.height());
}

QRectF VLSlider::afterKnobRect() const {
  if (sliderPosition() >= maximum()) return {};
  const QRectF bar = barRect();
  const double x = currentKnobRect().center().x();
  return QRectF(x, bar.top(), bar.right() - x, bar.height());
}

void VLSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const bool enabled = isEnabled();
  p.setPen(Qt::NoPen);
  if (const QRectF after = afterKnobRect(); !after.isEmpty()) {
    p.setBrush(enabled ? QColor(28, 28, 28) : QColor(55, 55, 55));
    p.drawRoundedRect(after, kBar / 2, kBar / 2);
  }
  if (const QRectF before = beforeKnobRect(); !before.isEmpty()) {
    QLinearGradient fill(before.topLeft(), before.bottomLeft());
    fill.setColorAt(0, enabled ? QColor(90, 175, 250) : QColor(120, 120, 120));
    fill.setColorAt(1, enabled ? QColor(25, 120, 220) : QColor(90, 90, 90));
    p.setBrush(fill);
    p.drawRoundedRect(before, kBar / 2, kBar / 2);
  }
  // Painted after the bar parts, to lie over their joint.
  const QRectF knob = currentKnobRect().adjusted(0.5, 0.5, -0.5, -0.5);
  VLControlsDrawing::drawKnob(p, knob, enabled);
  if (hasFocus()) VLSkin::drawFocusRing(p, knob.adjusted(-1, -1, 1, 1), kKnob / 2 + 1);
}
