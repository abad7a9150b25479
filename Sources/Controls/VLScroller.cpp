/*
 * Paints the whole scroll bar itself: a translucent dark slot over the full widget, then a rounded
 * light knob where the style's own geometry puts the slider. Range and mouse handling stay with
 * QScrollBar, so the knob drawn and the knob dragged are in the same place.
 */
#include "Controls/VLScroller.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include "Controls/VLSkin.h"

VLScroller::VLScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

QRect VLScroller::knobRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void VLScroller::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The slot darkened by black at 0.75, the knob lightened by white at 0.75.
  painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.75 * 0.4)));
  // An empty range has nothing to scroll, so only the slot shows.
  if (maximum() <= minimum()) return;
  const QRectF knob = QRectF(knobRect()).adjusted(2, 2, -2, -2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(VLSkin::white(0.5 + 0.5 * 0.75));
  const double radius = std::min(knob.width(), knob.height()) / 2;
  painter.drawRoundedRect(knob, radius, radius);
}
