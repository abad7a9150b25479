/*
 * Brings single numbers, points and sizes into the model's ranges by handing most of the work to
 * VLNumberRange, one component at a time, so a bad x does not cost a good y. Shape parameters take
 * a detour, because the FLT_MAX marker must survive the clamp. The two conversions at the end, to
 * float and to integer, test the range before they cast.
 */
#include "Geometry/VLGeometryLimits.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Platform/Foundation/Log.h"
#include "VLNumberRange.h"

namespace VLGeometryLimits {

double clamped(double value, double low, double high, double fallback, const char* what) {
  return VLNumberRange::clamped(value, low, high, fallback, what);
}

double finite(double value, double fallback, const char* what) { return VLNumberRange::finite(value, fallback, what); }

double coordinate(double value, double fallback, const char* what) {
  return clamped(value, -kMaxCoordinate, kMaxCoordinate, fallback, what);
}

vl::Point point(vl::Point value, vl::Point fallback, const char* what) {
  return {coordinate(value.x, fallback.x, what), coordinate(value.y, fallback.y, what)};
}

vl::Size size(vl::Size value, vl::Size fallback, const char* what) {
  return {coordinate(value.width, fallback.width, what), coordinate(value.height, fallback.height, what)};
}

bool isInRange(vl::Point value) {
  return std::abs(value.x) <= kMaxCoordinate && std::abs(value.y) <= kMaxCoordinate;
}

vl::Point clampedQuietly(vl::Point value) {
  // NaN is tested first because the comparisons in std::clamp fail on it and would let it through.
  const auto clamp = [](double v) { return std::isnan(v) ? 0 : std::clamp(v, -kMaxCoordinate, kMaxCoordinate); };
  return {clamp(value.x), clamp(value.y)};
}

namespace {

// Doubles above the float just below FLT_MAX round to FLT_MAX or beyond.
const double kMarkerThreshold = static_cast<double>(std::nextafter(FLT_MAX, 0.0f));

}  // namespace

double shapeParameter(double value, double fallback, const char* what) {
  // NaN fails this test and goes on to clamped(), which gives the fallback. 1e39 or infinity
  // becomes the marker, while 1e38 is a plain number and ends at 1000.
  if (value > kMarkerThreshold) {
    if (value != static_cast<double>(FLT_MAX)) VLLog("%s %g reads as no parameter", what, value);
    return static_cast<double>(FLT_MAX);
  }
  return clamped(value, -kMaxShapeParameter, kMaxShapeParameter, fallback, what);
}

float shapeParameterAsFloat(double value) {
  if (std::isnan(value)) return std::nanf("");
  if (value > kMarkerThreshold) return FLT_MAX;
  if (value < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
  return static_cast<float>(value);
}

int64_t integerPart(double value, int64_t low, int64_t high) {
  // Negated so that NaN takes this branch too.
  if (!(value >= static_cast<double>(low))) return low;
  // With high at INT64_MAX its double is 2^63, which the cast could not hold, so equality must
  // return here.
  if (value >= static_cast<double>(high)) return high;
  return static_cast<int64_t>(value);
}

}  // namespace VLGeometryLimits
