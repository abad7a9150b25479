/*
 * Adds a width, a switch and a blend index to the inherited shadow settings and works out how far
 * the shadow reaches around a rectangle. Setters store the value and then notify observers of the
 * key. Width passes through signedEffectLength both when set and when read from a dictionary, so
 * both paths apply the same rule.
 */
#include "Core3/VL3InnerShadowUnit.h"

#include <algorithm>
#include <cmath>

#include "ArchiveKeys.h"

VL_DEFINE_OBJECT(VL3InnerShadowUnit, VL3ShadowUnit)

void VL3InnerShadowUnit::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::width, &VL3InnerShadowUnit::width, &VL3InnerShadowUnit::setWidth);
  info.property(Keys::isInnerShadow, &VL3InnerShadowUnit::isInnerShadow, &VL3InnerShadowUnit::setIsInnerShadow);
  info.property(Keys::compositeOperationIndex, &VL3InnerShadowUnit::compositeOperationIndex,
                &VL3InnerShadowUnit::setCompositeOperationIndex);
}

void VL3InnerShadowUnit::setWidth(double width) {
  width_ = signedEffectLength(width, "Inner shadow width");
  didChangeValueForKey(Keys::width);
}

void VL3InnerShadowUnit::setIsInnerShadow(bool on) {
  isInnerShadow_ = on;
  didChangeValueForKey(Keys::isInnerShadow);
}

void VL3InnerShadowUnit::setCompositeOperationIndex(long index) {
  compositeOperationIndex_ = index;
  didChangeValueForKey(Keys::compositeOperationIndex);
}

vl::Rect VL3InnerShadowUnit::extentBound(const vl::Rect& rect) const {
  // Rounds down, so 2.7 counts as 2 and -2.7 as -3; a width that is not finite counts as 0.
  const double n = std::isfinite(width_) ? std::floor(width_) : 0.0;
  const vl::Size blurred =
      blurredExtentSize(rect.width() + n, rect.height() + n, std::max(extentLength(blur()), 0.0));
  // A width of 100 blurred to 120 with an offset of 3 gives 10 + 3 = 13 on either side.
  const double dx = (blurred.width - rect.width()) / 2 + extentLength(offset());
  const double dy = (blurred.height - rect.height()) / 2 + extentLength(offset());
  return rect.insetBy(-dx, -dy);
}

vl::Value VL3InnerShadowUnit::serialize() const {
  vl::Value d = VL3ShadowUnit::serialize();
  vl::Dictionary& m = d.mutableDictionary();
  m[key_shadowIsInnerShadow] = isInnerShadow_;
  m[key_width] = width_;
  m[key_compositeOperation] = static_cast<long long>(compositeOperationIndex_);
  return d;
}

bool VL3InnerShadowUnit::deserialize(const vl::Value& dictionary, double buildVersion) {
  // The base part is read first; if it fails, the three fields here keep their values.
  if (!VL3ShadowUnit::deserialize(dictionary, buildVersion)) return false;
  isInnerShadow_ = dictionary[key_shadowIsInnerShadow].boolValue();
  width_ = signedEffectLength(dictionary[key_width].doubleValue(), "Inner shadow width");
  compositeOperationIndex_ = static_cast<long>(dictionary[key_compositeOperation].integerValue());
  return true;
}
