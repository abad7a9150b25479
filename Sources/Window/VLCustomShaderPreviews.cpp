/*
 * Draws the preview widgets of a shader editor and turns mouse drags on the ball into light
 * angles. A press converts the point to y-up geometry and picks a handle; keepNumber_ names the
 * dragged light until the release, and each move passes new angles to the controller and asks for
 * a repaint. The views hold no light data: painting and hit testing both read it from the
 * controller, a raw pointer that may be null. The drop view works apart from this and keeps the
 * image it was given.
 */
#include "Window/VLCustomShaderPreviews.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "Controls/VLSkin.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Window/VLCustomShaderController.h"

// --- VLShaderView ---------------------------------------------------------------------------------

VLShaderView::VLShaderView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::ClickFocus);
  setMouseTracking(false);
}

QPointF VLShaderView::handleCenter(QPointF center, double azimuth, double elevation) {
  const double r = kHandleRadius * std::cos(elevation);
  return center + QPointF(r * std::sin(azimuth), r * std::cos(azimuth));
}

VLShaderView::Aim VLShaderView::aimForDrag(QPointF center, QPointF q) {
  const double dx = q.x() - center.x(), dy = q.y() - center.y();
  const double d = std::sqrt(dx * dx + dy * dy);
  // The distance takes the sign of dy, because asin yields only angles from -90 to 90 degrees. An
  // offset of (48, -64) has d = 80 and t = -80, so the azimuth is asin(-0.6) and the elevation
  // acos(-0.625); handleCenter() then gets r = -80 and lands on (48, -64) again.
  const double t = dy >= 0 ? d : -d;
  Aim aim;
  // At the centre dx / t would be 0 / 0, so the azimuth is set to 0.
  aim.azimuth = d > 0.0001 ? double(std::asin(float(dx / t))) : 0.0;
  // The limit just under the radius keeps the argument of acos within -1 to 1; outside that range
  // acos gives NaN.
  if (d < 127.9999) aim.elevation = double(std::acos(float(t / kHandleRadius)));
  else aim.elevation = dy > 0 ? 0.0 : M_PI;
  return aim;
}

QPointF VLShaderView::geometryCenter() const { return {width() / 2.0, height() / 2.0}; }
// The flip is its own inverse, which is why toWidget() has the same formula: in a view 256 high, y
// = 56 becomes 200 and 200 becomes 56.
QPointF VLShaderView::toGeometry(QPointF p) const { return {p.x(), height() - p.y()}; }
QPointF VLShaderView::toWidget(QPointF p) const { return {p.x(), height() - p.y()}; }

int VLShaderView::lightAtPoint(QPointF p) const {
  if (!controller_) return kNoLight;
  int hit = kNoLight;
  for (int i = kMainLight; i < controller_->countPoints(); ++i) {
    const QPointF c =
        handleCenter(geometryCenter(), controller_->azimuthForNumPoint(i), controller_->elevationForNumPoint(i));
    // The loop does not stop at a hit: where handles overlap the last one wins, which is the one
    // paintEvent() draws on top, as both loops run in the same order.
    if (std::abs(p.x() - c.x()) <= 5 && std::abs(p.y() - c.y()) <= 5) hit = i;
  }
  return hit;
}

void VLShaderView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!controller_) return;
  const QImage ball = controller_->ballPreviewImage();
  if (!ball.isNull()) painter.drawImage(QRectF(rect()), ball);
  if (!controller_->draggedMode()) return;
  for (int i = kMainLight; i < controller_->countPoints(); ++i) {
    const QPointF c = toWidget(
        handleCenter(geometryCenter(), controller_->azimuthForNumPoint(i), controller_->elevationForNumPoint(i)));
    QColor fill = controller_->isVisibleForNum(i) ? QColor(Qt::white) : QColor(Qt::black);
    if (i == keepNumber_) fill = VLSkin::sharpBlueColor();
    painter.setPen(QPen(Qt::black, i == kMainLight ? 2 : 1));
    painter.setBrush(fill);
    painter.drawEllipse(c, 2.5, 2.5);
  }
}

