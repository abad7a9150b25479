#pragma once
// VLTransformType: the number of an envelope warp, shared by the warp units,
// the undo operations and the transform inspector. 0 to 24 are the 2D warps
// (18 to 22 the spline group), 100 to 103 belong to the 3D transform unit,
// and 301 (also 25 and 300, and any number above 24 for the converter) means
// no warp.
#include <cstdint>
#include <string>

using VLTransformType = uint32_t;

enum : VLTransformType {
  VLTransformSlant = 0,
  VLTransformParallelogram = 1,
  VLTransformTrapezium = 2,
  VLTransformConcave = 3,
  VLTransformConvex = 4,
  VLTransformBottomCurved = 5,
  VLTransformTopCurved = 6,
  VLTransformBow = 7,
  VLTransformAntiSlope = 8,
  VLTransformSlope = 9,
  VLTransformRoof = 10,
  VLTransformAntiRoof = 11,
  VLTransformVShape = 12,
  VLTransformPerspective = 13,
  VLTransformRing = 14,
  VLTransformSemiRing = 15,
  VLTransformWave = 16,
  VLTransformChamfer = 17,
  VLTransformFrame = 18,
  VLTransformSplineCurve = 19,
  VLTransformOneLine = 20,
  VLTransformAlongLine = 21,
  VLTransformFreePoints = 22,
  VLTransformFlippedRing = 23,
  VLTransformFlippedSemiRing = 24,
  VLTransformNoneAlt = 25,
  VLTransformCylinder = 100,
  VLTransformCylinderHorizontal = 101,
  VLTransformLetters = 102,
  VLTransformShear = 103,
  VLTransformNoneAlt2 = 300,
  VLTransformNone = 301,
};

// The inspector's title of a type; empty for numbers without one.
std::string VLTransformTypeTitle(VLTransformType type);

// Types 18 to 22 (type - 18 below 5, taken unsigned).
inline bool VLTransformTypeIsSpline(VLTransformType type) { return static_cast<uint32_t>(type - 18u) < 5u; }

// The strengths the inspector starts a freshly picked type with.
double VLTransformTypeDefaultFactor1(VLTransformType type);
