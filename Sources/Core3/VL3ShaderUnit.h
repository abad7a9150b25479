#pragma once
// VL3ShaderUnit: the lit-ball shading fill of a 2D style. Holds the preset
// path, the height-field radius, the lighting rotation, the hue turn and the
// ball profile, and stores them with the preset's category and title. The
// style hands it its mask unit, with which it masks its own drawing.
//
// Drawing turns the shape into a mask picture (kept until the scale or the
// drawing rectangle changes), the mask into a height field, and shades the
// field with the preset's ball ("VLShadingFilter"); only the part within 10
// points of the clip rectangle is composited.
#include <mutex>
#include <optional>

#include "Core3/VL3Unit2D.h"
#include "Platform/ImageFilter/Filter.h"

class VL3MaskUnit;
class VL3Shader;

class VL3ShaderUnit : public VL3Unit2D {
  VL_OBJECT(VL3ShaderUnit, VL3Unit2D)

  struct Keys : VL3Unit2D::Keys {
    VL_KEYS(radiusHFFM, minRadiusHFFM, rotate, angleHue, shaderShape, pathToShaderFile)
  };

 public:
  VL3ShaderUnit();

  std::string name() const override { return "shaderUnit"; }

  // The preset; none for the default ball.
  const std::shared_ptr<VL3Shader>& shader() const { return shader_; }
  void setShader(std::shared_ptr<VL3Shader> shader);
  // The preset's path; none without a preset or with an empty path. Setting
  // a path makes a new preset object, also for the same path.
  std::optional<std::string> pathToShaderFile() const;
  void setPathToShaderFile(const std::optional<std::string>& path);

  // Every setter invalidates with notification.
  double radiusHFFM() const { return radiusHFFM_; }
  void setRadiusHFFM(double radius);
  double minRadiusHFFM() const { return minRadiusHFFM_; }
  void setMinRadiusHFFM(double radius);
  // Degrees, kept in the open range -360 to 360 (the remainder keeps the sign).
  double rotate() const { return rotate_; }
  void setRotate(double degrees);
  // Radians.
  double angleHue() const { return angleHue_; }
  void setAngleHue(double radians);
  // 0 sphere, 1 cone, 2 cosine profile; a change sets minRadiusHFFM back to 1.
  int32_t shaderShape() const { return shaderShape_; }
  void setShaderShape(int32_t shape);

  const std::shared_ptr<VL3MaskUnit>& maskUnit() const { return maskUnit_; }
  // A different unit replaces the current one and clears the flag silently.
  void assignMaskUnit(std::shared_ptr<VL3MaskUnit> mask);
  // Drops the cached mask picture.
  void cleanMaskCache() { setCache(nullptr); }
  // Whether the last draw left out parts beyond a clip rectangle that
  // differs from this one by more than 10 points at an edge.
  bool clipRectUsed(const vl::Rect& rect) const;

  // Draws the shading of the drawing rectangle at the scale (pixels per
  // point) into the current graphics context. Nothing is drawn (logged) when
  // the shape gives no mask picture, there is no ball or a filter is missing.
  void draw(const vl::Rect& rect, float scale, const vl::Rect& clipRect);
  // The mask picture of the last draw as an engine image.
  const vl::FilterImagePtr& ciCacheImage() const { return ciCacheImage_; }
  // The rectangle of the frame the last draw composited, in points.
  const vl::Rect& lastCompositedRect() const { return lastCompositedRect_; }

  // The six stored keys; empty without a preset path.
  vl::Dictionary saveData() const;
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  std::shared_ptr<VL3Unit> makeInstance() const override { return std::make_shared<VL3ShaderUnit>(); }

 private:
  bool rebuildMaskPicture(const vl::Rect& rect, float scale, vl::Size framePoints, int pixelWidth, int pixelHeight);

  std::shared_ptr<VL3Shader> shader_;
  double radiusHFFM_ = 4.0;
  double minRadiusHFFM_ = 1.0;
  double rotate_ = 0;
  double angleHue_ = 0;
  int32_t shaderShape_ = 0;
  std::shared_ptr<VL3MaskUnit> maskUnit_;
  bool clipRectUsedTmp_ = false;
  vl::Rect cacheClipRectTmp_;
  vl::FilterPtr shadingFilter_;
  vl::FilterPtr hffmFilter_;
  vl::FilterPtr hueFilter_;
  vl::FilterImagePtr ciCacheImage_;
  vl::Rect lastCompositedRect_;
  // Layer export also draws on a background queue: one draw at a time.
  std::mutex drawMutex_;
};
