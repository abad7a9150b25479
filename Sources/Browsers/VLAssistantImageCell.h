#pragma once
// VLAssistantImageCell: a sample picture fitted into 190 x 190 points with a
// title pill below and, when on, a glowing selection ring.
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

class VLAssistantImageCell {
 public:
  const QString& imageRef() const { return imageRef_; }
  void setImageRef(const QString& ref) { imageRef_ = ref; }
  const QString& imageTitle() const { return imageTitle_; }
  void setImageTitle(const QString& title) { imageTitle_ = title; }
  void setImage(const QImage& image) { image_ = image; }
  void setAlternateImage(const QImage& image) { altImage_ = image; }
  int state() const { return cellState_; }
  void setState(int state) { cellState_ = state; }
  bool isSelectable() const { return true; }
  bool allowsMixedState() const { return false; }

  // The picture's rectangle for an image of the size in a cell at the origin.
  static QRectF pictureRect(QPointF origin, QSizeF image);
  // The standard drawing, moved by (20, 20).
  void drawWithFrame(QPainter& painter, const QRectF& frame) const;
  void drawInteriorWithFrame(QPainter& painter, const QRectF& frame) const;

 private:
  QString imageRef_;
  QString imageTitle_;
  QImage image_;
  QImage altImage_;
  int cellState_ = 0;
};
