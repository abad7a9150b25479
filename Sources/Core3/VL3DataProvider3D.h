#pragma once
// VL3DataProvider3D: the geometry of a layer shown in 3D. It joins the
// layer's content source with the extrusion settings (depth, bevel size and
// profile, wall thickness), a source scale and the 3D warp unit, and answers
// one cached triangle buffer: every glyph extruded and bevelled, warped per
// letter or as a whole, and always centred on the origin. Image sources have
// no mesh. Every change goes through the observable "cacheValid"; the buffer
// is rebuilt lazily, inside the engine lock, when it is next asked for.
#include <cstdint>
#include <memory>

#include "ArchiveKeys.h"
#include "Core3/Protocols.h"
#include "Core3/VL3CachedObject.h"
#include "Platform/Graphics/BezierPath.h"

class VL3DataSource;
class VL3TransformUnit3D;
class VLBezierPathArray;
namespace Procedural {
class TriangleBuffer;
}

class VL3DataProvider3D : public VL3CachedObject, public ISerializable {
  VL_OBJECT(VL3DataProvider3D, VL3CachedObject)

 public:
  struct Keys : VL3CachedObject::Keys {
    VL_KEYS(transformUnit)
    VL_STORED_KEYS(depth, key_dataProvider3DDepth, chamfer, key_dataProvider3DChamfer, sourceScale,
                   key_dataProvider3DSourceScale, chamferShape, key_dataProvider3DChamferShape, thickness,
                   key_dataProvider3DThickness)
  };

  // The bevel profiles of the chamfer mesher.
  static constexpr int64_t kLastChamferShape = 4;

  VL3DataProvider3D();
  ~VL3DataProvider3D() override;

  // Each setter stores the value and invalidates; a value that is not a
  // number keeps the current one (logged), a profile outside 0 to 4 is
  // clamped (logged).
  double depth() const { return depth_; }
  void setDepth(double v);
  double chamfer() const { return chamfer_; }
  void setChamfer(double v);
  double sourceScale() const { return sourceScale_; }
  void setSourceScale(double v);
  int64_t chamferShape() const { return chamferShape_; }
  void setChamferShape(int64_t v);
  double thickness() const { return thickness_; }
  void setThickness(double v);

  // The layer's content (not owned); another source invalidates.
  VL3DataSource* dataSource() const { return dataSource_; }
  void assignDataSource(VL3DataSource* source);
  // Drops the source without telling anybody: its owner is going away.
  void forgetDataSource() { dataSource_ = nullptr; }

  const std::shared_ptr<VL3TransformUnit3D>& transformUnit() const { return transformUnit_; }
  // Follows the new unit's "cacheValid" and invalidates.
  void setTransformUnit(std::shared_ptr<VL3TransformUnit3D> unit);

  // A 3D layer has no single 2D outline here: always null.
  std::shared_ptr<vl::BezierPath> bezierPathForSize(vl::Size size) const;
  // A copy of the source's outlines for the size, unwarped; null without a
  // source or for an image source.
  std::shared_ptr<VLBezierPathArray> instantBezierPathArrayForSize(vl::Size size) const;
  bool isImageProvider() const;

  // The mesh, rebuilt first when the cache is not valid; null for an image
  // source, and null or the previous mesh without a source. Takes the
  // engine lock.
  std::shared_ptr<Procedural::TriangleBuffer> triangleBuffer();
  void updateCache();
  // How many meshes were built since creation.
  uint64_t rebuildCount() const { return rebuildCount_; }

  // "depth", "chamfer", "sourceScale", "thickness" (single precision),
  // "chamferShape" and "transform unit 3D".
  vl::Value serialize() const override;
  // Present keys through the setters, missing ones keep their values; the
  // unit's dictionary goes to the unit with the build version. Invalidates.
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 private:
  void rebuild();

  double depth_ = 5.0;
  double chamfer_ = 0.5;
  double sourceScale_ = 0.2;
  int64_t chamferShape_ = 0;
  double thickness_ = 0;
  std::shared_ptr<VL3TransformUnit3D> transformUnit_;
  vl::Observation transformObservation_;
  VL3DataSource* dataSource_ = nullptr;
  std::shared_ptr<Procedural::TriangleBuffer> triangleBufferCache_;
  uint64_t rebuildCount_ = 0;
};
