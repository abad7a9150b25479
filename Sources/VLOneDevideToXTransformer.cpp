/*
 * Both directions divide one by the number, so 4 gives 0.25 and 0.25 gives 4 back.
 */
#include "VLOneDevideToXTransformer.h"

vl::Value VLOneDevideToXTransformer::transformedValue(const vl::Value& value) const {
  double v = 0;
  if (!numberFromValue(value, &v)) return vl::Value(0.0);
  return vl::Value(1.0 / v);
}

vl::Value VLOneDevideToXTransformer::reverseTransformedValue(const vl::Value& value) const {
  double c = 0;
  if (!numberFromValue(value, &c)) return vl::Value(0.0);
  return vl::Value(1.0 / c);
}
