// Texture items for the image browsers and image writes into the sandbox.
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/PDFImageRep.h"
#include "TextureMaterialItem.h"
#include "VLWorkspace.h"
#include "VelloraImageAdditions.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The extension after the last dot of the last component ("" for none or a
// name that only begins with a dot).
std::string extensionOf(const std::string& path) {
  // The folder part is cut off first, so a dot in a folder name is not taken for an extension:
  // "a.b/c" gives "", while "a/b.c" gives "c".
  const std::string name = QFileInfo(q(path)).fileName().toStdString();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// The list must already be in lower case, because only the path's extension is lowered here:
// "Photo.PNG" matches "png". A path without an extension is refused even if the list holds an
// empty string.
bool accepted(const std::string& path, const std::vector<std::string>& lowerExtensions) {
  const std::string ext = lower(extensionOf(path));
  return !ext.empty() && std::find(lowerExtensions.begin(), lowerExtensions.end(), ext) != lowerExtensions.end();
}

// Adds a file, or walks a folder depth first. The path given is opened as a folder even when
// recursive is false. In that case its entries are judged by extension alone and none of them is
// opened.
void addImages(const std::string& path, bool recursive, VLWorkspace::TextureItems& items,
               const std::vector<std::string>& lowerExtensions, int depth) {
  const QFileInfo info(q(path));
  if (!info.isDir()) {
    if (accepted(path, lowerExtensions)) VLWorkspace::addAnImageWithPath(path, items);
    return;
  }
  // A folder reached again through a link would recurse without end.
  if (depth > 64) {
    // The path given has depth 0, so folders at depths 0 to 64 are read. One at depth 65 is logged
    // and dropped, and the walk goes on with its siblings.
    VLLog("VLWorkspace: texture folder '%s' is nested too deeply", path.c_str());
    return;
  }
  const QDir dir(q(path));
  // Sorting by name gives the items a repeatable order. Hidden entries are listed too, but
  // addAnImageWithPath refuses names that begin with a dot.
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& entry : entries) {
    const std::string entryPath = entry.filePath().toStdString();
    if (recursive) addImages(entryPath, true, items, lowerExtensions, depth + 1);
    else if (accepted(entryPath, lowerExtensions)) VLWorkspace::addAnImageWithPath(entryPath, items);
  }
}

}  // namespace

void VLWorkspace::addImagesWithPath(const std::string& path, bool recursive, TextureItems& items) {
  addImagesWithPath(path, recursive, items, VelloraImageAdditions::imageFileTypesEx());
}

void VLWorkspace::addImagesWithPath(const std::string& path, bool recursive, TextureItems& items,
                                    const std::vector<std::string>& pathExtensions) {
  std::vector<std::string> lowerExtensions;
  lowerExtensions.reserve(pathExtensions.size());
  // Lowered once for the whole walk, which meets the precondition of accepted().
  for (const std::string& e : pathExtensions) lowerExtensions.push_back(lower(e));
  addImages(path, recursive, items, lowerExtensions, 0);
}

// There is no extension filter and no folder expansion here, so each path becomes an item unless
// addAnImageWithPath refuses its name.
void VLWorkspace::addImagesWithPathList(const std::vector<std::string>& paths, TextureItems& items) {
  for (const std::string& path : paths) addAnImageWithPath(path, items);
}

// Appends the item and also returns it, so list and caller share one object. A refused name gives
// null and leaves the list unchanged. Nothing is checked here but the name: neither the extension
// nor whether the file exists.
std::shared_ptr<TextureMaterialItem> VLWorkspace::addAnImageWithPath(const std::string& path, TextureItems& items) {
  const std::string name = QFileInfo(q(path)).fileName().toStdString();
  if (name == "reflect_color.png" || (!name.empty() && name.front() == '.')) return nullptr;
  auto item = std::make_shared<TextureMaterialItem>(path);
  items.push_back(item);
  return item;
}

