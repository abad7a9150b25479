/*
 * Serves a layer's outlines or image from a lazily built cache. A request first checks the source
 * kind, then calls updateCache() only if the cache is stale, and marks it valid afterwards.
 * Invalidation merely clears a flag, so the work waits for the next request. A source made from a
 * ready path array keeps it in the cache field itself, and that field is what serialize() writes
 * and deserialize() fills.
 */
#include "Core3/VL3DataSource.h"

#include "ArchiveKeys.h"
#include "Platform/Foundation/KeyedArchivePaths.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"

VL_DEFINE_OBJECT(VL3DataSource, vl::Object)

void VL3DataSource::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::sourceType, &VL3DataSource::sourceType);
  info.property(Keys::cacheValid, &VL3DataSource::cacheValid, &VL3DataSource::setCacheValid);
  info.property(Keys::isTextSource, &VL3DataSource::isTextSource);
  info.property(Keys::isImageSource, &VL3DataSource::isImageSource);
  info.property(Keys::isEmpty, &VL3DataSource::isEmpty);
  info.property(Keys::param1, &VL3DataSource::param1, &VL3DataSource::setParam1);
  info.property(Keys::param2, &VL3DataSource::param2, &VL3DataSource::setParam2);
  info.property(Keys::isParam1Enabled, &VL3DataSource::isParam1Enabled);
  info.property(Keys::isParam2Enabled, &VL3DataSource::isParam2Enabled);
}

std::shared_ptr<VL3DataSource> VL3DataSource::initWithBezierPathArray(std::shared_ptr<VLBezierPathArray> array) {
  auto source = std::make_shared<VL3DataSource>();
  // The array is shared with the caller, not copied. The cache still counts as invalid, but the
  // base updateCache() does nothing, so the first request returns this same array.
  source->bezierPathArrayCache_ = std::move(array);
  source->isPlaceholderForBezierPath_ = true;
  return source;
}

std::shared_ptr<VL3DataSource> VL3DataSource::initWithDictionary(const vl::Value& dictionary) const {
  std::shared_ptr<VL3DataSource> source = makeInstance();
  if (!source->deserialize(dictionary, documentVersion_3_0)) return nullptr;
  return source;
}

std::shared_ptr<VLBezierPathArray> VL3DataSource::bezierPathArray() {
  if (isImageSource()) return nullptr;
  if (!cacheValid_) {
    // The size must be set before updateCache(), which builds for cacheSize_. A cache that is
    // still valid is returned as it is, whatever size it was built for.
    cacheSize_ = {kReferenceSize, kReferenceSize};
    updateCache();
    cacheValid_ = true;
  }
  return bezierPathArrayCache_;
}

std::shared_ptr<VLBezierPathArray> VL3DataSource::bezierPathArrayForSize(vl::Size size) {
  if (isImageSource()) return nullptr;
  // With a valid cache built at 200 x 100, asking for 200 x 100 again reuses it, while 200 x 101
  // rebuilds it if outlinesFollowSize() is true.
  if (!cacheValid_ || (outlinesFollowSize() && (size.width != cacheSize_.width || size.height != cacheSize_.height))) {
    cacheSize_ = size;
    updateCache();
    cacheValid_ = true;
  }
  return bezierPathArrayCache_;
}

vl::ImagePtr VL3DataSource::image() {
  if (!isImageSource()) return nullptr;
  if (!cacheValid_) {
    updateCache();
    cacheValid_ = true;
  }
  return imageCache_;
}

vl::Size VL3DataSource::outlineBoundsSize() {
  const std::shared_ptr<VLBezierPathArray> array = bezierPathArray();
  if (!array || array->count() == 0) return {};
  return array->bounds().size;
}

void VL3DataSource::setCacheValid(bool valid) {
  cacheValid_ = valid;
  didChangeValueForKey(Keys::cacheValid);
}

void VL3DataSource::setCacheInvalidate() {
  // The flag is cleared before the notification goes out, so an observer that asks for outlines at
  // once gets a rebuild instead of the old ones.
  setCacheValid(false);
  vl::NotificationCenter::defaultCenter().postNotification(VL3DataSourceChangedNotificationName, this);
}

vl::Value VL3DataSource::serialize() const {
  vl::Dictionary d;
  d[key_sourceType] = sourceType();
  // Both path keys are written together or not at all: an empty outline, a missing union path or a
  // failed archive leaves just the source type.
  if (isPlaceholderForBezierPath_ && bezierPathArrayCache_ && bezierPathArrayCache_->count()) {
    const std::shared_ptr<vl::BezierPath> path = bezierPathArrayCache_->unionPath();
    if (std::optional<vl::Data> data = path ? vl::KeyedArchive::archivedPath(*path) : std::nullopt) {
      d[key_path] = *data;
      d[key_isBezierPathPlaceholder] = true;
    }
  }
  return vl::Value(std::move(d));
}

bool VL3DataSource::deserialize(const vl::Value& dictionary, double) {
  if (!dictionary.isDictionary()) {
    VLLog("VL3DataSource: stored source is not a dictionary");
    return false;
  }
  // The presence of the path key alone makes this a placeholder, even if its value is not data.
  // Without the key, the existing outline and flag stay untouched.
  if (dictionary.contains(key_path)) {
    isPlaceholderForBezierPath_ = true;
    std::optional<vl::BezierPath> path;
    if (dictionary[key_path].isData()) path = vl::KeyedArchive::unarchivedPath(dictionary[key_path].dataValue());
    // An unreadable outline leaves the placeholder empty; the rest of the layer still loads.
    bezierPathArrayCache_ = path ? VLBezierPathArray::bezierPathArrayWithPath(*path) : VLBezierPathArray::emptyBezierArray();
  }
  return true;
}
