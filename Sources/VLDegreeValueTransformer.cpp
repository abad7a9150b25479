/*
 * Converts linearly between degrees and shifted radians, without wrapping, so angles beyond one
 * turn survive the round trip.
 */
#include "VLDegreeValueTransformer.h"

#include <numbers>

vl::Value VLDegreeValueTransformer::transformedValue(const vl::Value& value) const {
  double v = 0;
  if (!numberFromValue(value, &v)) return vl::Value(0.0);
  // 360 degrees gives 90 / 360 * 2 * pi = pi/2, and 0 degrees gives -3pi/2.
  return vl::Value((v - 270.0) / 360.0 * 2.0 * std::numbers::pi);
}

vl::Value VLDegreeValueTransformer::reverseTransformedValue(const vl::Value& value) const {
  double c = 0;
  if (!numberFromValue(value, &c)) return vl::Value(0.0);
  return vl::Value((c + 3.0 * std::numbers::pi / 2.0) * 360.0 / (2.0 * std::numbers::pi));
}
