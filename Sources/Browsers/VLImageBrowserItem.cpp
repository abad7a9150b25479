/*
 * Turns a file path, a registered image name or no path at all into a title and a closure that
 * makes the thumbnail. title() supplies the text that imageTitle() shortens, while
 * imageRepresentationType() decides which of two routes thumbnailMaker() takes. Both routes end in
 * fitted(), so a thumbnail is within the asked size however it was read.
 */
#include "Browsers/VLImageBrowserItem.h"

#include <QFileInfo>
#include <QImageReader>
#include <QString>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"
#include "VelloraImageAdditions.h"

namespace {

constexpr const char* kNoTexture = "No Texture";
constexpr const char* kNoTextureResource = "no_texture";
constexpr const char* kNormalsPrefix = "normals_";

bool hasExtension(const std::string& path) { return !QFileInfo(QString::fromStdString(path)).suffix().isEmpty(); }

// A picture file through Qt's readers, scaled while decoding; null when
// they cannot read it.
QImage scaledRead(const std::string& path, QSize pixels) {
  if (path.empty()) return {};
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && !size.isEmpty()) {
    // The decoder is given a size of at least one pixel a side and no larger than the source. 4000
    // x 2000 into 164 x 164 gives 164 x 82; 10000 x 10 into 100 x 100 would round to a height of 0
    // and is raised to 1.
    reader.setScaledSize(size.scaled(pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)).boundedTo(size));
    QImage image = reader.read();
    if (!image.isNull()) return image;
  }
  return {};
}

}  // namespace

std::shared_ptr<VLImageBrowserItem> VLImageBrowserItem::itemWithPath(std::optional<std::string> path) {
  return std::make_shared<VLImageBrowserItem>(std::move(path));
}

void VLImageBrowserItem::setPath(std::optional<std::string> path) {
  if (path != path_) path_ = std::move(path);
}

std::string VLImageBrowserItem::title() const { return path_ ? *path_ : std::string(kNoTexture); }

std::string VLImageBrowserItem::imageTitle() const {
  if (imageTitle_) return *imageTitle_;
  // A path "dir/normals_brick.v2.png" gives "normals_brick.v2", then "brick.v2": only the last
  // suffix is cut.
  const QString name = QFileInfo(QString::fromStdString(title())).completeBaseName();
  const QString prefix = QString::fromLatin1(kNormalsPrefix);
  return (name.startsWith(prefix) ? name.mid(prefix.size()) : name).toStdString();
}

VLImageBrowserItem::RepresentationType VLImageBrowserItem::imageRepresentationType() const {
  // An item without a path counts as a path too, because its picture is the bundle's PDF file.
  return path_ && !hasExtension(*path_) ? RepresentationType::Image : RepresentationType::Path;
}

std::string VLImageBrowserItem::imageRepresentationPath() const {
  if (path_) return *path_;
  return vl::Bundle::mainBundle().pathForResource(kNoTextureResource, "pdf");
}

std::shared_ptr<vl::Image> VLImageBrowserItem::imageRepresentation() const {
  return path_ ? vl::Image::imageNamed(*path_) : nullptr;
}

QImage VLImageBrowserItem::fitted(const QImage& image, QSize pixels) {
  if (image.isNull() || pixels.isEmpty()) return image;
  // Small images are returned as they are, never enlarged; 300 x 100 into 82 x 82 becomes 82 x 27.
  if (image.width() <= pixels.width() && image.height() <= pixels.height()) return image;
  return image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage VLImageBrowserItem::qImageOf(const vl::Image& image) {
  const std::shared_ptr<vl::BitmapImageRep> bitmap = VelloraImageAdditions::bitmap(image);
  return bitmap ? bitmap->toQImage() : QImage();
}

VLImageBrowserItem::ThumbnailMaker VLImageBrowserItem::thumbnailMaker() const {
  if (imageRepresentationType() == RepresentationType::Image) {
    // The lookup by name runs now, on the caller's thread; the closure shares ownership of the
    // image, so it stays alive until the job is done.
    const std::shared_ptr<vl::Image> image = imageRepresentation();
    return [image](QSize pixels) { return image ? fitted(qImageOf(*image), pixels) : QImage(); };
  }
  const std::string path = imageRepresentationPath();
  return [path](QSize pixels) {
    QImage image = scaledRead(path, pixels);
    if (image.isNull() && !path.empty()) {
      // Our own readers: PDF, EPS and the rest.
      if (const std::shared_ptr<vl::Image> read = vl::Image::imageWithContentsOfFile(path)) image = qImageOf(*read);
    }
    return fitted(image, pixels);
  };
}
