#pragma once
// VL3DataProvider2D: a 2D layer's geometry: the content source's outline
// warped by the layer's 2D warp unit and fitted to a requested size, or, for
// an image source, the image for a size. One outline and one image are
// cached, keyed by the exact size asked for; the provider follows its warp
// unit's "cacheValid" and publishes its own.
//
// Post effects (compositions applied to the layer's image) have no engine on
// this platform: the composition's bytes are kept and written back, the
// layer is drawn without the effect and the gap is zero.
#include <memory>

#include "Core3/Protocols.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/Image.h"

class VL3DataSource;
class VL3TransformUnit2D;
class VLBezierPathArray;

inline constexpr const char* VL3DataProvider2DChangedNotificationName = "VL3DataProvider2DChangedNotificationName";

class VL3DataProvider2D : public vl::Object, public ICacheValidation, public ISerializable {
  VL_OBJECT(VL3DataProvider2D, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(cacheValid, sourceType, isImageProvider, extendSize, transformUnit, postEffectPath)
  };

 public:
  VL3DataProvider2D();
  ~VL3DataProvider2D() override;

  // The layer's source (not owned). Another source resets the stored size
  // and invalidates; the same source does nothing.
  VL3DataSource* dataSource() const { return dataSource_; }
  void assignDataSource(VL3DataSource* source);
  // Drops the source without telling anybody: its owner is going away.
  void forgetDataSource() {
    dataSource_ = nullptr;
    cacheValid_ = false;
  }

  const std::shared_ptr<VL3TransformUnit2D>& transformUnit() const { return transformUnit_; }
  // Observes the unit's "cacheValid" and invalidates.
  void setTransformUnit(std::shared_ptr<VL3TransformUnit2D> unit);
  // Whether the warp is one of the spline envelopes.
  bool isSplineTransform() const;

  bool cacheValid() const { return cacheValid_; }
  bool isCacheValid() const override { return cacheValid_; }
  void setCacheValid(bool valid) override;
  void setCacheInvalidate() override { setCacheValid(false); }
  void setCacheInvalidateNoKVO() override { cacheValid_ = false; }

  // The source's type; -1 without a source.
  int sourceType() const;
  bool isSourcePath() const;
  // Whether the layer is drawn from an image (an image source).
  bool isImageProvider() const;

  // The warped outlines for a size, not cached; moved to start at (0, 0)
  // unless the warp is a spline envelope. Null without outlines.
  std::shared_ptr<VLBezierPathArray> instantBezierPathArrayForSize(vl::Size size);
  // The warped outline as one path stretched to the size; cached. Null for
  // an image source or without outlines.
  std::shared_ptr<vl::BezierPath> bezierPathForSize(vl::Size size);
  // An image source's image: a bitmap image itself, a vector image drawn at
  // the size rounded up. Null for other sources.
  vl::ImagePtr imageForSize(vl::Size size);
  // The post effect's margin for a size: always zero here (no effect engine).
  vl::Size gapSizeForSize(vl::Size size);
  vl::Size extendSize() const { return size_; }

  // A composition file path (string) or the composition's bytes (data), or null.
  const vl::Value& postEffectPath() const { return postEffectPath_; }
  void setPostEffectPath(const vl::Value& pathOrData);

  // "transform unit" and, with a readable post effect, "composition in effect".
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  std::shared_ptr<VL3TransformUnit2D> transformUnit_;
  vl::Observation transformObservation_;
  vl::Value postEffectPath_;
  vl::Size gapSize_;
  VL3DataSource* dataSource_ = nullptr;
  vl::Size size_;
  bool cacheValid_ = false;
  std::shared_ptr<vl::BezierPath> bezierPathCache_;
  vl::ImagePtr imageCache_;
};
