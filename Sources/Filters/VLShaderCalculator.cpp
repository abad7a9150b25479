/*
 * Turns a shader-ball preset on disk into an engine image, and makes the discs, masks, miniatures
 * and portable preset copies around it. readFile fills either the lighting fields or nsImage_;
 * cimage then answers the picture or chains the light passes, each taking the output of the one
 * before. getImageForXmlFile joins the two steps, and getImage sets the profile before them
 * because the passes depend on it. A null image travels down the chain, so a failed step ends as
 * no ball. The discs and height maps sit in one process-wide store behind a non-recursive mutex;
 * the other state belongs to a single calculator and has no lock.
 */
#include "Filters/VLShaderCalculator.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "Base64/NSDataBase64.h"
#include "Filters/CustomShaderFilter.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "VLNumberRange.h"
#include "VLShaderBallFile.h"
#include "VLWorkspace.h"
#include "VelloraColorAdditions.h"
#include "VelloraFilterImageAdditions.h"
#include "VelloraImageAdditions.h"
#include "VelloraStringAdditions.h"

VL_DEFINE_OBJECT(VLShaderCalculator, vl::Object)

void VLShaderCalculator::registerProperties(vl::ClassInfo&) {}

namespace {

constexpr int kBallSideUnit = 256;
constexpr int kHeightRadiusUnit = 126;
constexpr double kMaxImageSide = 1024;

// The discs and height maps shared by every calculator. The Touch Bar
// thumbnails render on a background queue, so they are guarded.
struct SharedBalls {
  std::mutex mutex;
  vl::FilterImagePtr whiteCircle;
  vl::FilterImagePtr circle;
  // Keyed by the profile number, so every calculator with the same numShape_ gets the same map.
  std::map<int32_t, vl::FilterImagePtr> heightMaps;
  // The static disc functions have no calculator to ask for the size factor, so the store keeps
  // its own copy, which setKoeffBallSize updates together with the member.
  int32_t koeffBallSize = 4;
};

// A function-local static is built on first use, and the language makes that first use safe from
// several threads at once.
SharedBalls& shared() {
  static SharedBalls balls;
  return balls;
}

vl::FilterPtr filterNamed(const char* name) {
  vl::FilterPtr filter = vl::Filter::withName(name);
  if (!filter) VLLog("Shading balls: the image filter %s is not available", name);
  return filter;
}

// Side of the disc in pixels is factor times 256: the default factor 4 gives 1024. A null result
// is not remembered by the caller, so a filter registered later is still picked up.
vl::FilterImagePtr makeWhiteCircle(int32_t koeff) {
  vl::FilterPtr circle = filterNamed("VLCircleCreatorFilter");
  if (!circle) return nullptr;
  circle->setDefaults();
  circle->setInput("size", vl::Value(double(koeff) * kBallSideUnit));
  circle->setInput("color", vl::Value(vl::FilterColor::make(1, 1, 1, 1)));
  return circle->outputImage();
}

// The radius grows with the disc, so the profile keeps its proportions: factor 4 gives 504 for a
// disc of 1024, factor 2 gives 252 for 512. Without a disc there is no field either.
vl::FilterImagePtr makeCircleHeightField(const vl::FilterImagePtr& disc, int32_t koeff) {
  if (!disc) return nullptr;
  vl::FilterPtr field = filterNamed("CIHeightFieldFromMask");
  if (!field) return nullptr;
  field->setDefaults();
  field->setInput("inputRadius", vl::Value(double(koeff) * kHeightRadiusUnit));
  field->setInputImage(disc);
  return field->outputImage();
}

// A missing or non-numeric preset value counts as 0, so an incomplete preset still renders.
double numberOr0(const vl::Value& v) { return v.isNumber() ? v.doubleValue() : 0.0; }

// Lighting values of a preset: directions finite, shine 0 to 20, spot and
// border 0 to 1 (the editor's ranges).
double presetAngle(const vl::Value& v) { return VLNumberRange::finite(numberOr0(v), 0, "Shader preset angle"); }
double presetShine(const vl::Value& v) {
  return VLNumberRange::clamped(numberOr0(v), 0, 20, 0, "Shader preset shine");
}
double presetUnit(const vl::Value& v) { return VLNumberRange::clamped(numberOr0(v), 0, 1, 0, "Shader preset value"); }

// The result is greater than 0 in every case, also without a GUI application or a screen, because
// imagePresetImage divides by it.
double mainScreenBackingScaleFactor() {
  if (!qGuiApp) return 1.0;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double ratio = screen ? screen->devicePixelRatio() : 1.0;
  return ratio > 0 ? ratio : 1.0;
}

std::optional<vl::Dictionary> readPresetDictionary(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return VLWorkspace::readCustomShaderDictionaryFromFile(path);
}

}  // namespace

