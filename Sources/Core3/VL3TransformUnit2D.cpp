/*
 * Warps a layer's outline by a type, two factors and, for spline types, an envelope of handles,
 * and keeps the last result. The setters report a change through setCacheInvalidate; the outline
 * is recomputed only when transformBezierPathArray is next asked for it. The envelope is built
 * lazily by splines() from the type and layer size of that moment, so both should be set before
 * its first use. The stored form holds the settings and the envelope, not the cached outline.
 */
#include "Core3/VL3TransformUnit2D.h"

#include <cmath>

#include "ArchiveKeys.h"
#include "Core3/VL3Layer.h"
#include "VLDot.h"
#include "Geometry/VLGeometryLimits.h"
#include "Geometry/VLTransformConverter.h"
#include "Platform/Foundation/Log.h"

VL_DEFINE_OBJECT(VL3TransformUnit2D, vl::Object)

void VL3TransformUnit2D::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::transformType, &VL3TransformUnit2D::transformType, &VL3TransformUnit2D::setTransformType);
  info.property(Keys::factor1, &VL3TransformUnit2D::factor1, &VL3TransformUnit2D::setFactor1);
  info.property(Keys::factor2, &VL3TransformUnit2D::factor2, &VL3TransformUnit2D::setFactor2);
  info.property(Keys::cacheValid, &VL3TransformUnit2D::cacheValid, &VL3TransformUnit2D::setCacheValid);
  // Registered without setters: both values are derived from the type and the envelope.
  info.property(Keys::isSplineTransform, &VL3TransformUnit2D::isSplineTransform);
  info.property(Keys::segmentCount, &VL3TransformUnit2D::segmentCount);
}

void VL3TransformUnit2D::setTransformType(int32_t type) {
  if (type == transformType_) return;
  transformType_ = type;
  if (!isSplineTransform()) {
    // The early return keeps observers from being told twice, since setSplines already
    // invalidates. A change between two spline types skips this branch and keeps the envelope.
    setSplines(nullptr);  // invalidates
    return;
  }
  setCacheInvalidate();
}

namespace {

double warpFactor(double f, double fallback, const char* what) {
  return VLGeometryLimits::clamped(f, -VLGeometryLimits::kMaxWarpFactor, VLGeometryLimits::kMaxWarpFactor, fallback,
                                   what);
}

}  // namespace

// A NaN is not stored but still counts as a change.
void VL3TransformUnit2D::setFactor1(double f) {
  // The raw argument is compared, before limiting, so a value beyond the limit invalidates on each
  // call even when the stored factor stays at the limit.
  const bool changed = !(f == factor1_);
  factor1_ = warpFactor(f, factor1_, key_transformFactor1);
  if (changed) setCacheInvalidate();
}

void VL3TransformUnit2D::setFactor2(double f) {
  const bool changed = !(f == factor2_);
  factor2_ = warpFactor(f, factor2_, key_transformFactor2);
  if (changed) setCacheInvalidate();
}

// Without a living layer the envelope is made for a zero size. The result is a reference to the
// member, so a caller that must outlast a later setSplines needs its own copy of the pointer.
const std::shared_ptr<VLSplines>& VL3TransformUnit2D::splines() {
  if (!splines_) {
    const std::shared_ptr<VL3Layer> l = layer_.lock();
    splines_ = VLSplines::splinesWithTransform(static_cast<VLTransformType>(transformType_), l ? l->size() : vl::Size());
  }
  return splines_;
}

// Passing null drops the envelope, and the next splines() call builds a default one again.
void VL3TransformUnit2D::setSplines(const std::shared_ptr<VLSplines>& splines) {
  splines_ = splines;
  setCacheInvalidate();
}

bool VL3TransformUnit2D::setDot(const std::shared_ptr<VLDot>& dot) {
  if (!splines_ || !dot) return false;
  return setDot(dot->orientation(), dot->point(), dot->tag());
}

bool VL3TransformUnit2D::setDot(int64_t orientation, vl::Point point, int64_t tag) {
  if (!splines_) return false;
  // Tested before the invalidation, so a rejected move leaves the cached outline usable.
  if (std::isnan(point.x) || std::isnan(point.y)) {
    VLLog("VL3TransformUnit2D: a handle moved to a point that is not a number is ignored");
    return false;
  }
  point = VLGeometryLimits::point(point, point, "warp handle");
  setCacheInvalidate();
  return splines_->setDot(orientation, point, tag, static_cast<VLTransformType>(transformType_));
}

std::vector<std::shared_ptr<VLDot>> VL3TransformUnit2D::transformDots() const {
  if (!splines_) return {};
  return splines_->allDotsArray();
}

