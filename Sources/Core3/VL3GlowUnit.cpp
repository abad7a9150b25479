/*
 * Holds a glow's settings, converts them to and from the stored dictionary and works out how far
 * the glow reaches. The blur is kept without the layer's scale factor: blur() multiplies by it,
 * setBlur() divides, and the dictionary carries the bare value. Setters report changes to
 * observers, and those for colours and tint also invalidate the cache, while deserialize() writes
 * the members directly. copy() goes through the same dictionary, so a new setting must be added to
 * both serialize() and deserialize() to survive a copy.
 */
#include "Core3/VL3GlowUnit.h"

#include <algorithm>
#include <cmath>

#include "ArchiveKeys.h"

VL_DEFINE_OBJECT(VL3GlowUnit, VL3Unit2D)

void VL3GlowUnit::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::isGlow, &VL3GlowUnit::isGlow, &VL3GlowUnit::setIsGlow);
  info.property(Keys::color, &VL3GlowUnit::color, &VL3GlowUnit::setColor);
  info.property(Keys::tintColor, &VL3GlowUnit::tintColor, &VL3GlowUnit::setTintColor);
  info.property(Keys::isTint, &VL3GlowUnit::isTint, &VL3GlowUnit::setIsTint);
  // This key carries the scaled blur, unlike key_glowBlur in the dictionary.
  info.property(Keys::blur, &VL3GlowUnit::blur, &VL3GlowUnit::setBlur);
  info.property(Keys::width, &VL3GlowUnit::width, &VL3GlowUnit::setWidth);
  info.property(Keys::compositeOperationIndex, &VL3GlowUnit::compositeOperationIndex,
                &VL3GlowUnit::setCompositeOperationIndex);
}

VL3GlowUnit::VL3GlowUnit()
    : color_(vl::Color::rgb(1, 0, 0, 1)), tintColor_(vl::Color::rgb(1, 0, 1, 1)) {}

void VL3GlowUnit::setIsGlow(bool on) {
  if (on == isGlow_) return;
  isGlow_ = on;
  didChangeValueForKey(Keys::isGlow);
}

void VL3GlowUnit::setColor(const vl::Color& c) {
  color_ = c;
  setCacheInvalidate();
  didChangeValueForKey(Keys::color);
}

void VL3GlowUnit::setTintColor(const vl::Color& c) {
  tintColor_ = c;
  setCacheInvalidate();
  didChangeValueForKey(Keys::tintColor);
}

void VL3GlowUnit::setIsTint(bool on) {
  isTint_ = on;
  setCacheInvalidate();
  didChangeValueForKey(Keys::isTint);
}

void VL3GlowUnit::setBlur(double blur) {
  blur_ = effectLength(blur / storageDivisor(), "Glow blur");
  didChangeValueForKey(Keys::blur);
}

void VL3GlowUnit::setWidth(double width) {
  width_ = effectLength(width, "Glow width");
  didChangeValueForKey(Keys::width);
}

void VL3GlowUnit::setCompositeOperationIndex(long index) {
  compositeOperationIndex_ = index;
  didChangeValueForKey(Keys::compositeOperationIndex);
}

void VL3GlowUnit::setScaleFactor(double factor) {
  VL3Unit2D::setScaleFactor(factor);
  // The stored blur stays the same but blur() changes with the factor: a stored 5 reads as 10 at
  // factor 2.
  didChangeValueForKey(Keys::blur);
}

void VL3GlowUnit::draw(const vl::Rect&, float, const vl::Rect&) {}

vl::Rect VL3GlowUnit::extentBound(const vl::Rect& rect) const {
  // A width that is not finite counts as 0, so it cannot spoil the rectangle.
  const double n = std::isfinite(width_) ? std::floor(width_) : 0.0;
  const vl::Size blurred = blurredExtentSize(rect.width() + n, rect.height() + n, std::max(extentLength(blur()), 0.0));
  // Negative insets grow the rectangle evenly. If a 100 wide rect has a blurred extent of 127,
  // each side moves out by 13.5.
  return rect.insetBy(-(blurred.width - rect.width()) / 2, -(blurred.height - rect.height()) / 2);
}

std::shared_ptr<VL3Unit> VL3GlowUnit::copy() const {
  // The plain unit copy reads as build 527, which would run the old glow
  // conversion on current values; read as the first build of the current
  // glow model instead, which also keeps the factor as stored.
  std::shared_ptr<VL3Unit> unit = makeInstance();
  // Returns null when the dictionary cannot be read back.
  if (!unit->deserialize(serialize(), kGlowModelBuild)) return nullptr;
  static_cast<VL3GlowUnit&>(*unit).setCacheInvalidate();
  return unit;
}

vl::Value VL3GlowUnit::serialize() const {
  vl::Value d = VL3Unit2D::serialize();
  vl::Dictionary& m = d.mutableDictionary();
  m[key_isGlow] = isGlow_;
  m[key_glowColor] = archivedStoredColor(color_);
  m[key_glowBlur] = blur_;
  m[key_glowWidth] = width_;
  m[key_glowIsTint] = isTint_;
  m[key_glowTintColor] = archivedStoredColor(tintColor_);
  m[key_glowCompositeOperation] = static_cast<long long>(compositeOperationIndex_);
  return d;
}

bool VL3GlowUnit::deserialize(const vl::Value& dictionary, double buildVersion) {
  // When the base fails, the glow members are still untouched.
  if (!VL3Unit2D::deserialize(dictionary, buildVersion)) return false;
  isGlow_ = dictionary[key_isGlow].boolValue();
  color_ = unarchivedStoredColor(dictionary[key_glowColor]);
  blur_ = dictionary[key_glowBlur].doubleValue();
  width_ = dictionary[key_glowWidth].doubleValue();
  // Must come before the conversion below, which expects the doubled width.
  if (buildVersion < documentVersion_3_0) width_ *= 2;
  isTint_ = dictionary[key_glowIsTint].boolValue();
  tintColor_ = unarchivedStoredColor(dictionary[key_glowTintColor]);
  compositeOperationIndex_ = static_cast<long>(dictionary[key_glowCompositeOperation].integerValue());
  if (buildVersion < kGlowModelBuild) {
    // The old glow: a blur of 8 x B0 plus half the width, the width a share of it.
    const double oldBlur = blur_;
    const double half = width_ * 0.5;
    const float oldBlurF = static_cast<float>(oldBlur);
    // Tested as a float because the float is the divisor: a tiny double that rounds to 0 takes the
    // other branch.
    if (oldBlurF > 0) {
      // Blur 5 and width 20 give half = 10, a new blur of (40 + 10) * 0.125 * 2 = 12.5 and a width
      // of 10 / 40 * 100 = 25.
      blur_ = (oldBlur * 8 + half) * 0.125 * 2;
      width_ = half / (static_cast<double>(oldBlurF) * 8) * 100;
    } else {
      // Without blur the whole reach came from the width: width 20 gives a blur of 1.25 and a
      // width of 100.
      blur_ = half * 0.125;
      width_ = 100;
    }
  }
  foldScaleFactor(buildVersion, {&blur_});
  // Runs last, so that read, converted and folded values pass the same check as those given to the
  // setters.
  blur_ = effectLength(blur_, "Glow blur");
  width_ = effectLength(width_, "Glow width");
  return true;
}