// A filter that is not registered leaves its pointer null here and is no error yet; cimage checks
// both pointers before it renders. circleFilter_ draws this calculator's coloured disc and is
// separate from the shared white one, as its colour changes with each preset.
VLShaderCalculator::VLShaderCalculator() {
  esperFilter_ = vl::Filter::withName("CustomShaderFilter");
  if (esperFilter_) esperFilter_->setDefaults();
  circleFilter_ = vl::Filter::withName("VLCircleCreatorFilter");
  if (circleFilter_) {
    circleFilter_->setDefaults();
    circleFilter_->setInput("size", vl::Value(double(koeffBallSize_) * kBallSideUnit));
    circleFilter_->setInput("color", vl::Value(vl::FilterColor::make(1, 1, 1, 1)));
  }
  circleImage();  // fills the shared discs on first use
}

// --- reading ----------------------------------------------------------------

bool VLShaderCalculator::readFile(const std::string& path) {
  // An absolute path is read as it is; a relative one (as documents store
  // it) only inside the program's preset and picture folders.
  const bool absolute = !path.empty() && path.front() == '/';
  const bool plain = absolute || vl::ConfinedPath::isPlainRelativePath(path);
  if (!plain) VLLog("shader preset \"%s\" refused: not a plain relative name", path.c_str());
  // Lists the files to try, in folder order. An absolute path gives just itself and a refused one
  // gives nothing. A relative path gives one entry for each folder that has it, so a file that
  // exists but does not decode lets the next folder's copy be tried.
  auto confined = [&](const std::vector<std::string>& folders) {
    std::vector<std::string> candidates;
    if (absolute) candidates.push_back(path);
    if (absolute || !plain) return candidates;
    for (const std::string& folder : folders)
      if (std::optional<std::string> found = vl::ConfinedPath::findFile({folder}, path, "shader preset"))
        candidates.push_back(*found);
    return candidates;
  };
  if (VelloraStringAdditions::hasImageExtention(path)) {
    for (const std::string& candidate : confined({VLWorkspace::getSandboxResourcesPath(), VLWorkspace::contentPath()})) {
      if (candidate.empty() || !VelloraStringAdditions::existFile(candidate)) continue;
      if (vl::ImagePtr image = vl::Image::imageWithContentsOfFile(candidate)) {
        nsImage_ = image;
        return true;
      }
    }
  }
  std::optional<vl::Dictionary> dictionary;
  for (const std::string& candidate : confined({VLWorkspace::getSandboxDataPath(), VLWorkspace::getSandboxResourcesPath(),
                                                VLWorkspace::contentPath()})) {
    if (candidate.empty() || !VelloraStringAdditions::existFile(candidate)) continue;
    if ((dictionary = readPresetDictionary(candidate))) break;
  }
  if (!dictionary) {
    VLLog("Error in open file");
    return false;
  }
  // From here on the new preset replaces the old one. A read that failed above has returned
  // already and left the earlier preset as it was. The picture has to go, since cimage prefers
  // nsImage_ to the lighting fields.
  nsImage_.reset();
  const vl::Dictionary& d = *dictionary;
  // Absent keys answer one static empty value, so the returned reference stays valid and the
  // lookups below need no presence check.
  auto value = [&d](const char* key) -> const vl::Value& {
    static const vl::Value none;
    auto it = d.find(key);
    return it == d.end() ? none : it->second;
  };
  brokenImagePreset_ = false;
  // A file whose "isImage" is NO is a lit-ball file like one without the key.
  if (d.count("isImage") && value("isImage").boolValue()) {
    nsImage_ = presetImage(value("image"));
    // The read still succeeds without a picture. The flag is what stops cimage from drawing a lit
    // ball out of lighting values left by an earlier preset.
    if (!nsImage_) {
      VLLog("The image preset %s holds no readable picture", path.c_str());
      brokenImagePreset_ = true;
    }
    return true;
  }
  // An absent or unreadable colour falls back to opaque white, one colour at a time, so a single
  // bad entry does not cost the whole preset.
  colorSpec_ = presetColor(value("colorSpec")).value_or(vl::Color::rgb(1, 1, 1));
  colorBall_ = presetColor(value("colorBall")).value_or(vl::Color::rgb(1, 1, 1));
  colorDiffuse_ = presetColor(value("colorDiffuse")).value_or(vl::Color::rgb(1, 1, 1));
  azimuth_ = presetAngle(value("azimuth"));
  elevation_ = presetAngle(value("elevation"));
  specShine_ = presetShine(value("specShine"));
  specSpot_ = presetUnit(value("specSpot"));
  specBorder_ = presetUnit(value("specBorder"));
  diffiseShine_ = presetShine(value("diffiseShine"));
  diffuseSpot_ = presetUnit(value("diffuseSpot"));
  diffuseBorder_ = presetUnit(value("diffuseBorder"));
  // Added to the azimuth of every light when rendering, so one value turns the whole lighting
  // around the ball.
  rotateDefault_ = presetAngle(value("rotate"));
  valuesArray_.clear();
  if (value("miniSpecular").isArray()) {
    const vl::Array& lights = value("miniSpecular").arrayValue();
    if (lights.size() > kMaxExtraLights)
      VLLog("The shader preset %s has %zu extra lights; the first %zu are used", path.c_str(), lights.size(),
            kMaxExtraLights);
    for (const vl::Value& light : lights) {
      // The limit counts lights that were kept, not entries seen: an entry that is no dictionary
      // is skipped and takes no place.
      if (valuesArray_.size() == kMaxExtraLights) break;
      if (!light.isDictionary()) continue;
      vl::Dictionary copy = light.dictionaryValue();
      using Limit = double (*)(const vl::Value&);
      const std::pair<const char*, Limit> limits[] = {
          {"azimuth", presetAngle}, {"elevation", presetAngle}, {"shine", presetShine}, {"spot", presetUnit},
          {"border", presetUnit}};
      // Extra lights get the same limits as the main lights. Only numbers that are present are
      // rewritten; a missing or non-numeric value stays as it is and is read as 0 by addMiniSpec.
      for (const auto& [key, limit] : limits) {
        auto it = copy.find(key);
        if (it != copy.end() && it->second.isNumber()) it->second = vl::Value(limit(it->second));
      }
      auto color = copy.find("color");
      std::optional<vl::Color> c = color == copy.end() ? std::nullopt : presetColor(color->second);
      // The decoded colour is stored as an object, with white for an unreadable one, so
      // addMiniSpec need not decode the archive again at each rendering.
      copy["color"] = vl::Value(std::make_shared<vl::ColorObject>(c.value_or(vl::Color::rgb(1, 1, 1))));
      valuesArray_.emplace_back(std::move(copy));
    }
  }
  return true;
}

