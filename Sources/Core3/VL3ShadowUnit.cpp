/*
 * Holds a drop shadow's colour, blur, distance and direction and works out the geometry others
 * need from them. Blur and offset are stored without the layer's scale factor: the setters divide
 * by storageDivisor() and the getters multiply by the factor, so a resized layer needs no new
 * values. Each setter invalidates and then notifies, while deserialize fills the fields directly
 * and checks them at the end.
 */
#include "Core3/VL3ShadowUnit.h"

#include <cmath>

#include "ArchiveKeys.h"

VL_DEFINE_OBJECT(VL3ShadowUnit, VL3Unit2D)

void VL3ShadowUnit::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::color, &VL3ShadowUnit::color, &VL3ShadowUnit::setColor);
  info.property(Keys::blur, &VL3ShadowUnit::blur, &VL3ShadowUnit::setBlur);
  info.property(Keys::offset, &VL3ShadowUnit::offset, &VL3ShadowUnit::setOffset);
  info.property(Keys::azimuth, &VL3ShadowUnit::azimuth, &VL3ShadowUnit::setAzimuth);
  // Registered without a setter, as it is derived from azimuth.
  info.property(Keys::azimuthInRadiansAsControls, &VL3ShadowUnit::azimuthInRadiansAsControls);
}

VL3ShadowUnit::VL3ShadowUnit() { initMemebers(); }

std::shared_ptr<VL3ShadowUnit> VL3ShadowUnit::initBridgeObject() { return std::make_shared<VL3ShadowUnit>(); }

void VL3ShadowUnit::initMemebers() {
  color_ = vl::Color::rgb(0, 0, 0, 0.8);
  blur_ = 5;
  setCacheInvalidateNoKVO();
}

void VL3ShadowUnit::setColor(const vl::Color& c) {
  color_ = c;
  setCacheInvalidate();
  didChangeValueForKey(Keys::color);
}

void VL3ShadowUnit::setBlur(double blur) {
  // The argument is the blur as shown: 10 with a divisor of 2 is stored as 5.
  blur_ = effectLength(blur / storageDivisor(), "Shadow blur");
  setCacheInvalidate();
  didChangeValueForKey(Keys::blur);
}

void VL3ShadowUnit::setOffset(double offset) {
  offset_ = signedEffectLength(offset / storageDivisor(), "Shadow distance");
  setCacheInvalidate();
  didChangeValueForKey(Keys::offset);
}

void VL3ShadowUnit::setAzimuth(double azimuth) {
  azimuth_ = finiteNumber(azimuth, "Shadow angle");
  setCacheInvalidate();
  didChangeValueForKey(Keys::azimuth);
  didChangeValueForKey(Keys::azimuthInRadiansAsControls);
}

void VL3ShadowUnit::setScaleFactor(double factor) {
  VL3Unit2D::setScaleFactor(factor);
  setCacheInvalidate();
  // The stored numbers stay the same, but both getters include the factor, so observers have to
  // read them again.
  didChangeValueForKey(Keys::blur);
  didChangeValueForKey(Keys::offset);
}

double VL3ShadowUnit::azimuthInRadiansAsControls() const {
  // Turns the direction by a quarter and reverses its sense. An azimuth of 0 gives 0.25 turns, or
  // pi/2; 0.5 gives -0.25, which wraps to 0.75, or 3 pi/2.
  double r = 0.25 - azimuth_;
  if (r < 0) r += 1;
  return r * 2 * M_PI;
}

vl::Size VL3ShadowUnit::offsetSize() const {
  // The azimuth is a fraction of a full turn, as the export's shadow takes it.
  const double a = azimuth_ * 2 * M_PI;
  // An azimuth of 0.25 with an offset of 10 gives about (10, 0).
  return {std::sin(a) * offset_, std::cos(a) * offset_};
}

vl::Rect VL3ShadowUnit::extentBound(const vl::Rect& rect) const {
  // The growth ignores the direction: lengths of 5 and 3 add 13 on every side.
  const double grow = 2 * extentLength(blur()) + extentLength(offset());
  return rect.insetBy(-grow, -grow);
}

vl::Value VL3ShadowUnit::serialize() const {
  vl::Value d = VL3Unit2D::serialize();
  vl::Dictionary& m = d.mutableDictionary();
  m[key_shadowColor] = archivedStoredColor(color_);
  m[key_shadowBlur] = blur_;
  m[key_shadowDistance] = offset_;
  m[key_shadowAngle] = azimuth_;
  return d;
}

bool VL3ShadowUnit::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!VL3Unit2D::deserialize(dictionary, buildVersion)) return false;
  color_ = unarchivedStoredColor(dictionary[key_shadowColor]);
  blur_ = dictionary[key_shadowBlur].doubleValue();
  offset_ = dictionary[key_shadowDistance].doubleValue();
  azimuth_ = dictionary[key_shadowAngle].doubleValue();
  // Folding comes before the checks, so that they see the final numbers.
  foldScaleFactor(buildVersion, {&blur_, &offset_});
  blur_ = effectLength(blur_, "Shadow blur");
  offset_ = signedEffectLength(offset_, "Shadow distance");
  azimuth_ = finiteNumber(azimuth_, "Shadow angle");
  return true;
}
