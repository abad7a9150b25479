/*
 * Negates both coordinates of a point. The operation is its own inverse, so the reverse direction
 * simply calls the forward one.
 */
#include "VLCartesianInverseTransformer.h"

vl::Value VLCartesianInverseTransformer::transformedValue(const vl::Value& value) const {
  const vl::Point p = value.pointValue();
  return vl::Value(vl::Point{-p.x, -p.y});
}

vl::Value VLCartesianInverseTransformer::reverseTransformedValue(const vl::Value& value) const {
  return transformedValue(value);
}
