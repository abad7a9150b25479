#pragma once
// VL3TransformUnit2D: the warp settings of a layer shown in 2D (type, two
// strengths and, for the spline types, the envelope) and the last warped
// outline. Every change of a setting goes through the observable
// "cacheValid" (setCacheInvalidate), so the 2D data provider that observes it
// drops its own outline; after a warp the unit marks itself valid without
// telling anybody.
#include <cstdint>
#include <memory>

#include "Core3/Protocols.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLSplines.h"
#include "Geometry/VLTransformType.h"
#include "Platform/Foundation/Object.h"

class VL3Layer;
class VLDot;

class VL3TransformUnit2D : public vl::Object, public ICacheValidation, public ISerializable {
  VL_OBJECT(VL3TransformUnit2D, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(transformType, factor1, factor2, cacheValid, isSplineTransform, segmentCount)
  };

 public:
  VL3TransformUnit2D() = default;
  ~VL3TransformUnit2D() override = default;

  int32_t transformType() const { return transformType_; }
  // Same type: nothing. Otherwise stores it, drops the envelope for a
  // non-spline type and invalidates.
  void setTransformType(int32_t type);
  double factor1() const { return factor1_; }
  void setFactor1(double f);
  double factor2() const { return factor2_; }
  void setFactor2(double f);

  bool isSplineTransform() const { return VLTransformTypeIsSpline(static_cast<VLTransformType>(transformType_)); }
  int64_t segmentCount() const { return splines_ ? splines_->countSpline() : 0; }

  // The layer whose size sizes the default envelope (not owned).
  void setLayer(const std::shared_ptr<VL3Layer>& layer) { layer_ = layer; }
  std::shared_ptr<VL3Layer> layer() const { return layer_.lock(); }

  // The envelope, made for the current type and the layer's size on first use.
  const std::shared_ptr<VLSplines>& splines();
  bool hasSplines() const { return static_cast<bool>(splines_); }
  void setSplines(const std::shared_ptr<VLSplines>& splines);

  // A moved handle; false without an envelope.
  bool setDot(const std::shared_ptr<VLDot>& dot);
  bool setDot(int64_t orientation, vl::Point point, int64_t tag);
  // The envelope's handles; empty without an envelope (none is made here).
  std::vector<std::shared_ptr<VLDot>> transformDots() const;
  // Maps the envelope of a spline type through the transform.
  void transormAllDots(const vl::AffineTransform& transform);

  bool mustDividePath() const;

  // The warped copy of the array, answered from the cache when the input
  // equals the one the cached result was made from; null for a missing or
  // empty array.
  std::shared_ptr<VLBezierPathArray> transformBezierPathArray(const std::shared_ptr<VLBezierPathArray>& array);
  // The path warped and joined into one path.
  std::shared_ptr<vl::BezierPath> transformBezierPath(const vl::BezierPath& path);
  // How many warps were computed (cache misses) since creation.
  uint64_t computationCount() const { return computationCount_; }

  // ICacheValidation
  bool cacheValid() const { return cacheValid_; }
  bool isCacheValid() const override { return cacheValid_; }
  void setCacheValid(bool valid) override;
  void setCacheInvalidate() override;
  void setCacheInvalidateNoKVO() override { cacheValid_ = false; }

  // ISerializable: "transform type", "transform factor 1", "transform factor 2"
  // and, with an envelope, "transform splines".
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  std::weak_ptr<VL3Layer> layer_;
  int32_t transformType_ = VLTransformNone;
  double factor1_ = 0;
  double factor2_ = 0;
  std::shared_ptr<VLSplines> splines_;
  bool cacheValid_ = false;
  std::shared_ptr<VLBezierPathArray> cachedPathArray_;
  std::shared_ptr<VLBezierPathArray> cachedBeforeTransformPathArray_;
  uint64_t computationCount_ = 0;
};
