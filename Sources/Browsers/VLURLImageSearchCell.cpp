/*
 * Draws one picture cell of a search result and fetches its picture only once the cell is drawn.
 * The first drawing without a picture starts a short delay, after which the download begins if the
 * cell is still in sight. The finished picture is stored and the catalogue repainted, so the next
 * drawing shows it. bScheduledDownloading_ spans the delay and the request, which keeps repeated
 * drawings from asking twice.
 */
#include "Browsers/VLURLImageSearchCell.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "Browsers/VLURLImageSearchMatrix.h"
#include "Platform/AppKit/CappedReplyBody.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "VLNotifications.h"

namespace {

// One manager shared by all cells, created at first use and never deleted.
QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager();
  return *manager;
}

}  // namespace

VLURLImageSearchCell::~VLURLImageSearchCell() {
  *alive_ = false;
  if (request_) request_->abort();
}

void VLURLImageSearchCell::setURLString(const QString& url, const QString& title) {
  urlString_ = url;
  imageHint_ = title;
}

void VLURLImageSearchCell::setImage(const QImage& image) {
  image_ = image;
  if (parentCatalog_) parentCatalog_->update();
}

// Leaves 5 points at the left, top and right and 20 at the bottom for the title: a 100 x 100 frame
// at the origin gives 90 x 75 at (5, 5).
QRectF VLURLImageSearchCell::pictureArea(const QRectF& d) {
  return QRectF(std::ceil(d.x() + 5), d.y() + 5, d.width() - 10, d.height() - 25);
}

void VLURLImageSearchCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool highlighted) {
  if (image_.isNull() && !bScheduledDownloading_ && !urlString_.isEmpty()) {
    bScheduledDownloading_ = true;
    // The cell may be destroyed during the delay, so the timer holds only a weak pointer and
    // checks it before using the cell.
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(kScheduleDelayMs, parentCatalog_, [this, alive, frame] {
      if (!alive.expired()) scheduledDownloading(frame);
    });
  }
  if (urlString_.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (image_.isNull()) {
    // The loading mark.
    painter.setPen(QPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f), 2));
    const QPointF c = frame.center();
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock, so the
    // ring is open in its upper right quarter.
    painter.drawArc(QRectF(c.x() - 8, c.y() - 8, 16, 16), 90 * 16, 270 * 16);
    painter.restore();
    return;
  }
  const QRectF area = pictureArea(frame);
  const QSizeF size = image_.deviceIndependentSize();
  QRectF picture = area;
  if (size.width() > 0 && size.height() > 0) {
    // The smaller ratio keeps the whole picture visible: 180 x 90 in an area of 90 x 75 is scaled
    // by 0.5 to 90 x 45 and centred. Small pictures are enlarged.
    const double scale = std::min(area.width() / size.width(), area.height() / size.height());
    picture.setSize(size * scale);
    picture.moveCenter(area.center());
  }
  if (highlighted) painter.fillRect(frame.adjusted(1, 2, -1, -2), QColor::fromRgbF(0.98f, 0.98f, 0.98f));
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(picture, image_);
  QFont font = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
  font.setPointSizeF(10);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  const double w = metrics.horizontalAdvance(imageHint_);
  // A title narrower than the frame is centred; a wider one starts 3 points in and is elided at
  // the right edge.
  const double x = w < frame.width() ? frame.x() + (frame.width() - w) / 2 : frame.x() + 3;
  const QRectF line(x, frame.bottom() - 15, frame.right() - x, 15);
  painter.setPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
  painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(imageHint_, Qt::ElideRight, line.width()));
  painter.restore();
}

void VLURLImageSearchCell::scheduledDownloading(const QRectF& frame) {
  if (!parentCatalog_ || !parentCatalog_->isFrameInSight(frame)) {
    bScheduledDownloading_ = false;  // scheduled again at the next drawing
    return;
  }
  download();
}

void VLURLImageSearchCell::download() {
  const QUrl url(urlString_, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    VLLog("The picture address %s is not an https address; not fetched", urlString_.toUtf8().constData());
    return;  // stays marked, so it is not asked again
  }
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(30000);
  QNetworkReply* reply = network().get(request);
  request_ = reply;
  std::shared_ptr<vl::CappedReplyBody> body = vl::CappedReplyBody::attach(reply, kMaxPictureBytes);
  vl::NotificationCenter::defaultCenter().postNotification(
      VLURLWillStartDownloadingNotification, this, vl::Value(vl::dict({{"url", urlString_.toStdString()}})));
  std::weak_ptr<bool> alive = alive_;
  // The reply is the context object, so this handler can outlive the cell; it frees the reply
  // first and then checks that the cell still exists.
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, alive, reply, body] {
    reply->deleteLater();
    if (alive.expired()) return;
    bScheduledDownloading_ = false;
    if (!body->finish(reply) || reply->error() != QNetworkReply::NoError) return;  // tried again at the next drawing
    QImage picture;
    if (!picture.loadFromData(body->take())) return;
    // Stored before the notice, so observers already find the picture in the cell.
    setImage(picture);
    vl::NotificationCenter::defaultCenter().postNotification(VLURLImageDownloadedNotification, this);
  });
}
