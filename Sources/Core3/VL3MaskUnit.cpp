/*
 * Turns the picture named by dataRef_ into a mask in two forms. maskImageForRect tiles it over a
 * rectangle, adjusts it and converts it to alpha; textureBitmap stretches a single adjusted copy
 * over a square bitmap, while maskPass carries the scale, phase and angle for drawing it as a
 * pass. The loaded pictures are kept until the reference or the search folder changes, and the
 * setters mark the unit's cache invalid so that the next request works anew.
 */
#include "Core3/VL3MaskUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ArchiveKeys.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/AffineTransform.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/ImageFilter/FilterValues.h"
#include "VLWorkspace.h"
#include "VelloraFilterImageAdditions.h"
#include "VelloraStringAdditions.h"

VL_DEFINE_OBJECT(VL3MaskUnit, VL3Unit2D)

void VL3MaskUnit::registerProperties(vl::ClassInfo& info) {
  info.property(Keys::isMask, &VL3MaskUnit::isMask, &VL3MaskUnit::setIsMask);
  info.property(Keys::isInverse, &VL3MaskUnit::isInverse, &VL3MaskUnit::setIsInverse);
  info.property(Keys::brightness, &VL3MaskUnit::brightness, &VL3MaskUnit::setBrightness);
  info.property(Keys::contrast, &VL3MaskUnit::contrast, &VL3MaskUnit::setContrast);
  info.property(Keys::textureScale, &VL3MaskUnit::textureScale, &VL3MaskUnit::setTextureScale);
  info.property(Keys::textureAngle, &VL3MaskUnit::textureAngle, &VL3MaskUnit::setTextureAngle);
  info.property(Keys::phase, &VL3MaskUnit::phase, &VL3MaskUnit::setPhase);
  // This setter takes the reference as a user's path; stored names come in through
  // setStoredDataRef or deserialize.
  info.property(Keys::dataRef, &VL3MaskUnit::dataRef, &VL3MaskUnit::setDataRef);
}

VL3MaskUnit::VL3MaskUnit() {
  setCache(std::make_shared<vl::Image>());
  resetToDefaults();
}

// Also run by assignDataRef for a new picture. It leaves isMask_ and textureAngle_ as they are,
// and since it goes through the setters, each value invalidates and notifies.
void VL3MaskUnit::resetToDefaults() {
  setIsInverse(false);
  setTextureScale(0.5);
  setPhase({0, 0});
  setBrightness(0);
  setContrast(1);
}

// As in the other setters, the value and the invalidation come before the notice, so an observer
// that redraws at once finds the new state.
void VL3MaskUnit::setIsMask(bool on) {
  isMask_ = on;
  setCacheInvalidate();
  didChangeValueForKey(Keys::isMask);
}

void VL3MaskUnit::setIsInverse(bool on) {
  isInverse_ = on;
  setCacheInvalidate();
  didChangeValueForKey(Keys::isInverse);
}

void VL3MaskUnit::setBrightness(double brightness) {
  // Brightness, contrast and inversion are applied after tiling, so their setters do not call
  // invalidateMaskImage as those of scale, angle and phase do.
  brightness_ = finiteNumber(brightness, "Mask brightness");
  setCacheInvalidate();
  didChangeValueForKey(Keys::brightness);
}

void VL3MaskUnit::setContrast(double contrast) {
  contrast_ = finiteNumber(contrast, "Mask contrast");
  setCacheInvalidate();
  didChangeValueForKey(Keys::contrast);
}

void VL3MaskUnit::setTextureScale(double scale) {
  // The scale is kept divided by storageDivisor(): with a divisor of 2, a scale of 0.5 would go to
  // tileScale as 0.25.
  textureScale_ = tileScale(scale / storageDivisor(), "Mask scale");
  invalidateMaskImage();
  setCacheInvalidate();
  didChangeValueForKey(Keys::textureScale);
}

void VL3MaskUnit::setTextureAngle(double angle) {
  textureAngle_ = finiteNumber(angle, "Mask angle");
  invalidateMaskImage();
  setCacheInvalidate();
  didChangeValueForKey(Keys::textureAngle);
}

