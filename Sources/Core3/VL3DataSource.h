#pragma once
// VL3DataSource: the content of a layer before any warp or style. The base
// class is the plain outline source (source type 3), which holds a fixed
// outline; the subclasses make their outlines or image in updateCache().
//
// One cache: the outlines are rebuilt when the cache is invalid or another
// size is asked for (exact comparison), so asking alternately for two sizes
// rebuilds each time. Invalidating tells the observers of "cacheValid" and
// posts VL3DataSourceChangedNotificationName with the source as object;
// marking the cache valid after a rebuild tells nobody.
#include <memory>

#include "Core3/Protocols.h"
#include "Geometry/VLBezierPathArray.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/Image.h"
#include "VLNotifications.h"

class VL3DataSource : public vl::Object, public ICacheValidation, public ISerializable {
  VL_OBJECT(VL3DataSource, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(sourceType, cacheValid, isTextSource, isImageSource, isEmpty, param1, param2, isParam1Enabled,
            isParam2Enabled)
  };

 public:
  enum SourceType : int { Text = 0, Shape = 1, Image = 2, Plain = 3 };
  static constexpr double kReferenceSize = 128;

  VL3DataSource() = default;
  ~VL3DataSource() override = default;

  // A plain outline source holding the array itself as its fixed outline.
  static std::shared_ptr<VL3DataSource> initWithBezierPathArray(std::shared_ptr<VLBezierPathArray> array);
  // A new source of the receiver's class read from the dictionary as build
  // 527; null when reading refuses it.
  std::shared_ptr<VL3DataSource> initWithDictionary(const vl::Value& dictionary) const;

  virtual int sourceType() const { return Plain; }
  virtual bool isEmpty() const { return false; }
  virtual bool isTextSource() const { return false; }
  virtual bool isImageSource() const { return false; }
  // Height of the first line's outlines over the height of all outlines.
  virtual double oneStringHeightAspect() { return 1.0; }

  // Shape parameters; the shape source overrides them.
  virtual double param1() const { return 0; }
  virtual double param2() const { return 0; }
  virtual void setParam1(double) {}
  virtual void setParam2(double) {}
  virtual bool isParam1Enabled() const { return false; }
  virtual bool isParam2Enabled() const { return false; }

  bool isPlaceholderForBezierPath() const { return isPlaceholderForBezierPath_; }

  // The outlines at 128 x 128 points; null for an image source.
  std::shared_ptr<VLBezierPathArray> bezierPathArray();
  // The outlines for a size; null for an image source.
  std::shared_ptr<VLBezierPathArray> bezierPathArrayForSize(vl::Size size);
  // The image of an image source; null otherwise.
  vl::ImagePtr image();
  // Width and height of the bounds of bezierPathArray(); zero without outlines.
  vl::Size outlineBoundsSize();
  vl::Size cacheSize() const { return cacheSize_; }

  bool cacheValid() const { return cacheValid_; }
  bool isCacheValid() const override { return cacheValid_; }
  void setCacheValid(bool valid) override;
  void setCacheInvalidate() override;
  void setCacheInvalidateNoKVO() override { cacheValid_ = false; }

  // {"layer source type"} plus, for a fixed outline with at least one path,
  // "path" (the union path as a keyed archive) and "isBezierPathPlaceholder".
  vl::Value serialize() const override;
  // "path", when present, becomes the fixed outline. Refuses non-dictionaries.
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  // Rebuilds the caches for cacheSize(); the plain source keeps its outline.
  virtual void updateCache() {}
  // Whether the outlines change with the size asked for (else one build
  // serves every size until the cache is invalidated).
  virtual bool outlinesFollowSize() const { return true; }
  virtual std::shared_ptr<VL3DataSource> makeInstance() const { return std::make_shared<VL3DataSource>(); }

  bool isPlaceholderForBezierPath_ = false;
  std::shared_ptr<VLBezierPathArray> bezierPathArrayCache_;
  vl::Size cacheSize_;
  vl::ImagePtr imageCache_;

 private:
  bool cacheValid_ = false;
};
