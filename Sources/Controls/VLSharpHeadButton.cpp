/*
 * Makes title-bar buttons sized from the skin pictures and placed round a centre point, then
 * paints whichever picture the cell picks for the enabled, pressed and mouse-over state. The
 * widget does not follow the mouse-over state itself; its owner sets that through setMOver.
 */
#include "Controls/VLSharpHeadButton.h"

#include <QPainter>

#include "Controls/VLSkin.h"

VLSharpHeadButton* VLSharpHeadButton::withCentralPoint(QPointF centre, QWidget* parent) {
  return new VLSharpHeadButton(VLSharpHeadButtonCell::buttonSize(), centre, parent);
}
VLSharpHeadButton* VLSharpHeadButton::smallButtonWithCentralPoint(QPointF centre, QWidget* parent) {
  return new VLSharpHeadButton(VLSharpHeadButtonCell::smallButtonSize(), centre, parent);
}
VLSharpHeadButton* VLSharpHeadButton::largeButtonWithCentralPoint(QPointF centre, QWidget* parent) {
  return new VLSharpHeadButton(VLSharpHeadButtonCell::largeButtonSize(), centre, parent);
}

VLSharpHeadButton::VLSharpHeadButton(QSizeF size, QPointF centre, QWidget* parent) : QAbstractButton(parent) {
  // A 14 x 14 picture centred on (10, 10) puts the top left corner at (3, 3); fractions are
  // rounded to whole pixels.
  setGeometry(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size).toRect());
  setFocusPolicy(Qt::NoFocus);
}

void VLSharpHeadButton::setButtonType(int type) {
  cell_.setButtonType(type);
  static const char* const names[] = {"Close", "Minimize", "Zoom", "Close", "Full Screen"};
  // The names follow the order of HeadType, starting at 1. An unknown type keeps the earlier
  // accessible name.
  if (type >= 1 && type <= 5) setAccessibleName(tr(names[type - 1]));
  update();
}

void VLSharpHeadButton::setMOver(bool over) {
  cell_.setMOver(over);
  update();
}

void VLSharpHeadButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  VLSkin::drawImage(painter, QPointF(0, 0), currentImage());
}