std::optional<vl::Color> VLShaderCalculator::presetColor(const vl::Value& stored) {
  return VLShaderBallFile::unarchivedColor(stored);
}

vl::ImagePtr VLShaderCalculator::presetImage(const vl::Value& stored) { return VLShaderBallFile::unarchivedImage(stored); }

// --- balls ------------------------------------------------------------------

vl::FilterImagePtr VLShaderCalculator::imagePresetImage() const {
  const vl::Size size = nsImage_->size();
  if (size.width == size.height && size.width > 0 && size.width <= kMaxImageSide)
    return VelloraFilterImageAdditions::CIImage(*nsImage_);
  double side = std::min({size.width, size.height, kMaxImageSide});
  side /= mainScreenBackingScaleFactor();
  const int pixels = static_cast<int>(std::lround(side));
  // A picture without size, or one that rounds to 0 pixels, gives no image rather than an empty
  // bitmap.
  if (pixels <= 0) return nullptr;
  std::unique_ptr<vl::GraphicsContext> context = vl::GraphicsContext::bitmap(pixels, pixels);
  if (!context) return nullptr;
  nsImage_->drawInRect(context->cairo(), vl::Rect(0, 0, pixels, pixels), vl::Rect(), CAIRO_OPERATOR_OVER, 1.0);
  std::vector<uint8_t> rgba = context->copyPixels(vl::PixelFormat::RGBA8888Premultiplied);
  return vl::FilterImage::imageWithBitmap(rgba.data(), pixels, pixels, size_t(pixels) * 4);
}

