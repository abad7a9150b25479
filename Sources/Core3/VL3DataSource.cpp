#include "Core3/VL3DataSource.h"

#include "Core3/ArchiveKeys.h"
#include "Platform/Foundation/NotificationCenter.h"

VL_DEFINE_OBJECT(VL3DataSource, vl::Object)

void VL3DataSource::registerProperties(vl::ClassInfo& info) {
  info.property("sourceType", &VL3DataSource::sourceType);
  info.property("cacheValid", &VL3DataSource::isCacheValid, &VL3DataSource::setCacheValid);
  info.property("isTextSource", &VL3DataSource::isTextSource);
  info.property("isImageSource", &VL3DataSource::isImageSource);
}

void VL3DataSource::setCacheValid(bool valid) {
  cacheValid_ = valid;
  didChangeValueForKey("cacheValid");
}

void VL3DataSource::setCacheInvalidate() {
  setCacheValid(false);
  vl::NotificationCenter::defaultCenter().postNotification(VL3DataSourceChangedNotificationName, this);
}

vl::Value VL3DataSource::serialize() const {
  vl::Dictionary d;
  d[key_sourceType] = sourceType();
  return vl::Value(std::move(d));
}

bool VL3DataSource::deserialize(const vl::Value& dictionary, double) { return dictionary.isDictionary(); }
