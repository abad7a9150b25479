#pragma once
// Ranges of the geometric numbers the model keeps (layer placement, shape
// parameters, warp strengths and envelopes, font sizes) and the one place that
// brings a number read from a file or handed to a setter into them. Values
// inside a range pass unchanged; a value outside is clamped to the range, a
// value that is not a number is refused (the caller keeps its fallback); both
// are logged with the name of what was read.
#include <cstddef>
#include <cstdint>

#include "Platform/Foundation/Geometry.h"

namespace VLGeometryLimits {

// Largest magnitude of a layer coordinate or dimension, of a point of a warp
// envelope, in points (about 350 m, far beyond any page).
constexpr double kMaxCoordinate = 1e6;
// Shape parameters: the corner or point count is the integer part of
// param2 + 3, so the count stays below kMaxShapeCorners.
constexpr double kMaxShapeParameter = 1000;
constexpr int kMaxShapeCorners = 1003;
// Magnitude of a warp strength (the inspector's range is -1 to 1).
constexpr double kMaxWarpFactor = 100;
// Largest font size of stored text, in points.
constexpr double kMaxFontSize = 10000;
// Most points that cutting a path's straight segments may add: longer paths
// are cut into proportionally longer pieces.
constexpr size_t kMaxDivisionCuts = size_t{1} << 19;

// VLNumberRange's clamping and finiteness under this namespace: `value`
// within [low, high], `fallback` when it is not a number (infinities clamp to
// the nearest end); logged when the value changes.
double clamped(double value, double low, double high, double fallback, const char* what);
// `value` when it is finite, else `fallback` (logged).
double finite(double value, double fallback, const char* what);
// A warp strength within +-kMaxWarpFactor (clamped() with that range).
inline double warpFactor(double value, double fallback, const char* what) {
  return clamped(value, -kMaxWarpFactor, kMaxWarpFactor, fallback, what);
}
// A coordinate or dimension; a component that is not a number keeps the one
// of `fallback`.
double coordinate(double value, double fallback, const char* what);
vl::Point point(vl::Point value, vl::Point fallback, const char* what);
vl::Size size(vl::Size value, vl::Size fallback, const char* what);

// For long lists that log once: whether a point is within range, and the
// point brought into it without a log (not a number becomes 0).
bool isInRange(vl::Point value);
vl::Point clampedQuietly(vl::Point value);

// A shape parameter: the missing-parameter marker (FLT_MAX, or anything that
// rounds to it in single precision) stays the marker; other numbers are
// clamped to +-kMaxShapeParameter; not a number keeps `fallback`.
double shapeParameter(double value, double fallback, const char* what);
// The single-precision value the shape generators take, without overflow.
float shapeParameterAsFloat(double value);

// The integer part of `value` within [low, high] (no float-to-integer
// conversion of an out-of-range value); `low` for not a number.
int64_t integerPart(double value, int64_t low, int64_t high);

}  // namespace VLGeometryLimits
