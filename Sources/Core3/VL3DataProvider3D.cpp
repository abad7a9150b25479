/*
 * Builds and caches the mesh of an extruded layer. Setters, a new source and the warp unit only
 * mark the cache invalid; triangleBuffer then calls updateCache, which takes the engine lock and
 * runs rebuild. There the outlines are copied, perhaps warped, simplified and scaled, each glyph
 * is meshed by the chamfer generator, and the joined mesh is centred. The warp type decides
 * whether the unit bends the outlines, the separate letters or the whole mesh. The source is not
 * owned and must be detached before it is destroyed.
 */
#include "Core3/VL3DataProvider3D.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "ArchiveKeys.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3StoredNumbers3D.h"
#include "Core3/VL3TransformUnit3D.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLToolBox.h"
#include "Geometry/VLTransformType.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/Generators/VL3ChamferGenerator.h"
#include "Ogre/Procedural/MultiShape.h"
#include "Ogre/Procedural/TriangleBuffer.h"
#include "Ogre/Transformers/VL3Transformer.h"
#include "Platform/Foundation/Log.h"

VL_DEFINE_OBJECT(VL3DataProvider3D, VL3CachedObject)

void VL3DataProvider3D::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::depth, &VL3DataProvider3D::depth, &VL3DataProvider3D::setDepth);
  info.property(Keys::chamfer, &VL3DataProvider3D::chamfer, &VL3DataProvider3D::setChamfer);
  info.property(Keys::sourceScale, &VL3DataProvider3D::sourceScale, &VL3DataProvider3D::setSourceScale);
  info.property(Keys::chamferShape, &VL3DataProvider3D::chamferShape, &VL3DataProvider3D::setChamferShape);
  info.property(Keys::thickness, &VL3DataProvider3D::thickness, &VL3DataProvider3D::setThickness);
  info.property(Keys::transformUnit, &VL3DataProvider3D::transformUnit);
}

// A provider starts with a unit of its own, which deserialize relies on: it fills an existing unit
// and never makes one.
VL3DataProvider3D::VL3DataProvider3D() { setTransformUnit(std::make_shared<VL3TransformUnit3D>()); }

VL3DataProvider3D::~VL3DataProvider3D() = default;

namespace {

// Keeps NaN and infinity out of the mesh arithmetic. The setters go on to invalidate and notify
// even when the old value was kept.
double finiteOr(double v, double current, const char* what) {
  if (std::isfinite(v)) return v;
  VLLog("VL3DataProvider3D: %s %g is not a finite number, kept %g", what, v, current);
  return current;
}

}  // namespace

void VL3DataProvider3D::setDepth(double v) {
  depth_ = finiteOr(v, depth_, key_dataProvider3DDepth);
  setCacheInvalidate();
  didChangeValueForKey(Keys::depth);
}

void VL3DataProvider3D::setChamfer(double v) {
  chamfer_ = finiteOr(v, chamfer_, key_dataProvider3DChamfer);
  setCacheInvalidate();
  didChangeValueForKey(Keys::chamfer);
}

void VL3DataProvider3D::setSourceScale(double v) {
  sourceScale_ = finiteOr(v, sourceScale_, key_dataProvider3DSourceScale);
  setCacheInvalidate();
  didChangeValueForKey(Keys::sourceScale);
}

void VL3DataProvider3D::setChamferShape(int64_t v) {
  // A profile of 7 becomes 4 and -2 becomes 0, so the later narrowing to 32 bits cannot lose
  // anything.
  if (v < 0 || v > kLastChamferShape) {
    VLLog("VL3DataProvider3D: bevel profile %lld is outside 0 to %lld, clamped", static_cast<long long>(v),
          static_cast<long long>(kLastChamferShape));
    v = std::clamp<int64_t>(v, 0, kLastChamferShape);
  }
  chamferShape_ = v;
  setCacheInvalidate();
  didChangeValueForKey(Keys::chamferShape);
}

void VL3DataProvider3D::setThickness(double v) {
  thickness_ = finiteOr(v, thickness_, key_dataProvider3DThickness);
  setCacheInvalidate();
  didChangeValueForKey(Keys::thickness);
}

