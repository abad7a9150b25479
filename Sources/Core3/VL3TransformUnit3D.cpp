/*
 * Applies a layer's 3D warp at one of two stages: to the flat outline through
 * transformBezierPathArray, or to the extruded mesh through transformTriangleBuffer. The type
 * decides which of them has an effect. No result is kept here, so each call computes anew, and
 * both can modify the object they are given. The setters only invalidate, leaving dependants to
 * rebuild, and deserialize uses them too, so loading also invalidates.
 */
#include "Core3/VL3TransformUnit3D.h"

#include <cmath>
#include <numbers>

#include "ArchiveKeys.h"
#include "Core3/VL3StoredNumbers3D.h"
#include "Geometry/VLBezierPathArray.h"
#include "Geometry/VLGeometryLimits.h"
#include "Geometry/VLTransformConverter.h"
#include "Geometry/VLTransformType.h"
#include "Ogre/Transformers/VL3CylinderTransformer.h"
#include "Ogre/Transformers/VL3RotationTransformer.h"
#include "Ogre/Transformers/VL3ShiftTransformer.h"
#include "Platform/Foundation/Log.h"

VL_DEFINE_OBJECT(VL3TransformUnit3D, VL3CachedObject)

void VL3TransformUnit3D::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::transformType, &VL3TransformUnit3D::transformType, &VL3TransformUnit3D::setTransformType);
  info.property(Keys::factor1, &VL3TransformUnit3D::factor1, &VL3TransformUnit3D::setFactor1);
  info.property(Keys::factor2, &VL3TransformUnit3D::factor2, &VL3TransformUnit3D::setFactor2);
  info.property(Keys::isSplineTransform, &VL3TransformUnit3D::isSplineTransform);
}

using VLGeometryLimits::warpFactor;

void VL3TransformUnit3D::setTransformType(int32_t type) {
  // There is no test for an equal value, so setting the same type again still invalidates.
  transformType_ = type;
  setCacheInvalidate();
}

void VL3TransformUnit3D::setFactor1(double f) {
  factor1_ = warpFactor(f, factor1_, key_transformUnit3DFactor1);
  setCacheInvalidate();
}

void VL3TransformUnit3D::setFactor2(double f) {
  factor2_ = warpFactor(f, factor2_, key_transformUnit3DFactor2);
  setCacheInvalidate();
}

// Decides whether segments are split before warping, by type and strength. For type 16 with
// factor1 0.5, a factor2 of -1 leaves the path whole and 0 splits it. Types not listed, including
// the mesh types 100 to 103, fall to the default and are split.
bool VL3TransformUnit3D::mustDividePath() const {
  const double f1 = factor1_, f2 = factor2_;
  switch (transformType_) {
    case 0: case 1: case 2: case 8: case 13: case 25: case 300: case 301:
      return false;
    case 3: case 4:
      // Written as a negation, so exactly -0.95 still divides; only values below it do not.
      return !(f1 < -0.95);
    case 5: case 6: case 7: case 9: case 10: case 11: case 12: case 17:
      return std::fabs(f1) >= 0.05;
    case 16:
      return std::fabs(f1) >= 0.05 && !(f2 < -0.95);
    default:
      return true;
  }
}

std::shared_ptr<VLBezierPathArray> VL3TransformUnit3D::transformBezierPathArray(
    const std::shared_ptr<VLBezierPathArray>& array) const {
  if (!array) return nullptr;
  // The caller's own array stays divided afterwards; pass a copy if the original segments are
  // still needed.
  if (mustDividePath()) array->divideSelf();
  return VLTransformConverter::processArrayPath(array, static_cast<VLTransformType>(transformType_), nullptr,
                                                factor1_, factor2_);
}

// Weaker factors give larger radii, and the sign of the factor becomes the sign of the radius. At
// factor 1 the result is size / pi, where size is half the circumference; at 0.5 it is 3.5 times
// that.
double VL3TransformUnit3D::cylinderRadius(double f, double size) {
  double l = 0;
  if (f < 0) {
    l = -5 * (1 + f) - 1;
    // Below 0.2 the radius grows twenty times faster, so weak bends flatten out quickly. The
    // offset of 95 makes the pieces meet: at -0.2 both give -5, while -0.1 gives -5.5 and then
    // -15.
    if (std::fabs(f) < 0.2) l = 20 * l + 95;
  } else if (f > 0) {
    l = -5 * (f - 1) + 1;
    if (std::fabs(f) < 0.2) l = 20 * l - 95;
  } else {
    return 0;
  }
  return size / std::numbers::pi * l;
}

