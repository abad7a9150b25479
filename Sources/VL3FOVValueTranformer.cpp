/*
 * Converts linearly between radians and the slider scale by counting in steps of pi/8, and the
 * reverse method undoes the forward one. Input outside the range is extrapolated, not clamped.
 */
#include "VL3FOVValueTranformer.h"

#include <numbers>
#include "Platform/Foundation/Log.h"

vl::Value VL3FOVValueTranformer::transformedValue(const vl::Value& value) const {
  if (value.isNull()) return vl::Value();
  double d = 0;
  if (!numberFromValue(value, &d)) {
    VLLog("Value (%s) does not respond to -floatValue.", vl::Value::typeName(value.type()));
    return vl::Value();
  }
  const float v = static_cast<float>(d);
  const float eighth = static_cast<float>(std::numbers::pi / 8.0);
  // For pi/2, v / eighth is 4, so the slider value is (4 - 1) / 6 * 10 = 5.
  return vl::Value(static_cast<float>((v / eighth - 1.0f) / 6.0f * 10.0f));
}

vl::Value VL3FOVValueTranformer::reverseTransformedValue(const vl::Value& value) const {
  if (value.isNull()) return vl::Value();
  double d = 0;
  if (!numberFromValue(value, &d)) {
    VLLog("Value (%s) does not respond to -floatValue.", vl::Value::typeName(value.type()));
    return vl::Value();
  }
  const float c = static_cast<float>(d);
  const float eighth = static_cast<float>(std::numbers::pi / 8.0);
  // Slider value 5 gives 5 / 10 * 6 + 1 = 4 eighths, which is pi/2 again.
  return vl::Value(static_cast<float>((c / 10.0f * 6.0f + 1.0f) * eighth));
}