void VL3MaskUnit::setPhase(vl::Point phase) {
  phase_ = tilePhase(phase, "Mask phase");
  invalidateMaskImage();
  setCacheInvalidate();
  didChangeValueForKey(Keys::phase);
}

void VL3MaskUnit::setDataRef(const std::string& ref) { assignDataRef(ref, false); }

void VL3MaskUnit::setStoredDataRef(const std::string& ref) { assignDataRef(ref, true); }

void VL3MaskUnit::assignDataRef(const std::string& ref, bool stored) {
  // The same text with another stored flag is no repeat, because it is looked up differently and
  // may lead to another file. Then the pictures are dropped, but the settings stay and no change
  // of dataRef is announced.
  if (ref == dataRef_ && stored == storedRef_) return;
  const bool changed = ref != dataRef_;
  dataRef_ = ref;
  storedRef_ = stored;
  dropLoadedImages();
  // Runs after the new reference is in place and the old pictures are gone, so observers called by
  // these setters cannot get the previous picture.
  if (changed) resetToDefaults();
  setCacheInvalidate();
  if (changed) didChangeValueForKey(Keys::dataRef);
}

void VL3MaskUnit::setSearchFolder(const std::string& folder) {
  if (folder == searchFolder_) return;
  searchFolder_ = folder;
  // The same reference can lead to another file in the new folder.
  dropLoadedImages();
  invalidateMaskImage();
  setCacheInvalidate();
}

// Loads on first use. A failed load leaves texture_ null, so the next call tries again.
vl::ImagePtr VL3MaskUnit::texture() {
  if (!texture_ && !dataRef_.empty()) {
    texture_ = storedRef_ ? VLWorkspace::loadImageByName(dataRef_, searchFolder_)
                          : VLWorkspace::loadImageByUserPath(dataRef_, searchFolder_);
    if (!texture_) VLLog("Mask is not found:%s", dataRef_.c_str());
  }
  return texture_;
}

std::string VL3MaskUnit::maskFilePath() const {
  if (dataRef_.empty()) return {};
  if (!storedRef_ && dataRef_.front() == '/') {
    // A path the user chose: the search folder's namesake, else the file itself.
    const std::string name = std::filesystem::path(dataRef_).filename().string();
    // For "/pics/a.png" the name looked up is "a.png"; a copy found through the search folder wins
    // over the file at the full path.
    if (auto copy = VLWorkspace::fileForStoredName(name, searchFolder_, {})) return *copy;
    std::error_code ec;
    // The error_code form answers false for a path that cannot be examined, where the other form
    // would throw.
    return std::filesystem::is_regular_file(dataRef_, ec) ? dataRef_ : std::string();
  }
  return VLWorkspace::fileForStoredName(dataRef_, searchFolder_,
                                        {VLWorkspace::texturesFolder(), VLWorkspace::getSandboxResourcesPath()})
      .value_or(std::string());
}

// Makes the blend filter on first use, hence the const_cast in a const method. If there is no such
// filter the storage stays empty and null is returned.
std::shared_ptr<vl::Filter> VL3MaskUnit::filter() const {
  if (!filterStorage()) {
    if (vl::FilterPtr blend = vl::Filter::withName("CIBlendWithMask")) {
      blend->setDefaults();
      blend->setName(name());
      const_cast<VL3MaskUnit*>(this)->setFilterStorage(blend);
    }
  }
  return filterStorage();
}

void VL3MaskUnit::dropLoadedImages() {
  texture_.reset();
  ciCacheImage_.reset();
}

using VelloraFilterImageAdditions::applyFilter;

namespace {

// Model drawing has no screen of its own: the backing scale is part of the
// scale the caller passes.
constexpr double kScreenScale = 1.0;

vl::FilterImagePtr imageFromPictureFile(const std::string& path) {
  vl::ImagePtr picture = vl::Image::imageWithContentsOfFile(path);
  return picture ? VelloraFilterImageAdditions::CIImage(*picture) : nullptr;
}

}  // namespace

