/*
 * Paints one segment of a switch in layers: a three-part skin chosen by selection and position,
 * the title, then the focus ring. The setters only store a value and ask for a repaint.
 */
#include "Controls/VLFillModeCell.h"

#include <QPainter>

#include "Controls/VLSkin.h"

VLFillModeCell::VLFillModeCell(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::TabFocus); }

void VLFillModeCell::setTagPosition(int position) {
  tagPos_ = position;
  update();
}

void VLFillModeCell::setFontSize(double size) {
  fontSize_ = size;
  update();
}

bool VLFillModeCell::showsSelectedSkin() const { return isChecked() && window() && window()->isActiveWindow(); }

void VLFillModeCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Decides the skin only. The title colour further down follows isChecked() alone, so a checked
  // segment in an inactive window has a white title on the plain skin.
  const bool selected = showsSelectedSkin();
  const QImage left = VLSkin::image(selected ? "VL_fill_left_on" : "VL_fill_left");
  const QImage centre = VLSkin::image(selected ? "VL_fill_center_on" : "VL_fill_center");
  const QRectF frame(rect());
  if (tagPos_ == 0)
    VLSkin::drawThreePart(painter, frame, left, centre, centre);
  else if (tagPos_ < 0)
    VLSkin::drawThreePart(painter, frame, centre, centre, VLSkin::mirrored(left));
  else
    VLSkin::drawThreePart(painter, frame, centre, centre, centre);
  QFont font = VLSkin::font(fontSize_);
  painter.setFont(font);
  painter.setPen(isChecked() ? QColor(Qt::white) : VLSkin::white(0.76));
  const double th = QFontMetricsF(font).height();
  // A title wider than the segment is cut rather than run into its neighbour.
  const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, width() - 4);
  // Centred by font height, then moved down by 1: a height of 25 with a 14 high font starts the
  // text at 6.5.
  painter.drawText(QRectF(0, (height() - th) / 2 + 1, width(), th), Qt::AlignHCenter | Qt::AlignVCenter, shown);
  if (hasFocus()) VLSkin::drawFocusRing(painter, frame.adjusted(1, 1, -1, -1), 4);
}