vl::FilterImagePtr VLShaderCalculator::applyLightPass(vl::Filter& pass, const vl::FilterImagePtr& input,
                                                      const vl::FilterImagePtr& sample, const vl::Color& color,
                                                      double azimuth, double elevation, double shine, double spot,
                                                      double border) {
  if (!input) return nullptr;
  // One filter object serves all passes of a ball, so the defaults are restored first and then
  // every light value is set again. In the other order the defaults would overwrite the new
  // values.
  pass.setDefaults();
  pass.setInputImage(input);
  if (sample) pass.setInput("smpImage", vl::Value(sample));
  pass.setInput("inputColor", vl::Value(VelloraColorAdditions::ciColor(color)));
  pass.setInput("elevation", vl::Value(elevation));
  pass.setInput("azimuth", vl::Value(azimuth));
  pass.setInput("specShine", vl::Value(shine));
  pass.setInput("spot", vl::Value(spot));
  pass.setInput("border", vl::Value(border));
  return pass.outputImage();
}

vl::FilterImagePtr VLShaderCalculator::lightPass(const vl::FilterImagePtr& input, const vl::Color& color,
                                                  double azimuth, double elevation, double shine, double spot,
                                                  double border) {
  if (!input) return nullptr;
  // Counted only when there is an input, so after a failed pass the number shows how far the chain
  // came.
  ++lastPassCount_;
  return applyLightPass(*esperFilter_, input, nullptr, color, azimuth, elevation, shine, spot, border);
}

// Renders from the fields that readFile filled. The order of the tests matters: a broken image
// preset must be turned away before the lighting path, and an image preset needs neither of the
// filters checked after it.
vl::FilterImagePtr VLShaderCalculator::cimage() {
  if (!pathXmlFile_ || brokenImagePreset_) return nullptr;
  if (nsImage_) return imagePresetImage();
  if (!esperFilter_ || !circleFilter_) {
    VLLog("Shading balls cannot be rendered: the light or circle filter is not available");
    return nullptr;
  }
  // Reset only for lit balls. A ball with two enabled extra lights ends at 4: diffuse, specular
  // and the two extras.
  lastPassCount_ = 0;
  circleFilter_->setInput("color", vl::Value(VelloraColorAdditions::ciColor(colorBall_)));
  InputImage_ = circleFilter_->outputImage();
  // The diffuse light comes first and the specular light is laid over its result. With an azimuth
  // of 0.5 and a rotation of 0.25 both passes get 0.75; the elevation is not changed by the
  // rotation.
  vl::FilterImagePtr diffuse = lightPass(InputImage_, colorDiffuse_, azimuth_ + rotateDefault_, elevation_,
                                         diffiseShine_, diffuseSpot_, diffuseBorder_);
  vl::FilterImagePtr specular =
      lightPass(diffuse, colorSpec_, azimuth_ + rotateDefault_, elevation_, specShine_, specSpot_, specBorder_);
  ballImage_ = addMiniSpec(specular);
  return ballImage_;
}

vl::FilterImagePtr VLShaderCalculator::addMiniSpec(vl::FilterImagePtr image) {
  if (!esperFilter_) return image;
  for (const vl::Value& light : valuesArray_) {
    // Only a number equal to 0 switches a light off. A light without the key, or with a value that
    // is no number, is drawn.
    if (light.contains("enabled") && light["enabled"].isNumber() && light["enabled"].doubleValue() == 0) continue;
    const vl::Value& colorValue = light["color"];
    std::optional<vl::Color> color;
    // Lights loaded by readFile carry a colour object already; stored forms are decoded here, and
    // white is used when that fails too.
    if (auto object = colorValue.objectAs<vl::ColorObject>()) color = object->color();
    else color = presetColor(colorValue);
    image = lightPass(image, color.value_or(vl::Color::rgb(1, 1, 1)), numberOr0(light["azimuth"]) + rotateDefault_,
                      numberOr0(light["elevation"]), numberOr0(light["shine"]), numberOr0(light["spot"]),
                      numberOr0(light["border"]));
  }
  return image;
}