void VL3MaskUnit::reportOnce(const std::string& message) {
  // Drawing asks again and again; one line per distinct failure is enough.
  if (message == lastReport_) return;
  lastReport_ = message;
  VLLog("%s", message.c_str());
}

vl::FilterImagePtr VL3MaskUnit::maskFileImage() {
  // Only a usable picture is ever cached here, so after a failure the file is looked up and read
  // again.
  if (ciCacheImage_) return ciCacheImage_;
  const std::string path = maskFilePath();
  if (path.empty()) {
    reportOnce("Mask is not found:" + dataRef_);
    return nullptr;
  }
  vl::FilterImagePtr image;
  // PDF and EPS files go straight to vl::Image; other files are first decoded from their bytes,
  // with vl::Image as the second try.
  if (VelloraStringAdditions::hasPDFExtention(path) || VelloraStringAdditions::hasEPSExtention(path)) {
    image = imageFromPictureFile(path);
  } else {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!bytes.empty()) image = vl::FilterImage::imageWithData(bytes);
    if (!image) image = imageFromPictureFile(path);
  }
  const vl::Rect extent = image ? image->extent() : vl::Rect();
  // Written as a negated "greater than" so that a NaN size is refused as well. An infinite picture
  // has no tile size to repeat.
  if (!image || image->isInfinite() || !(extent.width() > 0 && extent.height() > 0)) {
    reportOnce("Mask picture cannot be read:" + path);
    return nullptr;
  }
  ciCacheImage_ = std::move(image);
  return ciCacheImage_;
}

vl::FilterImagePtr VL3MaskUnit::plainMaskImageForRect(const vl::Rect& rect, float scale) {
  // x and y are the margins and W and H the size of the whole target, so the drawing itself is W -
  // 2x by H - 2y: a 120 x 120 target with margins of 10 leaves 100 x 100.
  const double x = rect.minX(), y = rect.minY(), W = rect.width(), H = rect.height();
  if (!(W > 0 && H > 0 && scale > 0) || !std::isfinite(W) || !std::isfinite(H) || !std::isfinite(scale)) return nullptr;
  vl::FilterImagePtr image = maskFileImage();
  if (!image) return nullptr;
  recordDraw(scale, rect);

  if (scaleFactorNeedsSetup()) {
    // Older files kept the tile scale relative to the drawing's diagonal.
    const float w = static_cast<float>(W - 2 * x), h = static_cast<float>(H - 2 * y);
    const double d = std::sqrt(double(w) * w + double(h) * h);
    const vl::Size e = image->extent().size;
    // The old value is multiplied by the drawing's diagonal over the picture's, which are both
    // known only at a draw. A 300 x 400 drawing and a 30 x 40 picture give 500 / 50 = 10, so with
    // a divisor of 1 a stored 0.05 becomes 0.5.
    textureScale_ =
        tileScale(d / std::sqrt(e.width * e.width + e.height * e.height) * (textureScale_ / storageDivisor()), nullptr);
    // Cleared so that the next draw, perhaps of another size, does not convert the scale again.
    setScaleFactorNeedsSetup(false);
  }

  const double s = scale;
  const double k = static_cast<float>(textureScale_ * scaleFactor());
  // Zero and NaN fail the comparison and infinity fails isfinite; a negative scale passes.
  if (!(std::fabs(k * s) > 0) || !std::isfinite(k)) {
    reportOnce("Mask scale " + std::to_string(k) + " leaves no tile to draw");
    return nullptr;
  }
  // The drawing rectangle lies in the target with equal margins: the
  // target's centre is the rectangle's.
  const vl::AffineTransform t = tiling(k, phase_, textureAngle_, {x, y}, {W / 2, H / 2}, s);

  vl::FilterImagePtr tiled =
      applyFilter("CIAffineTile", image, {{"inputTransform", vl::Value(vl::FilterTransform::make(t))}});
  // CIAffineTile covers the plane without end, so the result is cut to the target in pixels: 120 x
  // 120 at scale 2 becomes 240 x 240.
  const vl::Rect crop(0, 0, W * kScreenScale * s, H * kScreenScale * s);
  vl::FilterImagePtr cropped =
      applyFilter("CICrop", tiled, {{"inputRectangle", vl::Value(vl::FilterVector::withRect(crop))}});
  // Leaving before markCacheValid keeps a failed draw from counting as a valid one.
  if (!cropped) return nullptr;
  markCacheValid();
  return cropped;
}

