/*
 * Multiplies by 360 and divides on the way back: 0.25 becomes 90, and 90 becomes 0.25 again.
 */
#include "VLUnitRadianValueTransformer.h"

vl::Value VLUnitRadianValueTransformer::transformedValue(const vl::Value& value) const {
  double v = 0;
  if (!numberFromValue(value, &v)) return vl::Value(0.0);
  return vl::Value(v * 360.0);
}

vl::Value VLUnitRadianValueTransformer::reverseTransformedValue(const vl::Value& value) const {
  double c = 0;
  if (!numberFromValue(value, &c)) return vl::Value(0.0);
  return vl::Value(c / 360.0);
}
