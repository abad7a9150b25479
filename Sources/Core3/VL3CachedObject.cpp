/*
 * Registers "cacheValid" as a property whose setter notifies observers even when the flag keeps
 * its value.
 */
#include "Core3/VL3CachedObject.h"

VL_DEFINE_OBJECT(VL3CachedObject, vl::Object)

void VL3CachedObject::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::cacheValid, &VL3CachedObject::cacheValid, &VL3CachedObject::setCacheValid);
}

void VL3CachedObject::setCacheValid(bool valid) {
  cacheValid_ = valid;
  didChangeValueForKey(Keys::cacheValid);
}
