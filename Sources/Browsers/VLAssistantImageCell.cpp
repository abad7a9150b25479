/*
 * Fits a sample picture into a square and paints it with its decorations. drawWithFrame only
 * shifts the frame; drawInteriorWithFrame picks the image for the state, asks pictureRect where it
 * goes, then paints picture, ring and title in that order, so later parts lie on top.
 */
#include "Browsers/VLAssistantImageCell.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
constexpr double kSide = 190;
}

QRectF VLAssistantImageCell::pictureRect(QPointF origin, QSizeF image) {
  // Negated tests also catch NaN. A null picture arrives as QSizeF(), which is -1 x -1, and gets
  // the full square, so the ring still has a place.
  if (!(image.width() > 0) || !(image.height() > 0)) return QRectF(origin, QSizeF(kSide, kSide));
  const double a = image.width() / image.height();
  // A 400 x 200 image has a = 2, so it becomes 190 x 95, moved down by 47.5.
  if (a > 1) return QRectF(origin.x(), origin.y() + (kSide - kSide / a) / 2, kSide, kSide / a);
  return QRectF(origin.x() + (kSide - kSide * a) / 2, origin.y(), kSide * a, kSide);
}

void VLAssistantImageCell::drawWithFrame(QPainter& painter, const QRectF& frame) const {
  drawInteriorWithFrame(painter, frame.translated(20, 20));
}

void VLAssistantImageCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame) const {
  // The alternate image serves any non-zero state, the ring only state 1.
  const QImage& picture = cellState_ != 0 && !altImage_.isNull() ? altImage_ : image_;
  const QRectF rect = pictureRect(frame.topLeft(), picture.isNull() ? QSizeF() : picture.deviceIndependentSize());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!picture.isNull()) painter.drawImage(rect, picture);
  if (cellState_ == 1) {
    // The ring, with a soft glow of white 0.35 around it.
    QPainterPath ring;
    ring.addRoundedRect(rect.toAlignedRect(), 7, 7);
    // Pen widths run from 20 down to 5; the faint strokes overlap and grow denser towards the
    // ring.
    for (int i = 6; i >= 1; --i) {
      painter.setPen(QPen(QColor::fromRgbF(0.35f, 0.35f, 0.35f, 0.12f), 2 + i * 3));
      painter.drawPath(ring);
    }
    painter.setPen(QPen(QColor::fromRgbF(0.92f, 0.92f, 0.92f, 0.8f), 2));
    painter.drawPath(ring);
  }
  if (!imageTitle_.isEmpty()) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(12);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(imageTitle_);
    // A title too wide to centre starts 3 points from the left edge.
    const double x = w < frame.width() ? frame.x() + (frame.width() - w) / 2 : frame.x() + 3;
    const double y = frame.y() + frame.height() - 15;
    const QRectF title(x, y, w, metrics.height());
    QPainterPath pill;
    pill.addRoundedRect(title.adjusted(-8, 0, 8, 0), 15, 15);
    painter.fillPath(pill, QColor(56, 117, 215));
    painter.setPen(Qt::white);
    painter.drawText(title, Qt::AlignCenter, imageTitle_);
  }
  painter.restore();
}
