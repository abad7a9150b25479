#pragma once
// VLURLImageSearchCell: a picture of the web in the image-search grid. Once
// it has been drawn with an address and no picture, it waits half a second
// and, when it is still in sight, downloads the picture itself (https only,
// capped); until then it shows a loading mark. The caption runs below.
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <memory>

class QNetworkReply;
class QPainter;
class VLURLImageSearchMatrix;

class VLURLImageSearchCell {
 public:
  static constexpr int kScheduleDelayMs = 500;
  static constexpr qint64 kMaxPictureBytes = 16 << 20;

  explicit VLURLImageSearchCell(VLURLImageSearchMatrix* parent) : parentCatalog_(parent) {}
  ~VLURLImageSearchCell();

  void setURLString(const QString& url, const QString& title);
  const QString& urlString() const { return urlString_; }
  const QString& imageHint() const { return imageHint_; }
  void setImageHint(const QString& hint) { imageHint_ = hint; }
  const QImage& image() const { return image_; }
  void setImage(const QImage& image);
  bool isScheduledDownloading() const { return bScheduledDownloading_; }

  // The picture's rectangle inside the drawing rectangle d.
  static QRectF pictureArea(const QRectF& d);
  void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool highlighted);
  // The half-second timer: downloads when the cell frame is still in sight.
  void scheduledDownloading(const QRectF& frame);

 private:
  void download();

  VLURLImageSearchMatrix* parentCatalog_;
  QImage image_;
  QString imageHint_;
  QString urlString_;
  bool bScheduledDownloading_ = false;
  QPointer<QNetworkReply> request_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
