#pragma once
// Reading and writing the numbers of the 3D units' dictionaries: single
// precision values, vectors as arrays of three numbers (x, y, z) and
// quaternions as arrays of four (w, x, y, z).
#include <OGRE/OgreQuaternion.h>
#include <OGRE/OgreVector.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <optional>

#include "Platform/Foundation/Value.h"

namespace VL3StoredNumbers3D {

// The value rounded to single precision; values beyond its range become the
// largest finite single (not a number stays not a number).
inline float single(double v) {
  if (std::isnan(v)) return static_cast<float>(v);
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

// A finite single-precision reading of a stored number, or nothing for a
// value that is missing, not a number or not finite.
inline std::optional<float> finiteSingle(const vl::Value& stored) {
  if (!stored.isNumber()) return std::nullopt;
  const float f = single(stored.doubleValue());
  if (!std::isfinite(f) || std::fabs(f) == FLT_MAX) return std::nullopt;
  return f;
}

inline vl::Value array(const Ogre::Vector3& v) { return vl::Value(vl::Array{vl::Value(v.x), vl::Value(v.y), vl::Value(v.z)}); }
inline vl::Value array(const Ogre::Quaternion& q) {
  return vl::Value(vl::Array{vl::Value(q.w), vl::Value(q.x), vl::Value(q.y), vl::Value(q.z)});
}

// The numbers of an array of exactly `count` finite numbers.
inline std::optional<std::array<float, 4>> numbers(const vl::Value& stored, size_t count) {
  if (!stored.isArray() || stored.count() != count) return std::nullopt;
  std::array<float, 4> out{};
  for (size_t i = 0; i < count; ++i) {
    const std::optional<float> f = finiteSingle(stored.at(i));
    if (!f) return std::nullopt;
    out[i] = *f;
  }
  return out;
}

inline std::optional<Ogre::Vector3> vector3(const vl::Value& stored) {
  if (auto n = numbers(stored, 3)) return Ogre::Vector3((*n)[0], (*n)[1], (*n)[2]);
  return std::nullopt;
}

inline std::optional<Ogre::Quaternion> quaternion(const vl::Value& stored) {
  if (auto n = numbers(stored, 4)) return Ogre::Quaternion((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
  return std::nullopt;
}

}  // namespace VL3StoredNumbers3D
