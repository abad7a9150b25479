/*
 * Paints one preset cell from rectangles that static functions derive from the cell frame, so the
 * grid can use the same geometry for its title editor and focus ring. Painting goes from back to
 * front: shadow, selection plate, picture, title plate, title. A cell without a picture stops
 * before all of it.
 */
#include "Browsers/VL3SourceCell.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "Controls/VLSkin.h"
#include "Platform/Foundation/Bundle.h"
#include "VelloraColorAdditions.h"

QColor VL3SourceCell::textColor() { return VLSkin::sharpTextColor(); }

QString VL3SourceCell::displayTitle() const {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(title_, {}, {}));
}

QRectF VL3SourceCell::rectTitleByFrame(const QRectF& frame) {
  return {frame.x() + 5, frame.y() + frame.height() - 18, frame.width() - 10, 15};
}

// The division is between integers: two columns give a side of 87, which starts 1.5 from the left
// in a cell 90 wide. Zero columns counts as one.
QRectF VL3SourceCell::pictureRectByFrame(const QRectF& frame, unsigned long columns) {
  const double side = columns > 0 ? static_cast<double>(175 / columns) : 175;
  return {frame.x() + (frame.width() - side) / 2, frame.y(), side, side};
}

// The width is capped before the padding is added: in a title rectangle 80 wide, a text of 100 is
// cut to 68 and the plate becomes 84.
QRectF VL3SourceCell::titleHighlightRect(const QRectF& t, QSizeF text) {
  const double width = std::min(text.width(), t.width() - 12);
  const QRectF plate(t.x() + (t.width() - width) / 2, t.y() + (t.height() - text.height()) / 2 - 2, width,
                     text.height());
  return plate.adjusted(-8, 0, 8, 0);
}

void VL3SourceCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, unsigned long columns,
                                          bool selected) const {
  if (cellImage_.isNull()) return;
  const QRectF picture = pictureRectByFrame(frame, columns);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (selected) {
    QPainterPath plate;
    plate.addRoundedRect(picture, 4, 4);
    // The plate's shadow: 0.3 points down, blurred over 2 points, black.
    painter.save();
    painter.translate(0, 0.3);
    // Two strokes imitate the blur: 4 wide at alpha 30, then 2 wide at alpha 60, so the shadow is
    // darkest at the edge.
    for (int ring = 2; ring >= 1; --ring) {
      painter.setPen(QPen(QColor(0, 0, 0, 60 / ring), ring * 2.0));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(plate);
    }
    painter.restore();
    painter.fillPath(plate, VLSkin::white(0.46));
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(picture.adjusted(3, 3, -3, -3), cellImage_);

  const QRectF titleRect = rectTitleByFrame(frame);
  if (!isEditing_) {
    const QFont font = VLSkin::font(kTitlePoints);
    const QFontMetricsF metrics(font);
    const QString shown = displayTitle();
    const QString title = metrics.elidedText(shown, Qt::ElideRight, titleRect.width());
    painter.setFont(font);
    if (selected) {
      QPainterPath pill;
      // The full title is measured here, not the shortened one; titleHighlightRect limits the
      // width.
      pill.addRoundedRect(titleHighlightRect(titleRect, QSizeF(metrics.horizontalAdvance(shown), metrics.height())), 6,
                          6);
      painter.fillPath(pill, VLSkin::sharpSelectionColor());
      painter.setPen(VLSkin::qColor(VelloraColorAdditions::sharpSelectionTextColor()));
    } else {
      painter.setPen(VLSkin::qColor(VelloraColorAdditions::sharpTableTextColor()));
    }
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, title);
  }
  painter.restore();
}
