/*
 * Puts a number on a logarithmic control scale and back, so equal control steps multiply the model
 * value by equal factors.
 */
#include "VLCubePowerTransformer.h"

#include <cmath>

vl::Value VLCubePowerTransformer::transformedValue(const vl::Value& value) const {
  double v = 0;
  if (!numberFromValue(value, &v)) return vl::Value(0.0);
  // Change of base: 9 gives 2 and 1 gives 0. The input must be above 0 for a finite result.
  return vl::Value(std::log10(v) / std::log10(3.0));
}

vl::Value VLCubePowerTransformer::reverseTransformedValue(const vl::Value& value) const {
  double c = 0;
  if (!numberFromValue(value, &c)) return vl::Value(0.0);
  return vl::Value(std::pow(3.0, c));
}