vl::FilterImagePtr VLShaderCalculator::getImageForXmlFile(const std::optional<std::string>& path,
                                                          bool* isCustomImage) {
  if (isCustomImage) *isCustomImage = false;
  if (!path) return nullptr;
  // Set before reading because cimage answers nothing without a path. It keeps the requested path
  // even when the read fails.
  pathXmlFile_ = path;
  if (!readFile(*path)) {
    VLLog("error reading file %s", path->c_str());
    return nullptr;
  }
  // Stays false for an image preset whose picture did not decode, since the answer comes from
  // nsImage_ and not from the preset's key.
  if (isCustomImage) *isCustomImage = nsImage_ != nullptr;
  return cimage();
}

vl::FilterImagePtr VLShaderCalculator::getConusImageForXmlFile(const std::optional<std::string>& path,
                                                               bool* isCustomImage) {
  return getImageForXmlFile(path, isCustomImage);
}

vl::FilterImagePtr VLShaderCalculator::getImage(const std::optional<std::string>& path, int32_t shape,
                                                bool* isCustomImage) {
  // The profile and its kernel number must be in place before the preset is rendered below.
  // Profiles 1 and 2 hand on their own number and any other, such as 5, hands on 0. If the light
  // filter is of another class, the cast gives null and the number is not passed.
  numShape_ = shape;
  if (auto custom = std::dynamic_pointer_cast<CustomShaderFilter>(esperFilter_))
    custom->setShapeNumber(kernelNumber());
  return shape != 0 ? getConusImageForXmlFile(path, isCustomImage) : getImageForXmlFile(path, isCustomImage);
}

// Reads the file directly, without the folder search of readFile. It changes the remembered path
// but leaves the loaded lights and picture alone.
vl::ImagePtr VLShaderCalculator::getMiniImageForXmlFile(const std::optional<std::string>& path) {
  if (!path) return nullptr;
  pathXmlFile_ = *path;
  if (!VelloraStringAdditions::existFile(*path)) return nullptr;
  const vl::Value plist = vl::PropertyList::readFile(*path);
  if (!plist.isDictionary() || !plist.contains("miniature")) return nullptr;
  vl::ImagePtr image = presetImage(plist["miniature"]);
  if (!image) return nullptr;
  if (std::shared_ptr<vl::BitmapImageRep> bitmap = VelloraImageAdditions::bitmap(*image)) {
    image->replaceRepresentation(0, bitmap);
  }
  return image;
}

bool VLShaderCalculator::isCustomImageForXmlFile(const std::string& path) {
  if (!VelloraStringAdditions::existFile(path)) return false;
  const vl::Value plist = vl::PropertyList::readFile(path);
  return plist.isDictionary() && plist.contains("isImage") && plist["isImage"].boolValue();
}

// --- shared discs -------------------------------------------------------------

vl::FilterImagePtr VLShaderCalculator::whiteCircleImage() {
  SharedBalls& balls = shared();
  std::lock_guard<std::mutex> lock(balls.mutex);
  if (!balls.whiteCircle) balls.whiteCircle = makeWhiteCircle(balls.koeffBallSize);
  return balls.whiteCircle;
}

vl::FilterImagePtr VLShaderCalculator::circleImage() {
  // The disc is fetched before the lock is taken, because whiteCircleImage locks the same mutex
  // and a second lock from this thread would deadlock.
  vl::FilterImagePtr disc = whiteCircleImage();
  SharedBalls& balls = shared();
  std::lock_guard<std::mutex> lock(balls.mutex);
  if (!balls.circle) balls.circle = makeCircleHeightField(disc, balls.koeffBallSize);
  return balls.circle;
}

vl::FilterImagePtr VLShaderCalculator::heightMap() {
  {
    SharedBalls& balls = shared();
    std::lock_guard<std::mutex> lock(balls.mutex);
    auto it = balls.heightMaps.find(numShape_);
    if (it != balls.heightMaps.end()) return it->second;
  }
  // The lock is released while the map is made, as circleImage takes it too. Two threads may
  // therefore make the same map at once; emplace keeps the first one stored and both callers get
  // that one. A failed map is not stored, so the next call tries again.
  vl::FilterImagePtr map = numShape_ == 0 ? circleImage() : createConusImage();
  if (!map) return nullptr;
  SharedBalls& balls = shared();
  std::lock_guard<std::mutex> lock(balls.mutex);
  return balls.heightMaps.emplace(numShape_, map).first->second;
}

vl::FilterImagePtr VLShaderCalculator::createConusImage() const {
  vl::FilterPtr conus = filterNamed("ConusFilter");
  if (!conus) return nullptr;
  conus->setInput("inputNumberShape", vl::Value(numShape_));
  return conus->outputImage();
}

