/*
 * Draws a flat button as a picture tinted for its state, or as coloured title text when no picture
 * is found. Each paint derives the picture again through stateImage(), so state changes need no
 * cached copy to be refreshed.
 */
#include "Controls/VLFlatButtonCell.h"

#include <QPainter>

#include "Controls/VLSkin.h"

VLFlatButtonCell::VLFlatButtonCell(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }

void VLFlatButtonCell::setSharpInversed(bool inversed) {
  sharpInversed_ = inversed;
  update();
}

void VLFlatButtonCell::setImageName(const QString& name) {
  imageName_ = name;
  // Fills only an empty accessible name; one set earlier, even by a previous call here, stays.
  if (accessibleName().isEmpty()) setAccessibleName(name);
  update();
}

QImage VLFlatButtonCell::stateImage() const {
  const QString name = baseName();
  if (name.isEmpty()) return {};
  QImage base = VLSkin::image(name);
  if (base.isNull()) return {};
  if (sharpInversed_) base = VLSkin::tinted(base, VLSkin::sharpSelectionColor());
  QColor tint;
  QString suffix;
  // The order is the priority: disabled wins over pressed, and pressed over checked, so a checked
  // button shows the highlight while held down.
  if (!isEnabled()) {
    tint = sharpInversed_ ? VLSkin::sharpTextColor() : VLSkin::sharpSelectionColor();
    suffix = QStringLiteral("_disable");
  } else if (isDown()) {
    tint = VLSkin::sharpHighlightColor();
    suffix = QStringLiteral("_s");
  } else if (isChecked()) {
    tint = VLSkin::sharpBlueColor();
    suffix = QStringLiteral("_on");
  } else {
    return base;
  }
  QImage tinted = VLSkin::tinted(base, tint);
  VLSkin::registerImage(name + suffix, tinted);
  return tinted;
}

QSize VLFlatButtonCell::sizeHint() const {
  const QImage picture = VLSkin::image(baseName());
  // Leaves 4 on each side: a 24 x 24 picture asks for 32 x 32.
  if (!picture.isNull()) return VLSkin::size(picture).toSize() + QSize(8, 8);
  return {fontMetrics().horizontalAdvance(text()) + 12, 24};
}

void VLFlatButtonCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QImage picture = stateImage();
  if (!picture.isNull()) {
    QRectF r = VLSkin::fitRect(VLSkin::size(picture), QRectF(rect()), false);
    // Smooth scaling would blur a picture at a fractional origin, so 4.5 becomes 5.
    r.moveTopLeft(QPointF(std::round(r.left()), std::round(r.top())));
    painter.drawImage(r, picture);
  } else {
    painter.setFont(VLSkin::font(11));
    painter.setPen(!isEnabled() ? VLSkin::sharpDisabledTextColor()
                                : isChecked() ? VLSkin::sharpBlueColor() : VLSkin::sharpTextColor());
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
  if (hasFocus()) VLSkin::drawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 3);
}
