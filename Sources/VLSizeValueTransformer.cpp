/*
 * Makes one number both sides of a size; a non-number gives null.
 */
#include "VLSizeValueTransformer.h"

vl::Value VLSizeValueTransformer::reverseTransformedValue(const vl::Value& value) const {
  double c = 0;
  if (!numberFromValue(value, &c)) return vl::Value();
  return vl::Value(vl::Size{c, c});
}
