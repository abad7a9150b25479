#include "Core3/VL3TextureUnit.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Core3/ArchiveKeys.h"
#include "Platform/Foundation/Log.h"
#include "VLWorkspace.h"
#include "VelloraImageAdditions.h"

VL_DEFINE_OBJECT(VL3TextureUnit, VL3Unit2D)

namespace {

// Old files (before build 602) kept absolute texture paths.
constexpr double kRelativeTextureBuild = 602;

std::string lastPathComponent(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

void VL3TextureUnit::registerProperties(vl::ClassInfo& info) {
  info.add(
      "dataRef",
      [](const vl::Object& o) {
        const auto& ref = static_cast<const VL3TextureUnit&>(o).dataRef();
        return ref ? vl::Value(*ref) : vl::Value();
      },
      [](vl::Object& o, const vl::Value& v) {
        static_cast<VL3TextureUnit&>(o).setDataRef(v.isString() ? std::optional<std::string>(v.stringValue())
                                                                : std::nullopt);
      });
  info.property("type", &VL3TextureUnit::type, &VL3TextureUnit::setType);
  info.property("textureScale", &VL3TextureUnit::textureScale, &VL3TextureUnit::setTextureScale);
  info.property("phase", &VL3TextureUnit::phase, &VL3TextureUnit::setPhase);
  info.property("textureAngle", &VL3TextureUnit::textureAngle, &VL3TextureUnit::setTextureAngle);
  info.property("postEffectPath", &VL3TextureUnit::postEffectPath, &VL3TextureUnit::setPostEffectPath);
  info.property("applyPostEffect", &VL3TextureUnit::applyPostEffect, &VL3TextureUnit::setApplyPostEffect);
}

VL3TextureUnit::VL3TextureUnit() { setCache(std::make_shared<vl::Image>()); }

void VL3TextureUnit::setDataRef(const std::optional<std::string>& ref) {
  if (ref == dataRef_) return;
  dataRef_ = ref;
  texture_.reset();
  keyColor_.reset();
  setCacheInvalidate();
  didChangeValueForKey("dataRef");
}

void VL3TextureUnit::setSearchFolder(const std::string& folder) {
  if (folder == searchFolder_) return;
  searchFolder_ = folder;
  texture_.reset();
  setCacheInvalidate();
}

vl::ImagePtr VL3TextureUnit::texture() {
  if (!texture_ && dataRef_) texture_ = VLWorkspace::loadImageByName(dataRef_, searchFolder_);
  return texture_;
}

std::optional<vl::Color> VL3TextureUnit::keyColor() {
  if (keyColor_) return keyColor_;
  if (vl::ImagePtr image = texture()) return VelloraImageAdditions::appropriateColor(*image);
  return std::nullopt;
}

void VL3TextureUnit::setKeyColor(const std::optional<vl::Color>& color) {
  keyColor_ = color;
  setCacheInvalidate();
}

void VL3TextureUnit::setType(int32_t type) {
  type_ = type;
  setCacheInvalidate();
  didChangeValueForKey("type");
}

void VL3TextureUnit::setTextureScale(double scale) {
  textureScale_ = scale;
  setCacheInvalidate();
  didChangeValueForKey("textureScale");
}

void VL3TextureUnit::setPhase(vl::Point phase) {
  phase_ = phase;
  setCacheInvalidate();
  didChangeValueForKey("phase");
}

void VL3TextureUnit::setTextureAngle(double angle) {
  textureAngle_ = angle;
  setCacheInvalidate();
  didChangeValueForKey("textureAngle");
}

void VL3TextureUnit::setPostEffectPath(const vl::Value& pathOrData) {
  postEffectPath_ = pathOrData;
  setCacheInvalidate();
  didChangeValueForKey("postEffectPath");
}

void VL3TextureUnit::setApplyPostEffect(bool on) {
  if (on == applyPostEffect_) return;
  applyPostEffect_ = on;
  setCacheInvalidate();
  didChangeValueForKey("applyPostEffect");
}

void VL3TextureUnit::draw(const vl::Rect&, float, const vl::Rect&) {
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) VLLog("Texture fills are not drawn yet");
}

vl::Value VL3TextureUnit::serialize() const {
  vl::Value d = VL3Unit2D::serialize();
  vl::Dictionary& m = d.mutableDictionary();
  if (dataRef_) {
    m[key_styleTextureDataRef] = std::filesystem::path(*dataRef_).is_absolute() ? lastPathComponent(*dataRef_)
                                                                                 : *dataRef_;
    // The getter may load the texture for its dominant colour.
    if (std::optional<vl::Color> key = const_cast<VL3TextureUnit*>(this)->keyColor())
      m[key_styleTextureKeyColor] = archivedStoredColor(*key);
  }
  m[key_styleTextureType] = static_cast<long long>(static_cast<uint32_t>(type_));
  m[key_styleTextureScale] = textureScale_;
  m[key_styleTextureAngle] = textureAngle_;
  m[key_styleTexturePhase] = vl::stringFromPoint(phase_);
  if (postEffectPath_.isString()) {
    std::ifstream in(postEffectPath_.stringValue(), std::ios::binary);
    if (in) {
      m[key_styleTexturePostEffect] = vl::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      VLLog("Post-effect composition cannot be read: %s", postEffectPath_.stringValue().c_str());
    }
  } else if (postEffectPath_.isData()) {
    m[key_styleTexturePostEffect] = postEffectPath_;
  }
  m[key_styleTextureApplyPhotoEffect] = applyPostEffect_;
  return d;
}

bool VL3TextureUnit::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!VL3Unit2D::deserialize(dictionary, buildVersion)) return false;
  const vl::Value& d = dictionary;
  if (const vl::Value& ref = d[key_styleTextureDataRef]; ref.isString()) {
    std::string path = ref.stringValue();
    if (buildVersion < kRelativeTextureBuild && !path.empty() && path[0] == '/') {
      const std::filesystem::path p(path);
      if (std::distance(p.begin(), p.end()) >= 3) path = lastPathComponent(path);
    }
    dataRef_ = path;
  }
  type_ = d[key_styleTextureType].intValue();
  if (type_ == 0 || type_ == 2) type_ = kFit;
  if (!d.contains(key_styleTextureScale) || (buildVersion <= kScaleFactorFoldBuild && type_ == kFit))
    textureScale_ = 0.5;
  else
    textureScale_ = d[key_styleTextureScale].doubleValue();
  if (buildVersion < kScaleFactorFoldBuild && type_ == kTile) {
    setScaleFactorNeedsSetup(true);
  } else if (scaleFactor() > 0 && type_ == kTile) {
    textureScale_ *= scaleFactor();
    storeScaleFactor(1.0);
  }
  textureAngle_ = d[key_styleTextureAngle].doubleValue();
  if (textureAngle_ == 0) textureAngle_ = 0;  // no negative zero
  const vl::Value& phase = d[key_styleTexturePhase];
  phase_ = phase.isString() ? vl::pointFromString(phase.stringValue()) : vl::Point();
  if (d.contains(key_styleTextureKeyColor)) keyColor_ = unarchivedStoredColor(d[key_styleTextureKeyColor]);
  if (d.contains(key_styleTexturePostEffect)) postEffectPath_ = d[key_styleTexturePostEffect];
  if (d.contains(key_styleTextureApplyPhotoEffect)) applyPostEffect_ = d[key_styleTextureApplyPhotoEffect].boolValue();
  return true;
}