void VL3TransformUnit2D::transormAllDots(const vl::AffineTransform& transform) {
  // The check comes first because splines() would create an envelope. A spline type that has none
  // yet gets the default one here, which is then mapped.
  if (!isSplineTransform()) return;
  splines()->transformAllDots(transform, static_cast<VLTransformType>(transformType_));
  setCacheInvalidate();
}

bool VL3TransformUnit2D::mustDividePath() const {
  return VLTransformConverter::mustDividePath(static_cast<VLTransformType>(transformType_), factor1_, factor2_);
}

std::shared_ptr<VLBezierPathArray> VL3TransformUnit2D::transformBezierPathArray(
    const std::shared_ptr<VLBezierPathArray>& array) {
  // cacheValid_ vouches for the settings and the comparison for the input, so both must hold. A
  // hit returns the cached object itself, not a copy: a caller that edits it also changes later
  // answers.
  if (cachedPathArray_ && cacheValid_ && array && cachedBeforeTransformPathArray_ &&
      array->isEqualTo(*cachedBeforeTransformPathArray_))
    return cachedPathArray_;

  // Cleared before the early returns, so a null input or a failed warp leaves no old outline
  // behind.
  cachedPathArray_.reset();
  cachedBeforeTransformPathArray_.reset();
  if (!array) return nullptr;
  ++computationCount_;
  // Division and the bound path modify the array, so they are applied to a copy and the caller's
  // array stays undivided.
  std::shared_ptr<VLBezierPathArray> work = array->copy();
  if (mustDividePath()) work->divideSelf();
  // An empty array gets a zero rectangle instead of being asked for bounds.
  const vl::Rect bounds = work->count() ? work->bounds() : vl::Rect();
  work->setBoundPath(VLTransformConverter::createBoundPath(bounds, static_cast<VLTransformType>(transformType_)));
  std::shared_ptr<VLBezierPathArray> result = VLTransformConverter::processArrayPath(
      work, static_cast<VLTransformType>(transformType_), splines(), factor1_, factor2_);
  if (!result) return nullptr;
  cachedPathArray_ = result;
  // A snapshot of the undivided input. Keeping the caller's pointer instead would compare an array
  // edited later with itself and wrongly hit the cache.
  cachedBeforeTransformPathArray_ = array->copy();
  cacheValid_ = true;  // valid again without telling the observers
  return result;
}

// The wrapping array is new on each call, yet the cache still works because inputs are compared by
// content, not by pointer.
std::shared_ptr<vl::BezierPath> VL3TransformUnit2D::transformBezierPath(const vl::BezierPath& path) {
  const std::shared_ptr<VLBezierPathArray> warped =
      transformBezierPathArray(VLBezierPathArray::bezierPathArrayWithPath(path));
  return warped ? warped->unionPath() : nullptr;
}

void VL3TransformUnit2D::setCacheValid(bool valid) {
  // Stored before the notification so that observers read the new value. They are told even when
  // it is unchanged.
  cacheValid_ = valid;
  didChangeValueForKey(Keys::cacheValid);
}

void VL3TransformUnit2D::setCacheInvalidate() { setCacheValid(false); }

vl::Value VL3TransformUnit2D::serialize() const {
  vl::Dictionary d;
  d[key_transformType] = vl::Value(transformType_);
  d[key_transformFactor1] = vl::Value(static_cast<float>(factor1_));
  d[key_transformFactor2] = vl::Value(static_cast<float>(factor2_));
  if (splines_) d[key_transformSplines] = splines_->saveData();
  return vl::Value(std::move(d));
}

bool VL3TransformUnit2D::deserialize(const vl::Value& dictionary, double) {
  if (!dictionary.isDictionary()) {
    VLLog("VL3TransformUnit2D: stored warp is not a dictionary, ignored");
    return false;
  }
  const vl::Value& type = dictionary[key_transformType];
  // Read as a double so the range can be tested before narrowing: 4294967297 would otherwise wrap
  // to 1. A NaN fails both comparisons and also reads as no warp.
  const double t = type.doubleValue();
  // Out-of-range numbers read as no warp rather than wrapping into a valid type.
  transformType_ = type.isNull() ? 0 : (t >= INT32_MIN && t <= INT32_MAX ? type.intValue() : static_cast<int32_t>(VLTransformNone));
  // Stored as single precision; read in double so that no number overflows.
  factor1_ = static_cast<float>(warpFactor(dictionary[key_transformFactor1].doubleValue(), 0, key_transformFactor1));
  factor2_ = static_cast<float>(warpFactor(dictionary[key_transformFactor2].doubleValue(), 0, key_transformFactor2));
  // Must follow the type, because splines() builds the envelope for the type just read before the
  // stored data is loaded into it.
  if (dictionary.contains(key_transformSplines)) splines()->loadData(dictionary[key_transformSplines]);
  return true;
}
