#pragma once
// VL3Shader: the preset object a shading fill holds: the preset's path and
// ball profile, a model of the preset's lighting values, and the cached ball
// image that colours the layer. Only the path and the profile take part in
// rendering: the ball is always rendered from the file at the path (by the
// shader's own VLShaderCalculator); the other setters only mark the cache
// invalid.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Core3/Protocols.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Graphics/Color.h"
#include "Platform/ImageFilter/FilterImage.h"

class VLShaderCalculator;

class VL3Shader : public vl::Object, public ICacheValidation {
  VL_OBJECT(VL3Shader, vl::Object)

  struct Keys : vl::Object::Keys {
    VL_KEYS(azimuth, elevation, diffuseShine, diffuseSpot, diffuseBorder, mainSpecularShine, mainSpecularSpot,
            mainSpecularBorder, size, shaderShape)
  };

 public:
  VL3Shader();
  ~VL3Shader() override;

  static std::shared_ptr<VL3Shader> shaderWithPath(const std::optional<std::string>& path);
  // {"azimuth", "elevation", "color", "shine", "spot", "border"}.
  static vl::Dictionary specularWithAzimuth(double azimuth, double elevation, const vl::Color& color, double shine,
                                            double spot, double border);
  // The bundle image "space_texture" as an engine image, made once; when the
  // bundle has no such image a plain lit ball is made in its place.
  static vl::FilterImagePtr testShadingImage();

  // The ball image: rebuilt when the cache is not valid. None when the preset
  // gives neither a ball nor a miniature.
  vl::FilterImagePtr shaderImage();
  // Renders the ball once into pixels; falls back to the file's miniature.
  void updateCache();

  // ICacheValidation: no notifications.
  bool isCacheValid() const override { return cacheValid_; }
  bool cacheValid() const { return cacheValid_; }
  void setCacheValid(bool valid) override { cacheValid_ = valid; }
  void setCacheInvalidate() override { cacheValid_ = false; }
  void setCacheInvalidateNoKVO() override { cacheValid_ = false; }

  const std::shared_ptr<VLShaderCalculator>& calculator() const { return calculator_; }
  // Setting the path leaves the cache as it is.
  const std::optional<std::string>& path() const { return path_; }
  void setPath(const std::optional<std::string>& path) { path_ = path; }
  int32_t shaderShape() const { return shaderShape_; }
  void setShaderShape(int32_t shape);

  const vl::FilterImagePtr& customImage() const { return customImage_; }
  void setCustomImage(vl::FilterImagePtr image);
  const vl::Color& ballColor() const { return ballColor_; }
  void setBallColor(const vl::Color& color);
  double azimuth() const { return azimuth_; }
  void setAzimuth(double v);
  double elevation() const { return elevation_; }
  void setElevation(double v);
  const vl::Color& diffuseColor() const { return diffuseColor_; }
  void setDiffuseColor(const vl::Color& color);
  double diffuseShine() const { return diffuseShine_; }
  void setDiffuseShine(double v);
  double diffuseSpot() const { return diffuseSpot_; }
  void setDiffuseSpot(double v);
  double diffuseBorder() const { return diffuseBorder_; }
  void setDiffuseBorder(double v);
  const vl::Color& mainSpecularColor() const { return mainSpecularColor_; }
  void setMainSpecularColor(const vl::Color& color);
  double mainSpecularShine() const { return mainSpecularShine_; }
  void setmMainSpecularShine(double v);
  double mainSpecularSpot() const { return mainSpecularSpot_; }
  void setMainSpecularSpot(double v);
  double mainSpecularBorder() const { return mainSpecularBorder_; }
  void setMainSpecularBorder(double v);
  double size() const { return size_; }
  void setSize(double v);

  const vl::Array& speculars() const { return speculars_; }
  void setSpeculars(vl::Array speculars);
  // Null for an index outside the list.
  vl::Value specularForIndex(size_t index) const;
  // Out-of-range indexes are ignored (logged).
  void setSpecular(const vl::Dictionary& specular, size_t index);
  void addSpecular(const vl::Dictionary& specular);
  void insertSpecular(const vl::Dictionary& specular, size_t index);
  void removeSpecularAtIndex(size_t index);

 private:
  std::shared_ptr<VLShaderCalculator> calculator_;
  std::optional<std::string> path_;
  vl::FilterImagePtr customImage_;
  vl::Color ballColor_ = vl::Color::rgb(1, 1, 1);
  double azimuth_ = 0, elevation_ = 0;
  vl::Color diffuseColor_ = vl::Color::rgb(1, 1, 1);
  double diffuseShine_ = 0, diffuseSpot_ = 0, diffuseBorder_ = 0;
  vl::Color mainSpecularColor_ = vl::Color::rgb(1, 1, 1);
  double mainSpecularShine_ = 0, mainSpecularSpot_ = 0, mainSpecularBorder_ = 0;
  vl::Array speculars_;
  double size_ = 0;
  int32_t shaderShape_ = 0;
  bool cacheValid_ = false;
  vl::FilterImagePtr cache_;
  // The ball may be asked for from a background queue too.
  std::mutex cacheMutex_;
};