void VLShaderView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !controller_ || !controller_->draggedMode()) return QWidget::mousePressEvent(event);
  keepNumber_ = lightAtPoint(toGeometry(event->position()));
  // A miss leaves kNoLight in keepNumber_, so the moves and the release that follow go to QWidget.
  if (keepNumber_ == kNoLight) return;
  controller_->scrollForNumber(keepNumber_);
  controller_->setHighlight(keepNumber_);
  update();
}

void VLShaderView::dragTo(QPointF q) {
  if (!controller_ || keepNumber_ == kNoLight) return;
  const Aim aim = aimForDrag(geometryCenter(), q);
  controller_->setElevationAzimuthForNumPoint(aim.elevation, aim.azimuth, keepNumber_);
  update();
}

void VLShaderView::mouseMoveEvent(QMouseEvent* event) {
  if (keepNumber_ == kNoLight || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  dragTo(toGeometry(event->position()));
}

void VLShaderView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || keepNumber_ == kNoLight) return QWidget::mouseReleaseEvent(event);
  keepNumber_ = kNoLight;
  if (controller_) controller_->setHighlight(kNoLight);
  update();
}

// --- VLLetterView -------------------------------------------------------------------------------------

VLLetterView::VLLetterView(QWidget* parent) : QWidget(parent) {}

void VLLetterView::paintEvent(QPaintEvent*) {
  if (!controller_) return;
  const QImage letter = controller_->letterPreviewImage();
  if (letter.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(rect()), letter);
}

// --- VLLabelTextField ---------------------------------------------------------------------------------

VLLabelTextField::VLLabelTextField(const QString& title, QPoint originPoint, QWidget* parent) : QLabel(parent) {
  const std::string key = title.toStdString();
  setText(QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)) + QLatin1Char(':'));
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(false);
  QFont small = font();
  small.setPointSizeF(11);
  setFont(small);
  // The size comes from the text and the font, so both must be set before this.
  adjustSize();
  move(originPoint);
}

// --- VLImageDropView -------------------------------------------------------------------------------------

VLImageDropView::VLImageDropView(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

void VLImageDropView::setImage(const vl::ImagePtr& image) {
  image_ = image;
  update();
}

void VLImageDropView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(palette().mid().color(), 1, Qt::DashLine));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so without the -1
  // the right and bottom edges would be cut off.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!image_) return;
  std::shared_ptr<vl::BitmapImageRep> rep;
  // The first bitmap representation is used as it is; with none the loop leaves rep null and the
  // image is rendered into a square of the shorter side.
  for (const auto& r : image_->representations())
    if ((rep = std::dynamic_pointer_cast<vl::BitmapImageRep>(r))) break;
  const int side = std::min(width(), height());
  if (!rep) rep = image_->renderedBitmap(side, side);
  if (!rep) return;
  const QImage picture = rep->toQImage();
  QSizeF size = picture.size();
  // At least two points stay free on each side. A 100 x 50 picture in a 64 x 64 view scales to 60
  // x 30 and is placed at (2, 17).
  size.scale(QSizeF(this->size()) - QSizeF(4, 4), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture);
}

void VLImageDropView::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data->hasImage() || data->hasUrls()) event->acceptProposedAction();
}

void VLImageDropView::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  vl::ImagePtr dropped;
  if (data->hasImage()) {
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    if (!picture.isNull())
      if (auto rep = vl::BitmapImageRep::fromQImage(picture)) dropped = vl::Image::imageWithRepresentation(rep);
  }
  if (!dropped && data->hasUrls()) {
    for (const QUrl& url : data->urls()) {
      if (!url.isLocalFile()) continue;
      dropped = vl::Image::imageWithContentsOfFile(url.toLocalFile().toStdString());
      if (dropped && dropped->isValid()) break;
      // Cleared so that an invalid last file does not pass the null test below.
      dropped.reset();
    }
  }
  if (!dropped) return;
  event->acceptProposedAction();
  // The image is set before the signal, so a slot can read it through image(); setImage() alone
  // sends no signal.
  setImage(dropped);
  Q_EMIT imageDropped();
}
