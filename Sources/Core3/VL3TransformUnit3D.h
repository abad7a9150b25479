#pragma once
// VL3TransformUnit3D: the warp settings of a layer shown in 3D, a type and
// two factors. Types 0 to 24 warp the outline before it is extruded (with
// this unit's own subdivision table); 100 to 103 deform the finished mesh
// (cylinder about the vertical or the horizontal axis, per-letter turn,
// shear); 301 is no warp. Every setter invalidates through the observable
// "cacheValid"; the 3D data provider that owns the unit follows it.
#include <cstdint>
#include <memory>
#include <string>

#include "ArchiveKeys.h"
#include "Core3/Protocols.h"
#include "Core3/VL3CachedObject.h"

class VLBezierPathArray;
namespace Procedural {
class TriangleBuffer;
}

class VL3TransformUnit3D : public VL3CachedObject, public ISerializable {
  VL_OBJECT(VL3TransformUnit3D, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(transformType, isSplineTransform)
    VL_STORED_KEYS(factor1, key_transformUnit3DFactor1, factor2, key_transformUnit3DFactor2)
  };

  // The first build that stores the shear type; older files mean no warp by 103.
  static constexpr double kShearBuild = 640;

  VL3TransformUnit3D() = default;
  ~VL3TransformUnit3D() override = default;

  std::string name() const { return "transformUnit3D"; }

  int32_t transformType() const { return transformType_; }
  void setTransformType(int32_t type);
  double factor1() const { return factor1_; }
  // A factor that is not a number keeps the current one (logged); the cache
  // is invalidated in any case.
  void setFactor1(double f);
  double factor2() const { return factor2_; }
  void setFactor2(double f);

  bool isSplineTransform() const { return false; }
  bool mustDividePath() const;
  // Subdivides the array in place when the type needs it, then answers the
  // warped array (types up to 24; others come back unwarped).
  std::shared_ptr<VLBezierPathArray> transformBezierPathArray(const std::shared_ptr<VLBezierPathArray>& array) const;
  // Deforms the buffer in place for types 100 to 103; others leave it.
  void transformTriangleBuffer(Procedural::TriangleBuffer& buffer) const;

  // The bend radius of a cylinder warp for a mesh of the given extent across
  // the bend; 0 when the factor turns the bend off.
  static double cylinderRadius(double factor1, double size);
  // The shear distance for factor2: (factor2 + 1) x 5.
  static double shearDistance(double factor2) { return (factor2 + 1) * 0.5 * 10; }

  // "TransformType", "factor1", "factor2" (factors in single precision).
  vl::Value serialize() const override;
  // Missing keys keep the current values; type 103 of a build below 640
  // reads as 301. Answers true for a dictionary.
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  int32_t transformType_ = 301;
  double factor1_ = 0;
  double factor2_ = 0;
};