// The steps act in the order they are appended: scale, shift by margin and phase, then turn about
// the centre. The phase is multiplied by the tile scale too, so it moves with the tile's size.
// With tileScale 0.5, 2 pixels per point, phase (10, 0), origin (5, 5) and no angle, the picture's
// corner lands at (10 + 10, 10) = (20, 10).
vl::AffineTransform VL3MaskUnit::tiling(double tileScale, vl::Point phase, double angle, vl::Point origin,
                                        vl::Point centre, double pixelsPerPoint) {
  const double s = pixelsPerPoint, k = tileScale;
  vl::AffineTransform t = vl::AffineTransform::scaling(k * s, k * s);
  t.append(vl::AffineTransform::translation(origin.x * s + phase.x * s * k, origin.y * s + phase.y * s * k));
  // Moving the centre to the origin and back around the rotation keeps the centre in place at any
  // angle.
  t.append(vl::AffineTransform::translation(-centre.x * s, -centre.y * s));
  t.append(vl::AffineTransform::rotationByDegrees(-angle));
  t.append(vl::AffineTransform::translation(centre.x * s, centre.y * s));
  return t;
}

VLEffectPass VL3MaskUnit::maskPass() const {
  VLEffectPass p;
  p.kind = VLEffectPassKind::Mask;
  // A mask that is switched off still gives a pass, marked as not on.
  p.on = isMask_;
  p.inContent = true;
  p.inputs = {{VLEffectKeys::kMaskScale, textureScale()},
              {VLEffectKeys::kMaskPhase, phase_},
              {VLEffectKeys::kMaskAngle, textureAngle_}};
  return p;
}

vl::FilterImagePtr VL3MaskUnit::adjustedMask(vl::FilterImagePtr image) const {
  // The order matters: inverting 0.2 and then adding a brightness of 0.1 gives 0.9, while
  // brightening first would give 0.7.
  if (isInverse_) image = applyFilter("CIColorInvert", image);
  return applyFilter("CIColorControls", image,
                     {{"inputBrightness", vl::Value(static_cast<float>(brightness_))},
                      {"inputContrast", vl::Value(static_cast<float>(contrast_))}});
}

vl::FilterImagePtr VL3MaskUnit::maskImageForRect(const vl::Rect& rect, float scale) {
  vl::FilterImagePtr tiled = plainMaskImageForRect(rect, scale);
  if (!tiled) return nullptr;
  // The adjustments have to come before this filter, which turns the grey values into alpha and
  // leaves plain white as colour.
  return applyFilter("CIMaskToAlpha", adjustedMask(tiled));
}

