/*
 * Shared painting helpers for the controls, with conversions between Qt's and the application's
 * colour types. The two drawing functions save and restore the painter, so callers keep their pen,
 * brush and hints.
 */
#include "Controls/VLControlsDrawing.h"
#include "Controls/VLSkin.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "VelloraColorAdditions.h"

namespace VLControlsDrawing {

vl::Color fromQColor(const QColor& color) {
  const QColor rgb = color.toRgb();
  return vl::Color::rgb(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

QLinearGradient toQGradient(const vl::Gradient& gradient, QPointF from, QPointF to) {
  QLinearGradient g(from, to);
  // Qt takes positions from 0 to 1, and a later stop at the same position replaces the earlier
  // one.
  for (const auto& stop : gradient.stops()) g.setColorAt(stop.location, VLSkin::qColor(stop.color));
  return g;
}

void drawKnob(QPainter& p, const QRectF& rect, bool enabled) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // The highlight sits up and left of the centre. With a radius of the full width, a round knob's
  // far edge lies about 0.76 of the way to the end colour.
  QRadialGradient ball(rect.center() - QPointF(rect.width() / 6, rect.height() / 5), rect.width());
  ball.setColorAt(0, enabled ? QColor(252, 252, 252) : QColor(150, 150, 150));
  ball.setColorAt(1, enabled ? QColor(155, 155, 155) : QColor(98, 98, 98));
  p.setBrush(ball);
  p.setPen(QPen(QColor(15, 15, 15), 1));
  p.drawEllipse(rect);
  p.restore();
}

void drawWell(QPainter& p, const QRectF& bounds, const WellState& state, const std::function<void(const QRectF&)>& fill) {
  // The inset stops at half the shorter side: 8 asked of a 20 by 10 well becomes 5, so the swatch
  // never turns inside out.
  const double inset = std::clamp(state.inset, 0.0, std::min(bounds.width(), bounds.height()) / 2);
  const QRectF swatch = bounds.adjusted(inset, inset, -inset, -inset);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  if (state.selected) {
    QPainterPath plate;
    plate.addRoundedRect(bounds, 6, 6);
    p.fillPath(plate, QColor::fromRgbF(0.35f, 0.35f, 0.35f));
  }
  p.setRenderHint(QPainter::Antialiasing, false);
  // Painted before the fill, so it shows through a translucent colour.
  p.fillRect(swatch, VLSkin::qColor(VelloraColorAdditions::sharpContentViewColor()));
  if (fill) fill(swatch);
  // The grey is opaque and hides the fill, while the edge below is still drawn over it.
  if (!state.enabled) p.fillRect(swatch, QColor::fromRgbF(0.5f, 0.5f, 0.5f));
  if (state.active) {
    p.setPen(QPen(QColor::fromRgbF(0.12f, 0.63f, 0.99f), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5));
  } else {
    const double w = swatch.width(), h = swatch.height(), x = swatch.x(), y = swatch.y();
    // Bottom light, sides and top dark (y down: the top edge is at y).
    p.fillRect(QRectF(x, y + h - 1, w, 1), QColor::fromRgbF(1, 1, 1, 0.2f));
    p.fillRect(QRectF(x, y, 1.5, h), QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.2f));
    p.fillRect(QRectF(x + w - 1, y, 1, h), QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.2f));
    p.fillRect(QRectF(x, y, w, 1), QColor::fromRgbF(0, 0, 0, 0.2f));
  }
  p.restore();
}

}  // namespace VLControlsDrawing
