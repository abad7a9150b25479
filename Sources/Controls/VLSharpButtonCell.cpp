/*
 * Draws a button in layers, skin first, then picture, then title, so later ones lie on top. The
 * control's state comes in with each call, and the cell itself holds only the font and border
 * flags. The picture and title rectangles are both measured from the full frame.
 */
#include "Controls/VLSharpButtonCell.h"

#include <QPainter>

#include "Controls/VLSkin.h"

VLSharpButtonCell::Skin VLSharpButtonCell::skinFor(const State& state) {
  // Disabled is tested first, so it hides both the pressed shade and the selected skin.
  if (!state.enabled)
    return {VLSkin::image("VLButton_L_Dis"), VLSkin::image("VLButton_M_Dis"), VLSkin::image("VLButton_R_Dis")};
  // A button that is on but not of toggle type keeps the plain skin.
  const bool selected = state.toggleType && state.on;
  const char* prefix = selected ? "VLButton_s_" : "VLButton_";
  Skin skin{VLSkin::image(QString(prefix) + "L"), VLSkin::image(QString(prefix) + "M"),
            VLSkin::image(QString(prefix) + "R")};
  // Pressed has no pictures of its own: the plain or selected skin is darkened, so both kinds show
  // the press.
  if (state.pressed) {
    const QColor shade(0, 0, 0, qRound(255 * 0.1));
    skin = {VLSkin::tinted(skin.left, shade), VLSkin::tinted(skin.middle, shade), VLSkin::tinted(skin.right, shade)};
  }
  return skin;
}

QColor VLSharpButtonCell::titleColor(const State& state) const {
  if (!state.enabled) return VLSkin::sharpDisabledTextColor();
  return bigFontSize_ ? QColor(Qt::white) : VLSkin::sharpTextColor();
}

QRectF VLSharpButtonCell::titleRect(const QRectF& frame, Qt::Alignment alignment) const {
  QRectF r = frame;
  // Only the left edge moves, so a frame 100 wide leaves 92 for the text, and the title is elided
  // to that.
  if (alignment & Qt::AlignLeft) r.adjust(8, 0, 0, 0);
  if (bigFontSize_) r.translate(0, -2);
  return r;
}

QRectF VLSharpButtonCell::imageRect(const QRectF& frame, QSizeF imageSize, ImagePosition position) const {
  switch (position) {
    case ImagePosition::ImageRight:
      // In a frame from 0 to 100, a picture 16 wide starts at 76, which leaves 8 at the right.
      return {frame.right() - imageSize.width() - 8, frame.top(), imageSize.width(), frame.height()};
    case ImagePosition::ImageLeft:
      return {frame.left() + (borderless_ ? 1 : 8), frame.top(), imageSize.width(), frame.height()};
    default:
      // The other positions use the whole frame, which puts the picture in its middle.
      return frame;
  }
}

void VLSharpButtonCell::draw(QPainter& painter, const QRectF& frame, const State& state, const QString& title,
                             Qt::Alignment alignment, const QImage& image, ImagePosition position) const {
  if (!borderless_) {
    const Skin skin = skinFor(state);
    VLSkin::drawThreePart(painter, frame, skin.left, skin.middle, skin.right);
  }
  if (!image.isNull() && position != ImagePosition::NoImage) {
    // The picture at its size, centred in its rectangle.
    const QRectF area = imageRect(frame, VLSkin::size(image), position);
    const QSizeF s = VLSkin::size(image);
    const QImage shown = state.enabled ? image : VLSkin::tinted(image, VLSkin::white(0.3, 0.5));
    // The rectangle gives the centre only; the picture is never scaled to it, so one taller than
    // the frame sticks out equally above and below.
    painter.drawImage(QRectF(area.center() - QPointF(s.width() / 2, s.height() / 2), s), shown);
  }
  if (!title.isEmpty() && position != ImagePosition::ImageOnly) {
    painter.setFont(VLSkin::font(titleFontSize()));
    painter.setPen(titleColor(state));
    const QRectF r = titleRect(frame, alignment);
    const QString shown = painter.fontMetrics().elidedText(title, Qt::ElideRight, int(r.width()));
    painter.drawText(r, int((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), shown);
  }
}
