/*
 * Going back, 5 gives {5, 99999}; a value without a number gives an empty Value instead of a
 * point.
 */
#include "VLOriginXTransformer.h"

vl::Value VLOriginXTransformer::transformedValue(const vl::Value& value) const {
  return vl::Value(value.pointValue().x);
}

vl::Value VLOriginXTransformer::reverseTransformedValue(const vl::Value& value) const {
  double c = 0;
  if (!numberFromValue(value, &c)) return vl::Value();
  return vl::Value(vl::Point{c, flagValue()});
}
