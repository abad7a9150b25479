/*
 * Draws a scroll bar from skin pictures while QScrollBar keeps the values and the mouse handling.
 * drawnKnobRect() takes the slider rectangle from the platform style and trims it; paintEvent()
 * turns that rectangle into the vertical frame when needed, then draws the slot and the three knob
 * parts over it.
 */
#include "Controls/VLSharpScroller.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include "Controls/VLSkin.h"
#include "Platform/Foundation/UserDefaults.h"

VLSharpScroller::VLSharpScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

bool VLSharpScroller::scrollSingleButton() {
  const vl::Value v = vl::UserDefaults::standardUserDefaults().objectForKey("AppleScrollBarVariant");
  // A missing default, or one that is not a string, counts as not single.
  return v.isString() && v.stringValue() == "Single";
}

bool VLSharpScroller::usesActiveKnob() const { return window() && window()->isActiveWindow(); }

QRectF VLSharpScroller::drawnKnobRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  QRectF knob = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  const double shorten = scrollSingleButton() ? 2 : 3;
  if (isHorizontal()) {
    knob.adjust(shorten, 0, 0, 0);
  } else {
    knob.adjust(0, shorten, 0, 0);
    knob.translate(1, 0);
  }
  return knob;
}

void VLSharpScroller::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage slot = VLSkin::image("scrollBackMImage");
  // Without a range, or at a length of 20 or less, only the plain background is filled. A missing
  // slot picture also gets that fill, but the knob is still drawn on it.
  const bool usable = maximum() > minimum() && (isHorizontal() ? width() : height()) > 20;
  if (!usable || slot.isNull()) {
    painter.fillRect(rect(), VLSkin::sharpBackgroundViewColor());
    if (!usable) return;
  }
  // Work in the vertical scroller's frame.
  QRectF knob = drawnKnobRect();
  QSizeF along = size();
  // After the turn, y runs along the bar from its left end and x runs up from its bottom. In a bar
  // of 200 x 15, a knob at (40, 0) of 50 x 15 becomes (0, 40) of 15 x 50.
  if (isHorizontal()) {
    painter.translate(0, height());
    painter.rotate(-90);
    along = QSizeF(height(), width());
    knob = QRectF(height() - knob.bottom(), knob.left(), knob.height(), knob.width());
  }
  if (!slot.isNull()) painter.drawImage(QRectF(QPointF(0, 0), along), slot);
  const QString family = usesActiveKnob() ? "scrollKnobBlue" : "scrollKnob";
  const QImage start = VLSkin::image(family + "LImage"), middle = VLSkin::image(family + "MImage"),
               end = VLSkin::image(family + "RImage");
  const double sh = VLSkin::size(start).height(), eh = VLSkin::size(end).height();
  const double kw = VLSkin::size(middle).width();
  const double x = knob.center().x() - kw / 2;
  if (!start.isNull()) painter.drawImage(QRectF(x, knob.top(), kw, sh), start);
  // The middle part fills just the gap between the end parts; a knob no longer than both ends
  // together has no gap, and the stretched height would be zero or negative.
  if (!middle.isNull() && knob.height() > sh + eh)
    painter.drawImage(QRectF(x, knob.top() + sh, kw, knob.height() - sh - eh), middle);
  if (!end.isNull()) painter.drawImage(QRectF(x, knob.bottom() - eh, kw, eh), end);
}
