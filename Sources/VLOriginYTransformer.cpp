/*
 * Going back, 5 gives {99999, 5}; a value without a number gives an empty Value instead of a
 * point.
 */
#include "VLOriginYTransformer.h"

vl::Value VLOriginYTransformer::transformedValue(const vl::Value& value) const {
  return vl::Value(value.pointValue().y);
}

vl::Value VLOriginYTransformer::reverseTransformedValue(const vl::Value& value) const {
  double c = 0;
  if (!numberFromValue(value, &c)) return vl::Value();
  return vl::Value(vl::Point{flagValue(), c});
}
