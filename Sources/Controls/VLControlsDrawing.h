#pragma once
// Drawing pieces the value controls share: Qt colours back to model colours,
// model gradients as Qt gradients, and the swatch look of the colour and
// gradient wells.
#include <QColor>
#include <QLinearGradient>
#include <QRectF>

#include <functional>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Gradient.h"

class QPainter;

namespace VLControlsDrawing {

vl::Color fromQColor(const QColor& color);
// A linear gradient from `from` (location 0) to `to` (location 1).
QLinearGradient toQGradient(const vl::Gradient& gradient, QPointF from, QPointF to);

// The round knob of the sliders, the dial and the stroke style cell: a lit
// ball with a dark outline, greyed when disabled.
void drawKnob(QPainter& p, const QRectF& rect, bool enabled);

// The well look in widget coordinates (y down): the selection plate when
// selected, the dark swatch ground, the content (drawn by `fill` into the
// swatch), the disabled veil, then the blue active frame or the bevel.
struct WellState {
  double inset = 0;
  bool selected = false;
  bool enabled = true;
  bool active = false;
};
void drawWell(QPainter& p, const QRectF& bounds, const WellState& state, const std::function<void(const QRectF&)>& fill);

}  // namespace VLControlsDrawing