void VL3TransformUnit3D::transformTriangleBuffer(Procedural::TriangleBuffer& buffer) const {
  switch (transformType_) {
    case VLTransformCylinder:
    case VLTransformCylinderHorizontal: {
      // A zero factor means no bend, so the mesh is left as it is before its box is measured.
      if (factor1_ == 0) return;
      const bool vertical = transformType_ == VLTransformCylinder;
      double size = 0;
      // The bounding box is taken only when there are vertices; an empty buffer keeps size 0.
      if (!buffer.getVertices().empty()) {
        const Ogre::Vector3 extent = VL3Transformer::boundingBox(buffer).getSize();
        // The extent is measured across the bend axis: width for the vertical axis, height for the
        // horizontal one. A width of 314.16 with factor 1 gives a radius of about 100.
        size = vertical ? extent.x : extent.y;
      }
      const auto radius = static_cast<float>(cylinderRadius(factor1_, size));
      const Ogre::Vector3 axis = vertical ? Ogre::Vector3::UNIT_Y : Ogre::Vector3::UNIT_X;
      VL3CylinderTransformer(axis.normalisedCopy(), Ogre::Vector3(0, 0, radius)).transform(buffer);
      return;
    }
    case VLTransformLetters: {
      // The factor counts half turns: 1 is 180 degrees and 0.5 is 90, about the vertical axis.
      const Ogre::Quaternion turn(Ogre::Radian(static_cast<float>(factor1_ * std::numbers::pi)), Ogre::Vector3::UNIT_Y);
      VL3RotationTransformer(turn).transform(buffer);
      return;
    }
    case VLTransformShear:
      // The first factor becomes an angle in units of pi. The second maps -1 to distance 0, 0 to 5
      // and 1 to 10.
      VL3ShiftTransformer(static_cast<double>(static_cast<float>(factor1_ * std::numbers::pi)), shearDistance(factor2_))
          .transform(buffer);
      return;
    default:
      return;
  }
}

vl::Value VL3TransformUnit3D::serialize() const {
  vl::Dictionary d;
  d[key_transformUnit3DType] = vl::Value(static_cast<long long>(transformType_));
  d[key_transformUnit3DFactor1] = vl::Value(static_cast<float>(factor1_));
  d[key_transformUnit3DFactor2] = vl::Value(static_cast<float>(factor2_));
  return vl::Value(std::move(d));
}

bool VL3TransformUnit3D::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!dictionary.isDictionary()) {
    VLLog("VL3TransformUnit3D: stored warp is not a dictionary, ignored");
    return false;
  }
  const vl::Value& type = dictionary[key_transformUnit3DType];
  if (type.isNumber()) {
    const double t = type.doubleValue();
    // The range is tested on the double, since casting an out-of-range value is undefined. A NaN
    // fails the test and becomes no warp.
    int32_t value = t >= INT32_MIN && t <= INT32_MAX ? static_cast<int32_t>(type.integerValue())
                                                       : static_cast<int32_t>(VLTransformNone);
    if (!(t >= INT32_MIN && t <= INT32_MAX)) VLLog("VL3TransformUnit3D: stored type %g read as no warp", t);
    // Type 103 from build 639 is replaced, while from build 640 it is kept.
    if (value == static_cast<int32_t>(VLTransformShear) && buildVersion < kShearBuild) value = VLTransformNone;
    setTransformType(value);
  }
  // Going through the setter applies the same factor limits as a change made at run time.
  if (dictionary[key_transformUnit3DFactor1].isNumber())
    setFactor1(VL3StoredNumbers3D::single(dictionary[key_transformUnit3DFactor1].doubleValue()));
  if (dictionary[key_transformUnit3DFactor2].isNumber())
    setFactor2(VL3StoredNumbers3D::single(dictionary[key_transformUnit3DFactor2].doubleValue()));
  return true;
}
