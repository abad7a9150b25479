/*
 * Keeps the values of a shading preset and hands out its ball image from a cache built on demand.
 * The value setters store and mark the cache invalid without rendering; the next shaderImage call
 * rebuilds it through updateCache. That asks the calculator for the ball, turns it into pixels,
 * and takes the file's miniature if no usable ball comes back. The extra lights form an ordered
 * list, and edits by index are checked against its length.
 */
#include "Core3/VL3Shader.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "Filters/VLShaderCalculator.h"
#include "Platform/Foundation/Log.h"
#include "VelloraFilterImageAdditions.h"
#include "VelloraImageAdditions.h"

VL_DEFINE_OBJECT(VL3Shader, vl::Object)

void VL3Shader::registerProperties(vl::ClassInfo& info) {
  // Only the numeric values are registered by this class; path, colours, custom image and extra
  // lights are reached through their own methods.
  info.property(Keys::azimuth, &VL3Shader::azimuth, &VL3Shader::setAzimuth);
  info.property(Keys::elevation, &VL3Shader::elevation, &VL3Shader::setElevation);
  info.property(Keys::diffuseShine, &VL3Shader::diffuseShine, &VL3Shader::setDiffuseShine);
  info.property(Keys::diffuseSpot, &VL3Shader::diffuseSpot, &VL3Shader::setDiffuseSpot);
  info.property(Keys::diffuseBorder, &VL3Shader::diffuseBorder, &VL3Shader::setDiffuseBorder);
  info.property(Keys::mainSpecularShine, &VL3Shader::mainSpecularShine, &VL3Shader::setmMainSpecularShine);
  info.property(Keys::mainSpecularSpot, &VL3Shader::mainSpecularSpot, &VL3Shader::setMainSpecularSpot);
  info.property(Keys::mainSpecularBorder, &VL3Shader::mainSpecularBorder, &VL3Shader::setMainSpecularBorder);
  info.property(Keys::size, &VL3Shader::size, &VL3Shader::setSize);
  info.property(Keys::shaderShape, &VL3Shader::shaderShape, &VL3Shader::setShaderShape);
}

namespace {

// A neutral ball standing in for the bundle's "space_texture": a blue-grey
// sphere lit from the upper left with a white highlight, 256 x 256 pixels.
vl::FilterImagePtr makeStandInBall() {
  constexpr int kSide = 256;
  std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4, 0);
  // lz is derived so that the light direction has length 1: sqrt(1 - 0.2025 - 0.3025) is about
  // 0.704.
  const double lx = -0.45, ly = 0.55, lz = std::sqrt(1 - lx * lx - ly * ly);
  for (int row = 0; row < kSide; ++row)
    for (int col = 0; col < kSide; ++col) {
      // Pixel centres are mapped to -1..1 with y pointing up: column 0 gives x = -0.996 and row 0
      // gives y = 0.996.
      const double x = (col + 0.5) / (kSide / 2.0) - 1, y = 1 - (row + 0.5) / (kSide / 2.0);
      const double r2 = x * x + y * y;
      // Pixels outside the disc keep the zeros of the buffer and so stay transparent.
      if (r2 > 1) continue;
      // On a unit sphere the point (x, y, z) is also the surface normal, so no normalising is
      // needed for the dot product below.
      const double z = std::sqrt(1 - r2);
      const double diffuse = std::max(0.0, x * lx + y * ly + z * lz);
      const double rz = 2 * diffuse * z - lz;  // reflection towards the viewer
      const double highlight = std::pow(std::max(0.0, rz), 40);
      const double base[3] = {0.30, 0.36, 0.48};
      uint8_t* p = &rgba[(size_t(row) * kSide + col) * 4];
      // Ambient 0.15, tinted diffuse and white highlight are added, then clamped, since the sum
      // can exceed 1 near the highlight. Where the ball faces the viewer, diffuse is 0.704 and the
      // highlight almost 0, so red is 0.15 + 0.42 * 0.704 = 0.446, stored as 114. On the unlit
      // side only the ambient part remains, stored as 38.
      for (int c = 0; c < 3; ++c)
        p[c] = uint8_t(std::lround(255 * std::clamp(0.15 + base[c] * 1.4 * diffuse + highlight, 0.0, 1.0)));
      p[3] = 255;
    }
  return vl::FilterImage::imageWithBitmap(rgba.data(), kSide, kSide, size_t(kSide) * 4);
}

}  // namespace

VL3Shader::VL3Shader() : calculator_(std::make_shared<VLShaderCalculator>()) {}

VL3Shader::~VL3Shader() = default;

std::shared_ptr<VL3Shader> VL3Shader::shaderWithPath(const std::optional<std::string>& path) {
  auto shader = std::make_shared<VL3Shader>();
  // setPath does not invalidate the cache, which does not matter here because a new shader starts
  // with an invalid one.
  shader->setPath(path);
  return shader;
}

vl::Dictionary VL3Shader::specularWithAzimuth(double azimuth, double elevation, const vl::Color& color, double shine,
                                              double spot, double border) {
  return vl::Dictionary{{"azimuth", vl::Value(azimuth)},
                        {"elevation", vl::Value(elevation)},
                        {"color", vl::Value(std::make_shared<vl::ColorObject>(color))},
                        {"shine", vl::Value(shine)},
                        {"spot", vl::Value(spot)},
                        {"border", vl::Value(border)}};
}