void VL3DataProvider3D::assignDataSource(VL3DataSource* source) {
  if (source == dataSource_) return;
  dataSource_ = source;
  setCacheInvalidate();
}

void VL3DataProvider3D::setTransformUnit(std::shared_ptr<VL3TransformUnit3D> unit) {
  // Unsubscribing first keeps the replaced unit from invalidating this provider later.
  transformObservation_.reset();
  transformUnit_ = std::move(unit);
  if (transformUnit_)
    transformObservation_ = transformUnit_->observe(VL3TransformUnit3D::Keys::cacheValid, [this](const vl::Value& valid) {
      if (!valid.boolValue()) setCacheInvalidate();
    });
  didChangeValueForKey(Keys::transformUnit);
  setCacheInvalidate();
}

std::shared_ptr<vl::BezierPath> VL3DataProvider3D::bezierPathForSize(vl::Size) const { return nullptr; }

std::shared_ptr<VLBezierPathArray> VL3DataProvider3D::instantBezierPathArrayForSize(vl::Size size) const {
  if (!dataSource_ || dataSource_->isImageSource()) return nullptr;
  // The caller gets a copy and may change it without touching the source's outlines.
  std::shared_ptr<VLBezierPathArray> array = dataSource_->bezierPathArrayForSize(size);
  return array ? array->copy() : nullptr;
}

bool VL3DataProvider3D::isImageProvider() const { return dataSource_ && dataSource_->isImageSource(); }

std::shared_ptr<Procedural::TriangleBuffer> VL3DataProvider3D::triangleBuffer() {
  if (isImageProvider()) return nullptr;
  if (!isCacheValid()) updateCache();
  return triangleBufferCache_;
}

void VL3DataProvider3D::updateCache() {
  // Without a source the cache is left invalid and the last buffer stays, so the mesh is built as
  // soon as a source is there and the buffer is asked for.
  if (!dataSource_) return;
  if (dataSource_->isImageSource()) {
    // There is nothing to build for an image, so the cache counts as up to date.
    markCacheValid();
    return;
  }
  QJOgreLocker lock;
  try {
    rebuild();
  } catch (const std::exception& e) {
    VLLog("VL3DataProvider3D: the mesh could not be built: %s", e.what());
    // rebuild publishes its buffer before filling it, so after an exception the member may hold
    // half a mesh. It is dropped, and the cache stays invalid without a notice, so the next
    // request tries again.
    triangleBufferCache_.reset();
    setCacheInvalidateNoKVO();
  }
}