void VLShaderCalculator::setKoeffBallSize(int32_t factor) {
  koeffBallSize_ = factor;
  if (circleFilter_) circleFilter_->setInput("size", vl::Value(double(factor) * kBallSideUnit));
  {
    SharedBalls& balls = shared();
    std::lock_guard<std::mutex> lock(balls.mutex);
    balls.koeffBallSize = factor;
    // The disc, the field and the pooled maps are dropped under the same lock that changes the
    // factor, so no thread can see the new factor beside an old disc. The block ends before
    // circleImage, which locks again.
    balls.whiteCircle.reset();
    balls.circle.reset();
    balls.heightMaps.clear();
  }
  circleImage();
}

// --- miniatures -----------------------------------------------------------------

vl::FilterImagePtr VLShaderCalculator::circleImageWithSize(float side, bool gaps) {
  // The bitmap is rounded up while the oval keeps the exact side: 20.5 gives 21 x 21 pixels with
  // an oval 20.5 wide, or 18.5 wide starting at 1 when gaps is set.
  const int pixels = static_cast<int>(std::ceil(side));
  if (pixels <= 0) return nullptr;
  std::unique_ptr<vl::GraphicsContext> context = vl::GraphicsContext::bitmap(pixels, pixels);
  if (!context) return nullptr;
  const double inset = gaps ? 1.0 : 0.0;
  context->setFillColor({1, 1, 1, 1});
  context->fill(vl::BezierPath::withOvalInRect(vl::Rect(inset, inset, side - 2 * inset, side - 2 * inset)));
  std::vector<uint8_t> rgba = context->copyPixels(vl::PixelFormat::RGBA8888Premultiplied);
  return vl::FilterImage::imageWithBitmap(rgba.data(), pixels, pixels, size_t(pixels) * 4);
}

// Answers a blend filter that still lacks its input image, which the user of the filter has to
// set. Where the mask is black the transparent background shows, so the picture is cut to the
// mask's shape. Without a mask or either filter there is no result.
static vl::FilterPtr maskFilterOver(const vl::FilterImagePtr& mask) {
  vl::FilterPtr blend = vl::Filter::withName("CIBlendWithMask");
  vl::FilterPtr clear = vl::Filter::withName("CIConstantColorGenerator");
  if (!blend || !clear || !mask) return nullptr;
  clear->setInput("inputColor", vl::Value(vl::FilterColor::make(0, 0, 0, 0)));
  blend->setDefaults();
  blend->setInput("inputBackgroundImage", vl::Value(clear->outputImage()));
  blend->setInput("inputMaskImage", vl::Value(mask));
  return blend;
}

vl::FilterPtr VLShaderCalculator::createCircleMaskFilterWithSize(float side, bool gaps) {
  return maskFilterOver(circleImageWithSize(side, gaps));
}

vl::FilterPtr VLShaderCalculator::createMaskForMiniatureFilter() {
  // Made once for each calculator and then handed out again, so all users of it share one filter
  // object and overwrite each other's input image. A failed attempt leaves it null and is repeated
  // on the next call.
  if (!maskForMiniatureFilter_) maskForMiniatureFilter_ = maskFilterOver(whiteCircleImage());
  return maskForMiniatureFilter_;
}

vl::ImagePtr VLShaderCalculator::createNSImageForCIImage(const vl::FilterImagePtr& image) {
  // An image of infinite extent has no pixel size to make a bitmap from.
  if (!image || image->isInfinite()) return nullptr;
  return VelloraFilterImageAdditions::toNSImage(image);
}

vl::ImagePtr VLShaderCalculator::applyCircleMask(const vl::Image& image, bool gaps) {
  const vl::Size size = image.size();
  const int w = static_cast<int>(std::ceil(size.width)), h = static_cast<int>(std::ceil(size.height));
  if (w <= 0 || h <= 0) return nullptr;
  std::unique_ptr<vl::GraphicsContext> context = vl::GraphicsContext::bitmap(w, h);
  if (!context) return nullptr;
  const double inset = gaps ? 1.0 : 0.0;
  // The clip must be set before drawing, since it affects only what is drawn after it; everything
  // outside the oval stays transparent.
  context->clip(vl::BezierPath::withOvalInRect(
      vl::Rect(inset, inset, size.width - 2 * inset, size.width - 2 * inset)));
  image.drawInRect(context->cairo(), vl::Rect(0, 0, size.width, size.height), vl::Rect(), CAIRO_OPERATOR_OVER, 1.0);
  auto rep = vl::BitmapImageRep::fromQImage(context->image());
  return rep ? vl::Image::imageWithRepresentation(rep) : nullptr;
}