std::shared_ptr<vl::BitmapImageRep> VL3MaskUnit::textureBitmap() {
  if (!bitmap_) bitmap_ = std::make_shared<vl::BitmapImageRep>(kTextureSize, kTextureSize, true, true);
  // The flag is needed beside the cache state because plainMaskImageForRect also marks the cache
  // valid, without painting this bitmap.
  if (bitmapPainted_ && isCacheValid()) return bitmap_;
  vl::ImagePtr picture = texture();
  vl::FilterImagePtr image = picture ? VelloraFilterImageAdditions::CIImage(*picture) : nullptr;
  if (image && !image->isInfinite() && image->extent().width() > 0 && image->extent().height() > 0) {
    const vl::Rect e = image->extent();
    // The stretch below loses the picture's proportions, so its own size is noted here.
    pictureSize_ = e.size;
    // The extent may not start at (0, 0), so its corner is moved there first. Each axis is then
    // scaled on its own, so that a picture of any shape fills the square.
    vl::AffineTransform stretch = vl::AffineTransform::translation(-e.minX(), -e.minY());
    stretch.append(vl::AffineTransform::scaling(kTextureSize / e.width(), kTextureSize / e.height()));
    // Clamped first, so that the stretched edges do not fade into transparency.
    vl::FilterImagePtr fitted = adjustedMask(image->imageByClampingToExtent()->imageByApplyingTransform(stretch));
    // Copied over the whole bitmap: what the picture leaves transparent is cleared.
    std::vector<uint8_t> rgba =
        fitted ? vl::FilterContext::shared().createRGBA8(fitted, vl::Rect(0, 0, kTextureSize, kTextureSize))
               : std::vector<uint8_t>();
    // The copy's length comes from rgba, so an empty or differently sized result must not reach
    // memcpy; the bitmap then keeps what it had.
    if (rgba.size() == bitmap_->byteCount())
      std::memcpy(bitmap_->bitmapData(), rgba.data(), rgba.size());
    else
      VLLog("Mask texture could not be painted: %s", dataRef_.c_str());
  }
  // Set when painting failed too, so a picture that cannot be read is not tried again until the
  // unit is invalidated. The generation goes up in both cases.
  bitmapPainted_ = true;
  ++bitmapGeneration_;
  markCacheValid();
  return bitmap_;
}

vl::Value VL3MaskUnit::serialize() const {
  vl::Value d = VL3Unit2D::serialize();
  vl::Dictionary& m = d.mutableDictionary();
  m[key_styleIsMask] = isMask_;
  m[key_styleMaskDataRef] = dataRef_;
  // Written as kept, already divided by storageDivisor(); deserialize reads it back in that form.
  m[key_styleMaskScale] = static_cast<float>(textureScale_);
  m[key_styleMaskAngle] = static_cast<float>(textureAngle_);
  m[key_styleMaskOffset] = vl::stringFromPoint(phase_);
  m[key_styleMaskBrightness] = static_cast<float>(brightness_);
  m[key_styleMaskContrast] = static_cast<float>(contrast_);
  m[key_styleMaskIsInverse] = isInverse_;
  return d;
}

bool VL3MaskUnit::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!VL3Unit2D::deserialize(dictionary, buildVersion)) return false;
  const vl::Value& d = dictionary;
  // The fields are set directly and not through the setters, so no notices go out from them and a
  // new reference does not reset the settings being read.
  isMask_ = d[key_styleIsMask].boolValue();
  const vl::Value& ref = d[key_styleMaskDataRef];
  const std::string stored = ref.isString() ? ref.stringValue() : std::string();
  // The same stored name keeps the loaded pictures. If the present reference was a user's path,
  // they are dropped even for equal text, as it is now looked up as a stored name.
  if (stored != dataRef_ || !storedRef_) dropLoadedImages();
  dataRef_ = stored;
  storedRef_ = true;
  textureScale_ = d[key_styleMaskScale].floatValue();
  textureAngle_ = finiteNumber(d[key_styleMaskAngle].floatValue(), "Mask angle");
  const vl::Value& offset = d[key_styleMaskOffset];
  phase_ = offset.isString() ? tilePhase(vl::pointFromString(offset.stringValue()), "Mask phase") : vl::Point();
  brightness_ = finiteNumber(d[key_styleMaskBrightness].floatValue(), "Mask brightness");
  contrast_ = finiteNumber(d[key_styleMaskContrast].floatValue(), "Mask contrast");
  isInverse_ = d[key_styleMaskIsInverse].boolValue();
  invalidateMaskImage();
  // Older builds kept a scale relative to the drawing, which is unknown here, so the conversion
  // waits for plainMaskImageForRect; for newer ones the scale factor is folded in at once.
  if (buildVersion < kScaleFactorFoldBuild)
    setScaleFactorNeedsSetup(true);
  else
    foldScaleFactor(buildVersion, {&textureScale_});
  // Checked last, because the fold above may have changed the value that was read unchecked.
  textureScale_ = tileScale(textureScale_, "Mask scale");
  return true;
}
