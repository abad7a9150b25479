#include "Core3/VL3ShaderUnit.h"

#include <atomic>
#include <cmath>
#include <filesystem>

#include "Core3/ArchiveKeys.h"
#include "Core3/VL3MaskUnit.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

VL_DEFINE_OBJECT(VL3ShaderUnit, VL3Unit2D)

namespace {

constexpr const char* kCustomCategory = "Custom";

// Removes root and the separator behind it from the front of path.
bool removeRoot(std::string& path, const std::string& root) {
  if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
  if (root.back() == '/') {
    path.erase(0, root.size());
    return true;
  }
  if (path[root.size()] != '/') return false;
  path.erase(0, root.size() + 1);
  return true;
}

}  // namespace

void VL3ShaderUnit::registerProperties(vl::ClassInfo& info) {
  info.property("radiusHFFM", &VL3ShaderUnit::radiusHFFM, &VL3ShaderUnit::setRadiusHFFM);
  info.property("minRadiusHFFM", &VL3ShaderUnit::minRadiusHFFM, &VL3ShaderUnit::setMinRadiusHFFM);
  info.property("rotate", &VL3ShaderUnit::rotate, &VL3ShaderUnit::setRotate);
  info.property("angleHue", &VL3ShaderUnit::angleHue, &VL3ShaderUnit::setAngleHue);
  info.property("shaderShape", &VL3ShaderUnit::shaderShape, &VL3ShaderUnit::setShaderShape);
  info.add(
      "pathToShaderFile",
      [](const vl::Object& o) {
        const auto& path = static_cast<const VL3ShaderUnit&>(o).pathToShaderFile();
        return path ? vl::Value(*path) : vl::Value();
      },
      [](vl::Object& o, const vl::Value& v) {
        static_cast<VL3ShaderUnit&>(o).setPathToShaderFile(v.isString() ? std::optional<std::string>(v.stringValue())
                                                                        : std::nullopt);
      });
}

VL3ShaderUnit::VL3ShaderUnit() = default;

void VL3ShaderUnit::setPathToShaderFile(const std::optional<std::string>& path) {
  pathToShaderFile_ = path;
  setCacheInvalidate();
  didChangeValueForKey("pathToShaderFile");
}

void VL3ShaderUnit::setRadiusHFFM(double radius) {
  radiusHFFM_ = radius;
  setCacheInvalidate();
  didChangeValueForKey("radiusHFFM");
}

void VL3ShaderUnit::setMinRadiusHFFM(double radius) {
  minRadiusHFFM_ = radius;
  didChangeValueForKey("minRadiusHFFM");
}

void VL3ShaderUnit::setRotate(double degrees) {
  rotate_ = std::fmod(degrees, 360.0);
  setCacheInvalidate();
  didChangeValueForKey("rotate");
}

void VL3ShaderUnit::setAngleHue(double radians) {
  angleHue_ = radians;
  setCacheInvalidate();
  didChangeValueForKey("angleHue");
}

void VL3ShaderUnit::setShaderShape(int32_t shape) {
  shaderShape_ = shape;
  minRadiusHFFM_ = 1.0;
  setCacheInvalidate();
  didChangeValueForKey("shaderShape");
}

void VL3ShaderUnit::assignMaskUnit(std::shared_ptr<VL3MaskUnit> mask) {
  if (mask == maskUnit_) return;
  maskUnit_ = std::move(mask);
  setCacheInvalidateNoKVO();
}

bool VL3ShaderUnit::clipRectUsed(const vl::Rect& rect) const {
  if (!clipRectUsedTmp_) return false;
  const vl::Rect& c = cacheClipRectTmp_;
  return std::abs(rect.minX() - c.minX()) > 10 || std::abs(rect.maxX() - c.maxX()) > 10 ||
         std::abs(rect.minY() - c.minY()) > 10 || std::abs(rect.maxY() - c.maxY()) > 10;
}