vl::ImagePtr VLShaderCalculator::createMiniature(const vl::Image& image) {
  constexpr int kSide = 65;
  std::unique_ptr<vl::GraphicsContext> context = vl::GraphicsContext::bitmap(kSide, kSide);
  if (!context) return nullptr;
  context->clip(vl::BezierPath::withOvalInRect(vl::Rect(0, 0, kSide, kSide)));
  image.drawInRect(context->cairo(), vl::Rect(0, 0, kSide, kSide), vl::Rect(), CAIRO_OPERATOR_OVER, 1.0);
  auto rep = vl::BitmapImageRep::fromQImage(context->image());
  return rep ? vl::Image::imageWithRepresentation(rep) : nullptr;
}

bool VLShaderCalculator::saveShaderDictionary(const vl::Dictionary& dictionary, const std::string& path) {
  // All changes go into this copy, so the caller's dictionary keeps its original values.
  vl::Dictionary d = dictionary;
  auto has = [&d](const char* key) { return d.count(key) != 0; };
  // A colour that does not decode is left as stored, so saving does not lose it. One that is
  // already a list is written again with all four numbers.
  auto colorEntry = [](vl::Value& entry) {
    if (std::optional<vl::Color> c = presetColor(entry)) entry = vl::Value(colorToArray(*c));
  };
  if (has("isImage") && d["isImage"].boolValue()) {
    if (vl::ImagePtr image = presetImage(d["image"])) d["image"] = vl::Value(imageToString(*image));
  } else {
    for (const char* key : {"colorSpec", "colorBall", "colorDiffuse"})
      if (has(key)) colorEntry(d[key]);
    if (has("miniSpecular") && d["miniSpecular"].isArray()) {
      vl::Array lights = d["miniSpecular"].arrayValue();
      for (vl::Value& light : lights) {
        // An entry that is no dictionary is carried over unchanged, so the list keeps its length
        // and order.
        if (!light.isDictionary()) continue;
        vl::Dictionary l = light.dictionaryValue();
        if (l.count("color")) colorEntry(l["color"]);
        light = vl::Value(std::move(l));
      }
      d["miniSpecular"] = vl::Value(std::move(lights));
    }
  }
  if (has("miniature")) {
    if (vl::ImagePtr mini = presetImage(d["miniature"])) {
      const bool gaps = VelloraStringAdditions::lastPathComponent(path) == "1stWindow.xml";
      if (vl::ImagePtr masked = applyCircleMask(*mini, gaps)) d["miniature"] = vl::Value(imageToString(*masked));
    }
  }
  std::string target = path;
  // The standard file functions do not expand a tilde. Only the leading tilde is cut and the slash
  // stays, so "~/Balls/a.xml" becomes the home folder followed by "/Balls/a.xml".
  if (target.rfind("~/", 0) == 0) target = QDir::homePath().toStdString() + target.substr(1);
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  // The error code keeps this call from throwing and is not looked at; a folder that could not be
  // made shows up as a failed write below.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  std::string error;
  if (!vl::PropertyList::writeFile(vl::Value(std::move(d)), target, vl::PropertyList::Format::XML, &error)) {
    VLLog("The shader preset %s cannot be written: %s", target.c_str(), error.c_str());
    return false;
  }
  return true;
}

// --- conversions --------------------------------------------------------------

vl::Array VLShaderCalculator::colorToArray(const vl::Color& color) {
  const vl::RGBAColor c = VelloraColorAdditions::toRGBAColor(color);
  return vl::Array{vl::Value(c.red), vl::Value(c.green), vl::Value(c.blue), vl::Value(c.alpha)};
}

// Both an image without a bitmap and a failed PNG encoding end as an empty string, so callers have
// a single failure value to test.
std::string VLShaderCalculator::imageToString(const vl::Image& image) {
  std::shared_ptr<vl::BitmapImageRep> bitmap = VelloraImageAdditions::bitmap(image);
  if (!bitmap) return {};
  const vl::Data png = bitmap->PNGRepresentation();
  if (png.empty()) return {};
  return NewBase64Encode(png.data(), png.size(), false);
}
