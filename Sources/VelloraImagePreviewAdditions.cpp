/*
 * Turns files and pasteboard data into images. A file preview first tries a thumbnail, through
 * Qt's image readers and then the platform's representation classes, and falls back to a file icon
 * when neither gives a picture. The pasteboard path tries its formats in a fixed order and moves
 * on when PDF or TIFF data cannot be decoded. QImage results are wrapped into an image by way of a
 * bitmap representation, and failures come back as null.
 */
#include "VelloraImagePreviewAdditions.h"

#include <QAbstractFileIconProvider>
#include <QClipboard>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapImageRep.h"

namespace VelloraImageAdditions {

namespace {

// The largest thumbnail side made (a guard against absurd requests).
constexpr int kMaxSide = 4096;

// The smallest ratio makes both sides fit, and the 1.0 prevents enlarging. Each side stays at
// least 1 pixel: 4000 x 10 in a 100 x 100 box scales by 0.025 to 100 x 0.25, which becomes 100 x
// 1. An empty source gives an empty size.
QSize fitted(QSize source, vl::Size box) {
  if (source.isEmpty()) return {};
  const double scale = std::min({box.width / source.width(), box.height / source.height(), 1.0});
  return QSize(std::max(1, static_cast<int>(std::lround(source.width() * scale))),
               std::max(1, static_cast<int>(std::lround(source.height() * scale))));
}

// A thumbnail through the image readers; else through the image
// representation classes (PDF, SVG...), rendered at the fitted size.
QImage thumbnail(const std::string& path, vl::Size box) {
  QImageReader reader(QString::fromStdString(path));
  if (reader.canRead()) {
    const QSize target = fitted(reader.size(), box);
    // A reader that cannot tell its size in advance yields an empty target, which must not be set
    // as the scaled size.
    if (!target.isEmpty()) reader.setScaledSize(target);
    QImage image = reader.read();
    if (!image.isNull()) {
      // The decoded picture is checked against the target because it may come back at another size
      // than the one requested.
      if (image.size() != target && !target.isEmpty())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      return image;
    }
  }
  auto image = vl::Image::imageWithContentsOfFile(path);
  if (!image || !image->isValid()) return {};
  const vl::Size s = image->size();
  // Written as a negated test so that a NaN side is refused too.
  if (!(s.width >= 1 && s.height >= 1)) return {};
  const QSize target = fitted(QSize(static_cast<int>(std::ceil(s.width)), static_cast<int>(std::ceil(s.height))), box);
  auto bitmap = image->renderedBitmap(target.width(), target.height());
  return bitmap ? bitmap->toQImage() : QImage();
}

std::shared_ptr<vl::Image> imageOfQImage(const QImage& picture, vl::Size size) {
  auto rep = vl::BitmapImageRep::fromQImage(picture);
  if (!rep) return nullptr;
  // Sets the size in points apart from the pixel count: an icon asked for at 32.5 points has 33
  // pixels but still measures 32.5.
  rep->setSize(size);
  auto image = std::make_shared<vl::Image>(size);
  image->addRepresentation(std::move(rep));
  return image;
}

std::shared_ptr<vl::Image> imageOfBytes(const QByteArray& bytes) {
  if (bytes.isEmpty()) return nullptr;
  auto image = vl::Image::imageWithData(vl::Data(bytes.begin(), bytes.end()));
  // Data that decode to an invalid image count as unreadable, which lets bestImageFromPasteboard
  // go on to its next format.
  return image && image->isValid() ? image : nullptr;
}

}  // namespace

std::shared_ptr<vl::Image> imageWithPreviewOfFileAtPath(const std::string& path, vl::Size size, bool asIcon,
                                                        const QAbstractFileIconProvider* iconProvider) {
  if (path.empty()) return nullptr;
  const QFileInfo info(QString::fromStdString(path));
  if (!info.exists()) return nullptr;
  // The negated form also catches NaN. The check comes before the clamping below, which only
  // lowers large values.
  if (!(size.width >= 1 && size.height >= 1)) {
    VLLog("VelloraImageAdditions: no preview of '%s' at size %gx%g", path.c_str(), size.width, size.height);
    return nullptr;
  }
  size.width = std::min(size.width, double(kMaxSide));
  size.height = std::min(size.height, double(kMaxSide));

  // Folders and other entries that are not regular files skip the thumbnail and go straight to the
  // icon.
  QImage picture = info.isFile() ? thumbnail(path, size) : QImage();
  if (!picture.isNull()) {
    if (asIcon) {
      const int side = static_cast<int>(std::ceil(std::max(size.width, size.height)));
      QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
      square.fill(Qt::transparent);
      QPainter painter(&square);
      // Splits the spare space evenly: a 100 x 40 thumbnail on a 100 pixel square is drawn at y =
      // 30.
      painter.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
      // Painting must end before the square is handed on, since a QPainter must not stay active on
      // an image that is being copied or destroyed.
      painter.end();
      picture = square;
    }
    return imageOfQImage(picture, vl::Size(picture.width(), picture.height()));
  }

  const QAbstractFileIconProvider fallback;
  const QIcon icon = (iconProvider ? iconProvider : &fallback)->icon(info);
  const QSize pixels(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)));
  if (icon.isNull()) return nullptr;
  QImage drawn = icon.pixmap(pixels).toImage();
  if (drawn.isNull()) return nullptr;
  // QIcon may return a pixmap smaller than requested, so it is stretched to the exact pixel size.
  if (drawn.size() != pixels) drawn = drawn.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return imageOfQImage(drawn, size);
}

std::shared_ptr<vl::Image> bestImageFromPasteboard(const QMimeData* pasteboard) {
  if (!pasteboard) return nullptr;
  const QStringList formats = pasteboard->formats();
  const bool hasImageType = pasteboard->hasImage() || std::any_of(formats.begin(), formats.end(), [](const QString& f) {
                              return f == QLatin1String("application/pdf") || f.startsWith(QLatin1String("image/"));
                            });
  if (!hasImageType) return nullptr;
  // PDF comes first because it can keep vector content; when its bytes cannot be read, the search
  // continues with TIFF.
  if (formats.contains(QStringLiteral("application/pdf")))
    if (auto image = imageOfBytes(pasteboard->data(QStringLiteral("application/pdf")))) return image;
  if (formats.contains(QStringLiteral("image/tiff")))
    if (auto image = imageOfBytes(pasteboard->data(QStringLiteral("image/tiff")))) return image;
  QImage picture;
  if (pasteboard->hasImage()) picture = qvariant_cast<QImage>(pasteboard->imageData());
  if (!picture.isNull()) {
    // Once Qt has delivered a picture the search ends here, even if the conversion to a bitmap
    // gives null.
    auto rep = vl::BitmapImageRep::fromQImage(picture);
    return rep ? vl::Image::imageWithRepresentation(rep) : nullptr;
  }
  // Any other encoded image type, decoded into a bitmap.
  for (const QString& format : formats) {
    if (!format.startsWith(QLatin1String("image/"))) continue;
    if (auto image = imageOfBytes(pasteboard->data(format))) return image;
  }
  VLLog("VelloraImageAdditions: the pasteboard's image data cannot be read");
  return nullptr;
}

std::shared_ptr<vl::Image> bestImageFromPasteboard(const QClipboard* clipboard) {
  return clipboard ? bestImageFromPasteboard(clipboard->mimeData()) : nullptr;
}

}  // namespace VelloraImageAdditions
