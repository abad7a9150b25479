/*
 * A value that yields no number gives an empty Value, not a zero point.
 */
#include "VLOriginValueTransformer.h"

vl::Value VLOriginValueTransformer::reverseTransformedValue(const vl::Value& value) const {
  double c = 0;
  if (!numberFromValue(value, &c)) return vl::Value();
  return vl::Value(vl::Point{c, c});
}
