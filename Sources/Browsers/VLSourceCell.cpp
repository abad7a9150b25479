/*
 * Draws one grid entry either as a grey basic shape found by its title or as a picture file fitted
 * into the cell. A set icon path decides for the file; without one the title is turned into a
 * shape type. Outline, image and thumbnail are each made at first need and reused, and the setters
 * don't drop them, so title, path and tint have to be in place before the first draw or size
 * query.
 */
#include "Browsers/VLSourceCell.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <filesystem>

#include "Controls/VelloraInterfaceAdditions.h"
#include "Geometry/BasicShapes.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "VLWorkspace.h"
#include "VelloraImageAdditions.h"

namespace fs = std::filesystem;

// An empty path counts as none, because the other methods take any set path as a file cell.
void VLSourceCell::setIconPath(std::optional<std::string> path) {
  if (path && path->empty()) path.reset();
  iconPath_ = std::move(path);
}

std::string VLSourceCell::iconartPath() { return (fs::path(VLWorkspace::contentPath()) / "Shapes" / "IconArt").string(); }

QColor VLSourceCell::shapeGrey() { return QColor::fromRgbF(0.55f, 0.56f, 0.58f, 1.0f); }

// The flag is raised before loading, so a file that cannot be read is tried once and not again at
// every repaint.
std::shared_ptr<vl::Image> VLSourceCell::bgImage() {
  if (!iconPath_) return nullptr;
  if (!imageLoaded_) {
    imageLoaded_ = true;
    bgImage_ = vl::Image::imageWithContentsOfFile(*iconPath_);
  }
  return bgImage_;
}

int VLSourceCell::shapeType() const { return typeFromString(title_.toStdString()); }

// Only the first call's rectangle counts. Callers pass the cell size at the origin, so it doesn't
// matter whether drawing or a size query comes first.
std::shared_ptr<vl::BezierPath> VLSourceCell::bezierPathWithRect(const vl::Rect& rect) {
  if (path_) return path_;
  const int type = shapeType();
  if (type == 0 || iconPath_) return nullptr;
  vl::Rect r = rect;
  // Two thirds of the height, centred: a 90 by 90 cell gives y 15 and height 60, and after the
  // inset of 6 the outline's box is 78 by 48 at (6, 21).
  if (title_ == QLatin1String("Squashed Rectangle")) r = vl::Rect(r.minX(), r.minY() + r.height() / 6, r.width(), r.height() / 1.5);
  r = vl::Rect(r.minX() + 6, r.minY() + 6, r.width() - 12, r.height() - 12);
  path_ = pathByTypeRect(type, r);
  return path_;
}

// May build the outline or load the file as a side effect. An unknown shape name or an unreadable
// file gives a zero size.
vl::Size VLSourceCell::contentDimensions(vl::Size cellSize) {
  if (!iconPath_) {
    const std::shared_ptr<vl::BezierPath> outline = bezierPathWithRect(vl::Rect({0, 0}, cellSize));
    return outline ? outline->bounds().size : vl::Size{};
  }
  const std::shared_ptr<vl::Image> image = bgImage();
  return image ? image->size() : vl::Size{};
}

// The slash test keeps out a sibling folder whose name merely begins the same way, and the length
// test asks for at least one character after the slash. "Arrows/a.pdf" inside the folder comes
// back in that form.
std::optional<std::string> VLSourceCell::shortIconPath() const {
  if (!iconPath_) return std::nullopt;
  const std::string folder = iconartPath();
  const std::string& path = *iconPath_;
  if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
    return std::nullopt;
  return path.substr(folder.size() + 1);
}

void VLSourceCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool selected, bool highlighted) {
  if (selected || highlighted) {
    QPainterPath mark;
    mark.addRoundedRect(frame.adjusted(2, 2, -2, -2), 8, 8);
    painter.fillPath(mark, QColor::fromRgbF(0.7f, 0.7f, 0.7f, selected ? 0.4f : 0.3f));
  }
  if (iconPath_) {
    if (!QFileInfo::exists(QString::fromStdString(*iconPath_))) {
      // The file has gone since the fill.
      bgImage_.reset();
      // From the next draw on this is a cell without a file, judged by its title alone.
      iconPath_.reset();
      thumbnail_ = QImage();
      return;
    }
    const std::shared_ptr<vl::Image> image = bgImage();
    const QRectF target = frame.adjusted(6, 6, -6, -6);
    // Written as negated comparisons so that a NaN size is turned away along with zero, before the
    // division.
    if (!image || !(image->size().width > 0) || !(image->size().height > 0)) return;
    const double ratio = image->size().width / image->size().height;
    QRectF fitted = target;
    // In a 78 by 78 target, a picture twice as wide as high becomes 78 by 39, moved down by 19.5
    // to sit in the middle.
    if (ratio > 1) {
      fitted.setHeight(target.width() / ratio);
      fitted.moveTop(target.top() + (target.height() - fitted.height()) / 2);
    } else {
      fitted.setWidth(ratio * target.height());
      fitted.moveLeft(target.left() + (target.width() - fitted.width()) / 2);
    }
    if (thumbnail_.isNull()) {
      const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
      // Counted in device pixels: 78 by 39 at a ratio of 2 gives 156 by 78. At least one pixel
      // each way keeps a very thin picture from making a null image.
      const QSize pixels(std::max(1, qRound(fitted.width() * dpr)), std::max(1, qRound(fitted.height() * dpr)));
      const std::shared_ptr<vl::BitmapImageRep> bitmap = VelloraImageAdditions::bitmap(*image);
      if (bitmap) {
        QImage thumbnail(pixels, QImage::Format_ARGB32_Premultiplied);
        thumbnail.fill(Qt::transparent);
        QPainter p(&thumbnail);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), bitmap->toQImage());
        if (tintColor_) {
          // Keeps the picture's alpha and replaces its colours, which leaves a silhouette in the
          // tint.
          p.setCompositionMode(QPainter::CompositionMode_SourceIn);
          p.fillRect(thumbnail.rect(), *tintColor_);
        }
        p.end();
        // Set after painting, since the drawing above counts in raw pixels.
        thumbnail.setDevicePixelRatio(dpr);
        thumbnail_ = thumbnail;
      }
    }
    // Our bitmaps and Qt's images both run top row first, so the flip that
    // stands the picture upright in a flipped view is already in the pixels.
    painter.save();
    painter.setClipRect(fitted);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (!thumbnail_.isNull()) painter.drawImage(fitted, thumbnail_);
    painter.restore();
    return;
  }
  const std::shared_ptr<vl::BezierPath> outline = bezierPathWithRect(vl::Rect({0, 0}, {frame.width(), frame.height()}));
  if (!outline) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The kept outline starts at the cell's own origin, so the painter is moved to the frame
  // instead.
  painter.translate(frame.topLeft());
  painter.fillPath(VelloraInterfaceAdditions::painterPath(*outline), shapeGrey());
  painter.restore();
}
