/*
 * Keeps one picture's reference, caption and loaded image, and draws them into a frame given by
 * the grid. Drawing first calls loadImageIfNeeded, which turns the reference into a path and tries
 * a preview before the whole file. It then fits the image into the area above the caption. A new
 * reference drops the image, and a new image drops the converted copy used for painting, so each
 * stage is rebuilt from the one before it.
 */
#include "Browsers/VLPictCell.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <exception>

#include "Browsers/VLPictCatalog.h"
#include "Controls/VLSkin.h"
#include "Platform/Foundation/Log.h"
#include "VLWorkspace.h"
#include "VelloraImagePreviewAdditions.h"
#include "VelloraStringAdditions.h"

namespace {

bool isLowerExtension(const std::string& path, const char* extension) {
  std::string ext = VelloraStringAdditions::pathExtension(path);
  // The cast matters because tolower is undefined for negative char values, which bytes outside
  // ASCII can be. The extension to compare with must be given in lower case.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == extension;
}

// The grid's shadow under pictures and under the selection: (0, -0.3) in
// y-up points, blur 1, black; drawn as a soft dark edge below the shape.
void drawShadowUnder(QPainter& painter, const QPainterPath& shape) {
  painter.save();
  // The painter's y axis points down, so a positive shift moves the shadow below the shape.
  // Callers draw the shape itself afterwards, leaving only the edge in view.
  painter.translate(0, 0.3);
  painter.setPen(QPen(QColor(0, 0, 0, 70), 1.0));
  painter.setBrush(QColor(0, 0, 0, 40));
  painter.drawPath(shape);
  painter.restore();
}

}  // namespace

void VLPictCell::setImageReference(std::optional<std::string> reference) {
  imageRef_ = std::move(reference);
  setImage(nullptr);
  isImageLoaded_ = false;
}

void VLPictCell::setImageReferenceURL(const std::string& url) {
  imageRefURL_ = url;
  setImageReference(url);
}

vl::Size VLPictCell::contentDimensions() const {
  if (isImageLoaded_ && image_) return image_->size();
  return {0, 0};
}

std::optional<std::string> VLPictCell::filePath() const {
  if (!imageRef_) return std::nullopt;
  // The empty test comes first because front() needs at least one character.
  if (!imageRef_->empty() && imageRef_->front() == '/') return imageRef_;
  return VelloraStringAdditions::appendingPathComponent(VLWorkspace::textureImagesPath(), *imageRef_);
}

bool VLPictCell::isSelectedInParent() const { return parentCatalog_ && parentCatalog_->selectedCell() == this; }

void VLPictCell::loadImageIfNeeded(vl::Size thumbnailSize) {
  if (isImageLoaded_ || !imageRef_) return;
  // Dereferencing is valid here: filePath has no value only without a reference, and that case has
  // just returned.
  const std::string path = *filePath();
  if (!image_) {
    setImage(VelloraImageAdditions::imageWithPreviewOfFileAtPath(path, thumbnailSize, false));
    if (!image_ && VelloraStringAdditions::existFile(path)) {
      if (isLowerExtension(path, "hpi")) {
        VLLog("No ClipArt image reference '%s' found", imageRef_->c_str());
      } else {
        // A bookmarked file opens through its bookmark's path.
        setImage(vl::Image::imageWithContentsOfFile(imageRefURL_ ? *imageRefURL_ : path));
        if (!image_) VLLog("No ClipArt image reference '%s' found", imageRef_->c_str());
      }
    }
  }
  // Without a picture the flag stays false, so the next drawing tries again.
  if (image_) isImageLoaded_ = true;
}

QRectF VLPictCell::pictureArea(const QRectF& d) {
  // Five points are left at the top and sides and 20 at the bottom, for the 15-point caption and a
  // gap of 5. A 74 x 90 cell at (20, 2.5) gives an area of 64 x 65 at (25, 7.5).
  return {std::ceil(d.x() + 5), d.y() + 5, d.width() - 10, d.height() - 25};
}

QRectF VLPictCell::pictureRect(const QRectF& area, QSizeF picture) {
  // Written as negated comparisons so that NaN is caught along with zero and negative sizes,
  // before the divisions below.
  if (!(picture.width() > 0) || !(picture.height() > 0) || !(area.height() > 0)) return area;
  // A relatively wider picture fills the width, any other the height. In an area of 64 x 65, a 200
  // x 100 picture becomes 64 x 32, moved down 16.5, and a 100 x 200 one becomes 32.5 x 65, moved
  // right 15.75.
  if (picture.width() / picture.height() > area.width() / area.height()) {
    const double height = area.width() * picture.height() / picture.width();
    return {area.x(), area.y() + (area.height() - height) / 2, area.width(), height};
  }
  const double width = area.height() * picture.width() / picture.height();
  return {area.x() + (area.width() - width) / 2, area.y(), width, area.height()};
}

QRectF VLPictCell::captionRect(const QRectF& d, double captionWidth) {
  const double x = captionWidth < d.width() ? d.x() + (d.width() - captionWidth) / 2 : d.x() + kCaptionInset;
  // The same margin is taken off both sides. In a 74-point cell a 50-point caption starts at 12
  // and gets 50, while a 100-point one starts at 4 and gets 66, where drawing elides it.
  return {x, d.y() + d.height() - kCaptionHeight, d.width() - 2 * (x - d.x()), kCaptionHeight};
}

void VLPictCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame) {
  try {
    const QRectF area = pictureArea(frame);
    loadImageIfNeeded({area.width(), area.height()});
    if (!imageRef_ && !image_) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelectedInParent();
    if (selected) {
      QPainterPath highlight;
      highlight.addRoundedRect(frame.adjusted(1, 2, -1, -2), 4, 4);
      drawShadowUnder(painter, highlight);
      painter.fillPath(highlight, QColor::fromRgbF(0.98f, 0.98f, 0.98f));
    }
    if (image_) {
      // Converted once and kept until setImage clears it, so repaints do not convert again.
      if (picture_.isNull()) picture_ = VLSkin::fromImage(*image_);
      const QImage& picture = picture_;
      if (!picture.isNull()) {
        const QRectF target = pictureRect(area, QSizeF(image_->size().width, image_->size().height));
        // A selected cell already has the shadow of its highlight.
        if (!selected) {
          QPainterPath outline;
          outline.addRect(target);
          drawShadowUnder(painter, outline);
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
      }
    }
    if (imageHint_) {
      const QFont font = parentCatalog_ ? parentCatalog_->captionFont() : VLSkin::font(kCaptionPoints);
      const QFontMetricsF metrics(font);
      const QString caption = QString::fromStdString(*imageHint_);
      const QRectF rect = captionRect(frame, metrics.horizontalAdvance(caption));
      painter.setFont(font);
      // Dark on the white selection, the theme's text colour elsewhere.
      painter.setPen(selected ? VLSkin::white(0.2) : VLSkin::sharpTextColor());
      painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(caption, Qt::ElideRight, rect.width()));
    }
    painter.restore();
  } catch (const std::exception& error) {
    VLLog("VLPictCell: drawing failed: %s", error.what());
  }
}
