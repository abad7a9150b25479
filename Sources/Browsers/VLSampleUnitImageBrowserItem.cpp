/*
 * One static reader serves both the full picture and the thumbnails: it loads the property list,
 * takes out the stored preview, decodes it and mirrors it if asked. Nothing is kept between calls,
 * so a changed file shows up at the next request. A failure at any stage gives a null QImage,
 * which imageRepresentation turns into a null pointer.
 */
#include "Browsers/VLSampleUnitImageBrowserItem.h"

#include <QFile>

#include "ArchiveKeys.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/Image.h"

namespace {
// Style-unit files are small; a larger one is not read.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
}  // namespace

std::shared_ptr<VLSampleUnitImageBrowserItem> VLSampleUnitImageBrowserItem::itemWithPath(std::optional<std::string> path) {
  return std::make_shared<VLSampleUnitImageBrowserItem>(std::move(path));
}

QImage VLSampleUnitImageBrowserItem::previewOfFile(const std::string& path, bool flipped) {
  QFile file(QString::fromStdString(path));
  // A missing file reports size 0, so it passes the size test and is stopped by open. A file of
  // exactly 64 MiB is still read.
  if (path.empty() || file.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  const vl::Value root = vl::PropertyList::read(vl::Data(bytes.begin(), bytes.end()));
  if (!root.isDictionary() || !root[key_layerPreviewImage].isData()) return {};
  const vl::Data& data = root[key_layerPreviewImage].dataValue();
  QImage preview = QImage::fromData(QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
  if (preview.isNull()) {
    // Formats Qt does not read (PDF previews and the like).
    if (const std::shared_ptr<vl::Image> image = vl::Image::imageWithData(data)) preview = qImageOf(*image);
  }
  return flipped ? preview.mirrored(false, true) : preview;
}

std::shared_ptr<vl::Image> VLSampleUnitImageBrowserItem::imageRepresentation() const {
  const QImage preview = previewOfFile(path().value_or(std::string()), isFlipped());
  if (preview.isNull()) return nullptr;
  return vl::Image::imageWithRepresentation(vl::BitmapImageRep::fromQImage(preview));
}

// The closure holds copies of the path and the flip state, not the item, so it can run after the
// item is gone.
VLImageBrowserItem::ThumbnailMaker VLSampleUnitImageBrowserItem::thumbnailMaker() const {
  const std::string file = path().value_or(std::string());
  const bool flipped = isFlipped();
  return [file, flipped](QSize pixels) { return fitted(previewOfFile(file, flipped), pixels); };
}