void VL3DataProvider3D::rebuild() {
  const int32_t type = transformUnit_ ? transformUnit_->transformType() : static_cast<int32_t>(VLTransformNone);
  std::shared_ptr<VLBezierPathArray> source = dataSource_->bezierPathArray();
  // Warping and scaling work on this copy, which keeps the source's own outlines unchanged for its
  // other users.
  std::shared_ptr<VLBezierPathArray> array = source ? source->copy() : nullptr;
  // Types up to 24 are warped as flat outlines, before extrusion; the types handled further down
  // bend the finished triangles instead.
  if (array && array->count() && transformUnit_ && type <= 24) {
    // The size is measured before the warp so that the result can be stretched back to it: text of
    // 200 x 50 is still 200 x 50 after bending.
    const vl::Size size = array->bounds().size;
    std::shared_ptr<VLBezierPathArray> warped = transformUnit_->transformBezierPathArray(array);
    if (warped) VLToolBox::stretchPathArray(warped.get(), size);
    array = warped;
  }
  auto buffer = std::make_shared<Procedural::TriangleBuffer>();
  // A fresh buffer is made each time instead of emptying the old one, so a caller still holding
  // the previous mesh keeps it intact.
  triangleBufferCache_ = buffer;
  ++rebuildCount_;
  // No outlines, or a warp without a result, gives an empty but valid buffer, not null, and it is
  // not built again until something changes.
  if (!array) {
    markCacheValid();
    return;
  }
  std::shared_ptr<VLBezierPathArray> simple = array->simplify();
  // Scales within 0.001 of 1 leave the outlines as they are.
  if (std::fabs(sourceScale_ - 1) > 0.001) simple->translateForScale(sourceScale_);

  VL3ChamferGenerator generator;
  generator._chamferSize = sourceScale_ * chamfer_;
  generator._chamferInset = sourceScale_ * chamfer_;
  // The bevel takes its share out of the depth. With the defaults, depth 5, chamfer 0.5 and scale
  // 0.2, the bevel is 0.1 and the wall 0.9. A chamfer larger than the depth gives a wall of 0, not
  // a negative one.
  generator._wallDepth = sourceScale_ * std::max(depth_ - chamfer_, 0.0);
  generator._chamferShape = static_cast<int32_t>(chamferShape_);
  generator._thickness = sourceScale_ * thickness_;
  for (const Procedural::MultiShape& glyph : simple->multiShapes()) {
    Procedural::TriangleBuffer part;
    // The generator only points at the glyph, so it has to be used before the loop moves on.
    generator._multiShape = &glyph;
    generator.addToTriangleBuffer(part);
    // Letters must be bent while each is still a separate part; once appended, they can no longer
    // be told apart.
    if (type == static_cast<int32_t>(VLTransformLetters)) transformUnit_->transformTriangleBuffer(part);
    buffer->append(part, false);
  }
  if (type >= 26 && type != static_cast<int32_t>(VLTransformLetters) && transformUnit_) {
    // The whole mesh is centred first so that the warp acts around the origin, wherever the text
    // was laid out.
    VL3Transformer::centre(*buffer);
    transformUnit_->transformTriangleBuffer(*buffer);
  }
  // Warping can shift the middle, and unwarped meshes have not been centred yet, so this step
  // serves both.
  VL3Transformer::centre(*buffer);
  markCacheValid();
}

vl::Value VL3DataProvider3D::serialize() const {
  using VL3StoredNumbers3D::single;
  vl::Dictionary d;
  // The lengths are narrowed to single precision both here and on reading, so a stored value comes
  // back the same.
  d[key_dataProvider3DDepth] = vl::Value(single(depth_));
  d[key_dataProvider3DChamfer] = vl::Value(single(chamfer_));
  d[key_dataProvider3DSourceScale] = vl::Value(single(sourceScale_));
  d[key_dataProvider3DChamferShape] = vl::Value(static_cast<long long>(chamferShape_));
  d[key_dataProvider3DThickness] = vl::Value(single(thickness_));
  if (transformUnit_) d[key_transformUnit3D] = transformUnit_->serialize();
  return vl::Value(std::move(d));
}

bool VL3DataProvider3D::deserialize(const vl::Value& d, double buildVersion) {
  if (!d.isDictionary()) {
    VLLog("VL3DataProvider3D: stored provider is not a dictionary, ignored");
    return false;
  }
  using VL3StoredNumbers3D::single;
  // Going through the setters applies the same checks as an edit: an out-of-range profile is
  // clamped, for example. Keys that are missing or not numbers leave the current value.
  if (d[key_dataProvider3DDepth].isNumber()) setDepth(single(d[key_dataProvider3DDepth].doubleValue()));
  if (d[key_dataProvider3DChamfer].isNumber()) setChamfer(single(d[key_dataProvider3DChamfer].doubleValue()));
  if (d[key_dataProvider3DSourceScale].isNumber())
    setSourceScale(single(d[key_dataProvider3DSourceScale].doubleValue()));
  if (d[key_dataProvider3DChamferShape].isNumber()) setChamferShape(d[key_dataProvider3DChamferShape].integerValue());
  if (d[key_dataProvider3DThickness].isNumber()) setThickness(single(d[key_dataProvider3DThickness].doubleValue()));
  if (d.contains(key_transformUnit3D) && transformUnit_) transformUnit_->deserialize(d[key_transformUnit3D], buildVersion);
  // Invalidates even when the dictionary held none of the keys; that case still counts as success.
  setCacheInvalidate();
  return true;
}