vl::FilterImagePtr VL3Shader::testShadingImage() {
  static std::once_flag once;
  static vl::FilterImagePtr image;
  // Concurrent first callers wait until the image is made; afterwards all share it. The drawn ball
  // also steps in when the bundle image cannot be converted.
  std::call_once(once, [] {
    if (vl::ImagePtr bundle = VelloraImageAdditions::imageNamedEx("space_texture"))
      image = VelloraFilterImageAdditions::CIImage(*bundle);
    if (!image) image = makeStandInBall();
  });
  return image;
}

vl::FilterImagePtr VL3Shader::shaderImage() {
  // The mutex is not recursive: updateCache runs with it held and must not call back into
  // shaderImage.
  std::lock_guard<std::mutex> lock(cacheMutex_);
  if (!cacheValid_) updateCache();
  return cache_;
}

void VL3Shader::updateCache() {
  // Dropped first, so that a failed rebuild leaves no image rather than the old one.
  cache_.reset();
  vl::FilterImagePtr ball = calculator_->getImage(path_, shaderShape_, nullptr);
  // An infinite or empty extent cannot be rendered to pixels and counts as no ball. If a usable
  // ball fails to render, the cache stays empty and the miniature is not tried.
  if (ball && !ball->isInfinite() && ball->extent().width() > 0 && ball->extent().height() > 0) {
    // Rendered once, so that every later draw reads pixels, not the light passes.
    if (std::shared_ptr<vl::Image> rendered = VelloraFilterImageAdditions::toNSImage(ball))
      cache_ = VelloraFilterImageAdditions::CIImage(*rendered);
  } else if (path_) {
    if (vl::ImagePtr miniature = calculator_->getMiniImageForXmlFile(path_))
      cache_ = VelloraFilterImageAdditions::CIImage(*miniature);
  }
  // Set even when no image came out, so a preset without one is not tried again on every draw;
  // shaderImage returns null until the cache is invalidated.
  cacheValid_ = true;
}

// Unlike the lighting values, the shape is passed to the calculator, so a change here alters the
// rendered ball.
void VL3Shader::setShaderShape(int32_t shape) {
  shaderShape_ = shape;
  setCacheInvalidate();
}

void VL3Shader::setCustomImage(vl::FilterImagePtr image) {
  customImage_ = std::move(image);
  setCacheInvalidate();
}

void VL3Shader::setBallColor(const vl::Color& color) {
  ballColor_ = color;
  setCacheInvalidate();
}

void VL3Shader::setAzimuth(double v) {
  azimuth_ = v;
  setCacheInvalidate();
}

void VL3Shader::setElevation(double v) {
  elevation_ = v;
  setCacheInvalidate();
}

void VL3Shader::setDiffuseColor(const vl::Color& color) {
  diffuseColor_ = color;
  setCacheInvalidate();
}

void VL3Shader::setDiffuseShine(double v) {
  diffuseShine_ = v;
  setCacheInvalidate();
}

void VL3Shader::setDiffuseSpot(double v) {
  diffuseSpot_ = v;
  setCacheInvalidate();
}

void VL3Shader::setDiffuseBorder(double v) {
  diffuseBorder_ = v;
  setCacheInvalidate();
}

void VL3Shader::setMainSpecularColor(const vl::Color& color) {
  mainSpecularColor_ = color;
  setCacheInvalidate();
}

// registerProperties binds the setter under this spelling, so a rename has to change both places.
void VL3Shader::setmMainSpecularShine(double v) {
  mainSpecularShine_ = v;
  setCacheInvalidate();
}

void VL3Shader::setMainSpecularSpot(double v) {
  mainSpecularSpot_ = v;
  setCacheInvalidate();
}

void VL3Shader::setMainSpecularBorder(double v) {
  mainSpecularBorder_ = v;
  setCacheInvalidate();
}

void VL3Shader::setSize(double v) {
  size_ = v;
  setCacheInvalidate();
}

void VL3Shader::setSpeculars(vl::Array speculars) {
  speculars_ = std::move(speculars);
  setCacheInvalidate();
}

vl::Value VL3Shader::specularForIndex(size_t index) const {
  return index < speculars_.size() ? speculars_[index] : vl::Value();
}

// Replaces an existing light only and never extends the list. A refused index returns before the
// invalidation, so the cached ball is kept.
void VL3Shader::setSpecular(const vl::Dictionary& specular, size_t index) {
  if (index >= speculars_.size()) {
    VLLog("No extra light at index %zu to replace", index);
    return;
  }
  speculars_[index] = vl::Value(specular);
  setCacheInvalidate();
}

void VL3Shader::addSpecular(const vl::Dictionary& specular) {
  speculars_.emplace_back(specular);
  setCacheInvalidate();
}

void VL3Shader::insertSpecular(const vl::Dictionary& specular, size_t index) {
  // An index equal to the length is allowed and appends: with two lights, 0 to 2 are valid and 3
  // is refused.
  if (index > speculars_.size()) {
    VLLog("No place %zu for an extra light", index);
    return;
  }
  speculars_.insert(speculars_.begin() + static_cast<ptrdiff_t>(index), vl::Value(specular));
  setCacheInvalidate();
}

void VL3Shader::removeSpecularAtIndex(size_t index) {
  if (index >= speculars_.size()) {
    VLLog("No extra light at index %zu to remove", index);
    return;
  }
  // Later lights move down by one, so an index kept from before the removal may now mean another
  // light.
  speculars_.erase(speculars_.begin() + static_cast<ptrdiff_t>(index));
  setCacheInvalidate();
}
