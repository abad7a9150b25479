#include "Core3/VL3MaskUnit.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "Core3/ArchiveKeys.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/Image.h"
#include "Platform/ImageFilter/Filter.h"
#include "VLWorkspace.h"

VL_DEFINE_OBJECT(VL3MaskUnit, VL3Unit2D)

void VL3MaskUnit::registerProperties(vl::ClassInfo& info) {
  info.property("isMask", &VL3MaskUnit::isMask, &VL3MaskUnit::setIsMask);
  info.property("isInverse", &VL3MaskUnit::isInverse, &VL3MaskUnit::setIsInverse);
  info.property("brightness", &VL3MaskUnit::brightness, &VL3MaskUnit::setBrightness);
  info.property("contrast", &VL3MaskUnit::contrast, &VL3MaskUnit::setContrast);
  info.property("textureScale", &VL3MaskUnit::textureScale, &VL3MaskUnit::setTextureScale);
  info.property("textureAngle", &VL3MaskUnit::textureAngle, &VL3MaskUnit::setTextureAngle);
  info.property("phase", &VL3MaskUnit::phase, &VL3MaskUnit::setPhase);
  info.property("dataRef", &VL3MaskUnit::dataRef, &VL3MaskUnit::setDataRef);
}

VL3MaskUnit::VL3MaskUnit() {
  setCache(std::make_shared<vl::Image>());
  resetToDefaults();
}

void VL3MaskUnit::resetToDefaults() {
  setIsInverse(false);
  setTextureScale(0.5);
  setPhase({0, 0});
  setBrightness(0);
  setContrast(1);
}

void VL3MaskUnit::setIsMask(bool on) {
  isMask_ = on;
  setCacheInvalidate();
  didChangeValueForKey("isMask");
}

void VL3MaskUnit::setIsInverse(bool on) {
  isInverse_ = on;
  setCacheInvalidate();
  didChangeValueForKey("isInverse");
}

void VL3MaskUnit::setBrightness(double brightness) {
  brightness_ = brightness;
  setCacheInvalidate();
  didChangeValueForKey("brightness");
}

void VL3MaskUnit::setContrast(double contrast) {
  contrast_ = contrast;
  setCacheInvalidate();
  didChangeValueForKey("contrast");
}

void VL3MaskUnit::setTextureScale(double scale) {
  textureScale_ = scale / storageDivisor();
  invalidateMaskImage();
  setCacheInvalidate();
  didChangeValueForKey("textureScale");
}

void VL3MaskUnit::setTextureAngle(double angle) {
  textureAngle_ = angle;
  invalidateMaskImage();
  setCacheInvalidate();
  didChangeValueForKey("textureAngle");
}

void VL3MaskUnit::setPhase(vl::Point phase) {
  phase_ = phase;
  invalidateMaskImage();
  setCacheInvalidate();
  didChangeValueForKey("phase");
}

void VL3MaskUnit::setDataRef(const std::string& ref) {
  if (ref == dataRef_) return;
  dataRef_ = ref;
  texture_.reset();
  resetToDefaults();
  setCacheInvalidate();
  didChangeValueForKey("dataRef");
}

void VL3MaskUnit::setSearchFolder(const std::string& folder) {
  if (folder == searchFolder_) return;
  searchFolder_ = folder;
  texture_.reset();
  invalidateMaskImage();
  setCacheInvalidate();
}

vl::ImagePtr VL3MaskUnit::texture() {
  if (!texture_ && !dataRef_.empty()) {
    texture_ = VLWorkspace::loadImageByName(dataRef_, searchFolder_);
    if (!texture_) VLLog("Mask is not found:%s", dataRef_.c_str());
  }
  return texture_;
}

std::string VL3MaskUnit::maskFilePath() const {
  if (dataRef_.empty()) return {};
  namespace fs = std::filesystem;
  auto isFile = [](const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
  };
  const fs::path ref(dataRef_);
  // A reference from a document names a file inside the folders, never above them.
  const bool confined = ref.is_relative() && std::none_of(ref.begin(), ref.end(), [](const fs::path& part) {
    return part == "..";
  });
  if (!searchFolder_.empty()) {
    if (confined && isFile(fs::path(searchFolder_) / ref)) return (fs::path(searchFolder_) / ref).string();
    if (isFile(fs::path(searchFolder_) / ref.filename())) return (fs::path(searchFolder_) / ref.filename()).string();
  }
  if (ref.is_absolute()) return isFile(ref) ? dataRef_ : std::string();
  if (!confined) return {};
  for (const std::string& folder : {VLWorkspace::texturesFolder(), VLWorkspace::getSandboxResourcesPath()})
    if (isFile(fs::path(folder) / ref)) return (fs::path(folder) / ref).string();
  return {};
}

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

vl::FilterImagePtr VL3MaskUnit::maskImageForRect(const vl::Rect&, float) {
  static std::atomic<bool> logged{false};
  if (isMask_ && !logged.exchange(true)) VLLog("Mask images are not drawn yet; the fill stays unmasked");
  return nullptr;
}

vl::Value VL3MaskUnit::serialize() const {
  vl::Value d = VL3Unit2D::serialize();
  vl::Dictionary& m = d.mutableDictionary();
  m[key_styleIsMask] = isMask_;
  m[key_styleMaskDataRef] = dataRef_;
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
  isMask_ = d[key_styleIsMask].boolValue();
  const vl::Value& ref = d[key_styleMaskDataRef];
  const std::string stored = ref.isString() ? ref.stringValue() : std::string();
  if (stored != dataRef_) texture_.reset();
  dataRef_ = stored;
  textureScale_ = d[key_styleMaskScale].floatValue();
  textureAngle_ = d[key_styleMaskAngle].floatValue();
  const vl::Value& offset = d[key_styleMaskOffset];
  phase_ = offset.isString() ? vl::pointFromString(offset.stringValue()) : vl::Point();
  brightness_ = d[key_styleMaskBrightness].floatValue();
  contrast_ = d[key_styleMaskContrast].floatValue();
  isInverse_ = d[key_styleMaskIsInverse].boolValue();
  invalidateMaskImage();
  if (buildVersion < kScaleFactorFoldBuild)
    setScaleFactorNeedsSetup(true);
  else
    foldScaleFactor(buildVersion, {&textureScale_});
  return true;
}
