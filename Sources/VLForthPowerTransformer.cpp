/*
 * Raises a number to the tenth power and takes the tenth root on the way back; input that gives no
 * number answers 0.
 */
#include "VLForthPowerTransformer.h"

#include <cmath>

vl::Value VLForthPowerTransformer::transformedValue(const vl::Value& value) const {
  double v = 0;
  if (!numberFromValue(value, &v)) return vl::Value(0.0);
  // 2 gives 1024, and the reverse turns 1024 back into about 2. The even exponent drops the sign,
  // so the round trip holds from 0 upwards.
  return vl::Value(std::pow(v, 10.0));
}

vl::Value VLForthPowerTransformer::reverseTransformedValue(const vl::Value& value) const {
  double c = 0;
  if (!numberFromValue(value, &c)) return vl::Value(0.0);
  return vl::Value(std::pow(c, 0.1));
}
