/*
 * Keeps a 2D effect unit's redraw flag and scale factor, and brings the numbers that units read or
 * set into fixed ranges. A change of the flag or the factor is published through
 * didChangeValueForKey, while setCacheInvalidateNoKVO and assignDataProvider stay silent. Reading
 * a dictionary sets the factor; foldScaleFactor can then multiply the lengths a unit has read by
 * it and set it back to 1.
 */
#include "Core3/VL3Unit2D.h"

#include <algorithm>
#include <cmath>

#include "ArchiveKeys.h"
#include "Platform/Foundation/Log.h"
#include "Platform/ImageFilter/Filter.h"
#include "VLNumberRange.h"
#include "VelloraColorAdditions.h"

VL_DEFINE_OBJECT(VL3Unit2D, VL3Unit)

void VL3Unit2D::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::cacheValid, &VL3Unit2D::isCacheValid, &VL3Unit2D::setCacheValid);
  info.property(Keys::scaleFactor, &VL3Unit2D::scaleFactor, &VL3Unit2D::setScaleFactor);
}

void VL3Unit2D::setCacheValid(bool valid) {
  // The field is set before observers are told, so one that asks isCacheValid() gets the new
  // value.
  cacheValid_ = valid;
  didChangeValueForKey(Keys::cacheValid);
}

void VL3Unit2D::setCacheInvalidate() { setCacheValid(false); }

void VL3Unit2D::setCacheInvalidateNoKVO() { cacheValid_ = false; }

void VL3Unit2D::setScaleFactor(double factor) {
  effectScaleFactor_ = effectScaleFactor(factor);
  didChangeValueForKey(Keys::scaleFactor);
}

void VL3Unit2D::assignDataProvider(std::shared_ptr<VL3DataProvider2D> provider) {
  dataProvider_ = std::move(provider);
  // Silent, so taking a provider does not by itself make the owner redraw.
  setCacheInvalidateNoKVO();
}

double VL3Unit2D::storageDivisor() const {
  return std::isfinite(effectScaleFactor_) && effectScaleFactor_ != 0 ? effectScaleFactor_ : 1.0;
}

void VL3Unit2D::foldScaleFactor(double buildVersion, std::initializer_list<double*> storedLengths) {
  // The test is negated so that a NaN factor also returns here. A stored length of 5 with a factor
  // of 2 becomes 10 and the factor 1, so the length as drawn stays 10.
  if (buildVersion < kScaleFactorFoldBuild || !(effectScaleFactor_ > 0)) return;
  for (double* length : storedLengths) *length = signedEffectLength(*length * effectScaleFactor_, nullptr);
  effectScaleFactor_ = 1.0;
}

vl::Value VL3Unit2D::serialize() const {
  vl::Value d = VL3Unit::serialize();
  if (!std::isnan(effectScaleFactor_)) d.mutableDictionary()[key_styleEffectScaleFactor] = effectScaleFactor_;
  return d;
}

bool VL3Unit2D::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!VL3Unit::deserialize(dictionary, buildVersion)) return false;
  const vl::Value& factor = dictionary[key_styleEffectScaleFactor];
  // A stored factor that is not a number reads as 1, as a missing one does,
  // so the layer's copy (which reads it missing) stores the same.
  if (factor.isNumber() && std::isnan(factor.doubleValue())) VLLog("Effect scale factor nan is not a number; 1 is used");
  effectScaleFactor_ = factor.isNumber() && !std::isnan(factor.doubleValue()) ? effectScaleFactor(factor.doubleValue()) : 1.0;
  return true;
}

double VL3Unit2D::effectLength(double v, const char* what) {
  return VLNumberRange::clamped(v, 0, kMaxEffectLength, 0, what);
}

double VL3Unit2D::signedEffectLength(double v, const char* what) {
  return VLNumberRange::clamped(v, -kMaxEffectLength, kMaxEffectLength, 0, what);
}

double VL3Unit2D::effectScaleFactor(double v) {
  // NaN stays: it is left out of the dictionary and divides as 1.
  if (std::isnan(v)) return v;
  return VLNumberRange::clamped(v, -kMaxEffectScaleFactor, kMaxEffectScaleFactor, 1.0, "Effect scale factor");
}

double VL3Unit2D::finiteNumber(double v, const char* what) { return VLNumberRange::finite(v, 0, what); }

double VL3Unit2D::tileScale(double v, const char* what) {
  return VLNumberRange::clamped(v, 0, kMaxTileScale, 0, what);
}

vl::Point VL3Unit2D::tilePhase(vl::Point p, const char* what) {
  return {VLNumberRange::clamped(p.x, -kMaxPhase, kMaxPhase, 0, what),
          VLNumberRange::clamped(p.y, -kMaxPhase, kMaxPhase, 0, what)};
}

// A boxed colour is taken as it is; every other value, a missing one included, goes to the archive
// reader.
vl::Color VL3Unit2D::unarchivedStoredColor(const vl::Value& stored) {
  // Stroke descriptions hold colour objects while in memory.
  if (auto box = stored.objectAs<vl::ColorObject>()) return box->color();
  return VelloraColorAdditions::colorWithArchive(stored);
}

vl::Value VL3Unit2D::archivedStoredColor(const vl::Color& color) {
  return VelloraColorAdditions::archiveValueWithColor(color);
}

double VL3Unit2D::extentLength(double v) {
  // An infinite value gives 0 here, not the limit: 20000 becomes 10000, infinity becomes 0.
  return std::isfinite(v) ? std::clamp(v, -kMaxEffectLength, kMaxEffectLength) : 0.0;
}

vl::Size VL3Unit2D::blurredExtentSize(double width, double height, double radius) {
  if (!std::isfinite(width) || !std::isfinite(height)) return {};
  // Only the extent of the result is read, not its pixels. The crop gives the blur an input of
  // width by height, and what the output extent has beyond that is the room the blur takes.
  vl::FilterImagePtr white = vl::FilterImage::imageWithColor(1, 1, 1, 1);
  vl::FilterImagePtr cropped = white ? white->imageByCroppingToRect(vl::Rect(0, 0, width, height)) : nullptr;
  vl::FilterPtr blur = vl::Filter::withName("CIGaussianBlur");
  if (!cropped || !blur) return {};
  blur->setInputImage(cropped);
  blur->setInput("inputRadius", radius);
  vl::FilterImagePtr out = blur->outputImage();
  if (!out) return {};
  return out->extent().size;
}
