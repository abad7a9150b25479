#pragma once
// VL3CachedObject: the cache protocol shared by the 3D model's units and its
// data provider. "cacheValid" is observable: every invalidation tells the
// observers (the owner rebuilds on a change to false), while an object that
// has brought its cache up to date marks itself valid silently.
#include "Core3/Protocols.h"
#include "Platform/Foundation/Object.h"

class VL3CachedObject : public vl::Object, public ICacheValidation {
  VL_OBJECT(VL3CachedObject, vl::Object)

 public:
  struct Keys : vl::Object::Keys {
    VL_KEYS(cacheValid)
  };

  bool cacheValid() const { return cacheValid_; }
  bool isCacheValid() const override { return cacheValid_; }
  // Stores the flag and tells the observers.
  void setCacheValid(bool valid) override;
  void setCacheInvalidate() override { setCacheValid(false); }
  void setCacheInvalidateNoKVO() override { cacheValid_ = false; }

 protected:
  // Valid again without telling anybody.
  void markCacheValid() { cacheValid_ = true; }

 private:
  bool cacheValid_ = false;
};