namespace {

// Pictures without pixels of their own (SVG, EPS) are rendered at one pixel
// per point, scaled down to this many pixels at most.
constexpr double kMaxPrefetchPixels = 4096.0 * 4096.0;

// The first bitmap found is handed out as it is, shared and at its own size, so the pixel limits
// below apply only to pictures that must be rendered.
std::shared_ptr<vl::BitmapImageRep> bitmapForSandbox(const vl::Image& image) {
  for (const auto& r : image.representations())
    if (auto b = std::dynamic_pointer_cast<vl::BitmapImageRep>(r)) return b;
  const vl::Size size = image.size();
  // The comparisons are negated so that a NaN size fails them too, and the finite test then stops
  // infinite sizes before the scale is computed.
  if (image.representations().empty() || !(size.width >= 1) || !(size.height >= 1) || !std::isfinite(size.width) ||
      !std::isfinite(size.height))
    return nullptr;
  // The square root spreads the reduction over both sides: 8192 x 8192 gives sqrt(0.25) = 0.5 and
  // so 4096 x 4096. Dividing twice avoids forming a product that could overflow.
  const double scale = std::min(1.0, std::sqrt(kMaxPrefetchPixels / size.width / size.height));
  const double w = std::max(1.0, std::floor(size.width * scale)), h = std::max(1.0, std::floor(size.height * scale));
  // The pixel limit alone does not bound one side. A picture of 1 x 100000000 points scales by
  // 0.4096, its width is held at 1 and its height is still about 40960, so it is refused.
  if (w > 32767 || h > 32767) {
    VLLog("VLWorkspace: a picture of %g x %g points is too long to keep", size.width, size.height);
    return nullptr;
  }
  if (scale < 1) VLLog("VLWorkspace: a picture of %g x %g points is kept at %g x %g pixels", size.width, size.height, w, h);
  return image.renderedBitmap(static_cast<int>(w), static_cast<int>(h));
}

}  // namespace

// A leading PDF representation is stored as PDF data and so stays free of pixels; any other image
// becomes a TIFF. Each failure is logged and gives an empty optional, and a path is returned only
// after the file is committed.
std::optional<std::string> VLWorkspace::prefetchImage(const vl::Image& image, const std::optional<std::string>& name) {
  vl::Data data;
  std::string extension;
  const auto& reps = image.representations();
  if (!reps.empty()) {
    // Only the first representation is looked at. A PDF further back does not count, and the image
    // then goes through the bitmap.
    if (auto* pdf = dynamic_cast<const vl::PDFImageRep*>(reps.front().get())) {
      data = pdf->PDFRepresentation();
      extension = "pdf";
    }
  }
  // An empty extension means that the PDF branch was not taken.
  if (extension.empty()) {
    auto bitmap = bitmapForSandbox(image);
    if (!bitmap) {
      VLLog("VLWorkspace: an image without pixels cannot be written into the sandbox");
      return std::nullopt;
    }
    QImageWriter writer;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    writer.setDevice(&buffer);
    // The format must be named, since a memory buffer has no file name from which the writer could
    // derive it.
    writer.setFormat("tiff");
    writer.setCompression(1);  // LZW
    if (!writer.write(bitmap->toQImage())) {
      VLLog("VLWorkspace: TIFF encoding failed: %s", writer.errorString().toUtf8().constData());
      return std::nullopt;
    }
    data.assign(encoded.begin(), encoded.end());
    extension = "tiff";
  }
  // Only the last component of the name counts, so no name leaves the folder.
  std::string fileName;
  if (name) fileName = QFileInfo(q(*name)).fileName().toStdString();
  // A name that is accepted keeps its own extension, whichever of the two encodings was used.
  if (!vl::ConfinedPath::isPlainName(fileName)) fileName = "image." + extension;
  const std::string path = nextTempFilePath(tempFileGUIDForName(fileName));
  // QSaveFile does not create missing folders, so the parent folder has to exist before the file
  // is opened.
  QDir().mkpath(QFileInfo(q(path)).path());
  QSaveFile file(q(path));
  // The order counts: open, write every byte, then commit. QSaveFile writes to a temporary file
  // and puts it in place at commit, so a failed or short write leaves no partial file at the path.
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size())) !=
          static_cast<qint64>(data.size()) ||
      !file.commit()) {
    VLLog("VLWorkspace: writing '%s' failed: %s", path.c_str(), file.errorString().toUtf8().constData());
    return std::nullopt;
  }
  return path;
}
