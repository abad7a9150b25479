/*
 * Takes the width out of a size; back, flagValue() fills the height, and a non-number gives null.
 */
#include "VLSizeWidthTransformer.h"

vl::Value VLSizeWidthTransformer::transformedValue(const vl::Value& value) const {
  return vl::Value(value.sizeValue().width);
}

vl::Value VLSizeWidthTransformer::reverseTransformedValue(const vl::Value& value) const {
  double c = 0;
  if (!numberFromValue(value, &c)) return vl::Value();
  return vl::Value(vl::Size{c, flagValue()});
}
