/*
 * Supplies a picture from a path and loads it when first asked. Where the path came from decides
 * the lookup: storedPath_ selects loading by name, otherwise the path is taken as the user's.
 * Changes of path, folder or placeholder state drop the picture through setSourceImage, which
 * invalidates the cache, and updateCache then fetches it again through sourceImage().
 */
#include "Core3/VL3ImageDataSource.h"

#include "ArchiveKeys.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "VLWorkspace.h"

VL_DEFINE_OBJECT(VL3ImageDataSource, VL3DataSource)

void VL3ImageDataSource::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::imagePath, &VL3ImageDataSource::imagePath, &VL3ImageDataSource::setImagePath);
}

std::shared_ptr<VL3ImageDataSource> VL3ImageDataSource::initWithSourceImagePath(const std::string& imagePath) {
  return std::make_shared<VL3ImageDataSource>(imagePath);
}

void VL3ImageDataSource::setImagePath(const std::string& path) { assignImagePath(path, false); }

void VL3ImageDataSource::setStoredImagePath(const std::string& path) { assignImagePath(path, true); }

void VL3ImageDataSource::assignImagePath(const std::string& path, bool stored) {
  // The same text with another origin is not a repeat: the lookup differs, so the picture is
  // dropped, though observers of the path are not notified.
  if (path == imagePath_ && stored == storedPath_) return;
  const bool changed = path != imagePath_;
  imagePath_ = path;
  storedPath_ = stored;
  if (changed) showsPlaceholder_ = false;  // another picture than the one that waits
  if (changed) didChangeValueForKey(Keys::imagePath);
  setSourceImage(nullptr);
}

vl::ImagePtr VL3ImageDataSource::sourceImage() {
  if (showsPlaceholder_) return placeholderImage();
  // A failed load leaves sourceImage_ null and is not remembered, so the next call searches again.
  if (!sourceImage_ && !imagePath_.empty())
    sourceImage_ = storedPath_ ? VLWorkspace::loadImageByName(imagePath_, searchFolder_)
                               : VLWorkspace::loadImageByUserPath(imagePath_, searchFolder_);
  return sourceImage_;
}

void VL3ImageDataSource::setShowsPlaceholder(bool on) {
  if (on == showsPlaceholder_) return;
  showsPlaceholder_ = on;
  setSourceImage(nullptr);
}

vl::ImagePtr VL3ImageDataSource::placeholderImage() {
  // Built once, on the first call, and shared by all sources; if no bitmap context can be made,
  // the null result is kept as well.
  static const vl::ImagePtr image = [] {
    constexpr int kSide = 96;
    std::unique_ptr<vl::GraphicsContext> context = vl::GraphicsContext::bitmap(kSide, kSide);
    if (!context || !context->isValid()) return vl::ImagePtr();
    const vl::Rect box(0, 0, kSide, kSide);
    context->setFillColor({0.86, 0.86, 0.86, 1});
    context->fillRect(box);
    // Frame and diagonals form one path and are stroked together; the diagonals run between 2 and
    // 94.
    vl::BezierPath marks = vl::BezierPath::withRect(box.insetBy(2, 2));
    marks.moveTo({2, 2});
    marks.lineTo({kSide - 2.0, kSide - 2.0});
    marks.moveTo({2, kSide - 2.0});
    marks.lineTo({kSide - 2.0, 2});
    context->setStrokeColor({0.55, 0.55, 0.55, 1});
    context->stroke(marks);
    return vl::Image::imageWithRepresentation(vl::BitmapImageRep::fromQImage(context->image()));
  }();
  return image;
}

void VL3ImageDataSource::setSearchFolder(const std::string& folder) {
  if (folder == searchFolder_) return;
  searchFolder_ = folder;
  setSourceImage(nullptr);
}

void VL3ImageDataSource::setSourceImage(vl::ImagePtr image) {
  sourceImage_ = std::move(image);
  setCacheInvalidate();
}

void VL3ImageDataSource::updateCache() { imageCache_ = sourceImage(); }

namespace {

// The part of `path` after `folder` and its separator, when `path` holds the folder anywhere.
bool stripFolder(const std::string& path, const std::string& folder, std::string* out) {
  // An empty folder would be found at position 0 of any path and count as a match.
  if (folder.empty()) return false;
  const size_t at = path.find(folder);
  if (at == std::string::npos) return false;
  size_t rest = at + folder.size();
  // With the folder "/a/res", "/a/res/pics/x.png" becomes "pics/x.png"; without this step it would
  // keep a leading slash.
  if (rest < path.size() && path[rest] == '/') ++rest;
  *out = path.substr(rest);
  return true;
}

}  // namespace

vl::Value VL3ImageDataSource::serialize() const {
  vl::Value d = VL3DataSource::serialize();
  if (imagePath_.empty()) return d;
  std::string stored = imagePath_;
  // The sandbox folder is tried only if the content folder is not in the path. When neither
  // matches, stored keeps the full path.
  if (!stripFolder(imagePath_, VLWorkspace::contentPath(), &stored))
    stripFolder(imagePath_, VLWorkspace::getSandboxResourcesPath(), &stored);
  d.mutableDictionary()[key_image_path] = stored;
  return d;
}

bool VL3ImageDataSource::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!VL3DataSource::deserialize(dictionary, buildVersion)) return false;
  const vl::Value& path = dictionary[key_image_path];
  // A missing or non-string entry clears the path and so drops an earlier picture.
  setStoredImagePath(path.isString() ? path.stringValue() : std::string());
  return true;
}
