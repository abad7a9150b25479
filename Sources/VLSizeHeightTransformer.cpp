/*
 * Takes the height out of a size; back, flagValue() fills the width, and a non-number gives null.
 */
#include "VLSizeHeightTransformer.h"

vl::Value VLSizeHeightTransformer::transformedValue(const vl::Value& value) const {
  return vl::Value(value.sizeValue().height);
}

vl::Value VLSizeHeightTransformer::reverseTransformedValue(const vl::Value& value) const {
  double c = 0;
  if (!numberFromValue(value, &c)) return vl::Value();
  return vl::Value(vl::Size{flagValue(), c});
}