void VL3ShaderUnit::draw(const vl::Rect&, float, const vl::Rect&) {
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) VLLog("Shading fills are not drawn yet");
}

vl::Dictionary VL3ShaderUnit::saveData() const {
  vl::Dictionary d;
  if (!pathToShaderFile_ || pathToShaderFile_->empty()) return d;
  std::string path = *pathToShaderFile_;
  removeRoot(path, VLWorkspace::getSandboxDataPath());
  removeRoot(path, VLWorkspace::contentPath());
  const std::filesystem::path p(path);
  d[key_styleShaderCategory] = p.parent_path().string();
  d[key_styleShaderTitle] = p.filename().string();
  d[key_styleShaderRadiusHFFM] = radiusHFFM_;
  d[key_styleShaderRotate] = rotate_;
  d[key_styleShaderAngleHue] = angleHue_;
  d[key_styleShaderShape] = static_cast<long long>(shaderShape_);
  return d;
}

vl::Value VL3ShaderUnit::serialize() const {
  vl::Value d = VL3Unit2D::serialize();
  for (auto& [key, value] : saveData()) d.mutableDictionary()[key] = value;
  return d;
}

bool VL3ShaderUnit::deserialize(const vl::Value& dictionary, double buildVersion) {
  if (!VL3Unit2D::deserialize(dictionary, buildVersion)) return false;
  const vl::Value& d = dictionary;
  const vl::Value& categoryValue = d[key_styleShaderCategory];
  const vl::Value& titleValue = d[key_styleShaderTitle];
  const bool custom = categoryValue.isString() && categoryValue.stringValue() == kCustomCategory;
  if (categoryValue.isString() && titleValue.isString()) {
    const std::string folder = custom ? VLPreferencesController::folderCustomShaders() : categoryValue.stringValue();
    std::string title = titleValue.stringValue();
    if (std::filesystem::path(title).extension().empty()) title += ".xml";
    std::filesystem::path path = std::filesystem::path(folder) / title;
    if (!custom) {
      auto first = path.begin();
      if (first != path.end() && *first == "Content" && std::distance(path.begin(), path.end()) >= 2) {
        std::filesystem::path rest;
        for (auto it = std::next(first); it != path.end(); ++it) rest /= *it;
        path = rest;
      }
    }
    std::string pathString = path.string();
    const std::string fileName = path.filename().string();
    // Very old documents carry the preset itself; it becomes a user preset.
    if (buildVersion < documentVersion_3_0 && d[key_styleShaderFile].isDictionary() && !fileName.empty() &&
        fileName != "." && fileName != "..") {
      const std::string target = (std::filesystem::path(VLPreferencesController::folderCustomShaders()) / fileName).string();
      std::error_code ec;
      std::filesystem::create_directories(VLPreferencesController::folderCustomShaders(), ec);
      std::string error;
      if (vl::PropertyList::writeFile(d[key_styleShaderFile], target, vl::PropertyList::Format::XML, &error)) {
        pathString = target;
        removeRoot(pathString, VLWorkspace::getSandboxDataPath());
      } else {
        VLLog("Embedded shader preset cannot be written to %s: %s", target.c_str(), error.c_str());
      }
    }
    pathToShaderFile_ = pathString;
  }
  if (d.contains(key_styleShaderRotate)) {
    rotate_ = d[key_styleShaderRotate].floatValue();
    if (buildVersion < documentVersion_3_0) rotate_ *= 360;
  }
  if (d.contains(key_styleShaderAngleHue)) angleHue_ = d[key_styleShaderAngleHue].floatValue();
  if (d.contains(key_styleShaderRadiusHFFM)) radiusHFFM_ = d[key_styleShaderRadiusHFFM].floatValue();
  if (d.contains(key_styleShaderShape)) {
    shaderShape_ = d[key_styleShaderShape].intValue();
    if (buildVersion < documentVersion_3_0) shaderShape_ = shaderShape_ == 0 ? 1 : shaderShape_ == 4 ? 2 : 0;
  }
  return true;
}
