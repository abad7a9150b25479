#include "Browsers/VL3SourceCell.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "Controls/VLSkin.h"
#include "Platform/Foundation/Bundle.h"

QColor VL3SourceCell::textColor() { return VLSkin::sharpTextColor(); }

QString VL3SourceCell::displayTitle() const {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(title_, {}, {}));
}

QRectF VL3SourceCell::rectTitleByFrame(const QRectF& frame) {
  return {frame.x() + 5, frame.y() + frame.height() - 18, frame.width() - 10, 15};
}

QRectF VL3SourceCell::pictureRectByFrame(const QRectF& frame, unsigned long columns) {
  const double side = columns > 0 ? static_cast<double>(175 / columns) : 175;
  return {frame.x() + (frame.width() - side) / 2, frame.y(), side, side};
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

  // The title's plate is never wider than the title rectangle less 12 (plus its 8-point ends).
  if (!isEditing_) VLSkin::drawCellTitle(painter, rectTitleByFrame(frame), displayTitle(), kTitlePoints, selected, 12);
  painter.restore();
}
