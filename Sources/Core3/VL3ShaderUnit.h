#pragma once
// VL3ShaderUnit: the lit-ball shading fill of a 2D style. Holds the preset
// path, the height-field radius, the lighting rotation, the hue turn and the
// ball profile, and stores them with the preset's category and title. The
// style hands it its mask unit, with which it masks its own drawing.
//
// The shading itself is not drawn yet: draw() paints nothing (logged once)
// and no clip rectangle is ever left out.
#include <optional>

#include "Core3/VL3Unit2D.h"

class VL3MaskUnit;

class VL3ShaderUnit : public VL3Unit2D {
  VL_OBJECT(VL3ShaderUnit, VL3Unit2D)

 public:
  VL3ShaderUnit();

  std::string name() const override { return "shaderUnit"; }

  // The preset's path; none without a preset.
  const std::optional<std::string>& pathToShaderFile() const { return pathToShaderFile_; }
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

  // Paints nothing yet.
  void draw(const vl::Rect& rect, float scale, const vl::Rect& clipRect);

  // The six stored keys; empty without a preset path.
  vl::Dictionary saveData() const;
  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  std::shared_ptr<VL3Unit> makeInstance() const override { return std::make_shared<VL3ShaderUnit>(); }

 private:
  std::optional<std::string> pathToShaderFile_;
  double radiusHFFM_ = 4.0;
  double minRadiusHFFM_ = 1.0;
  double rotate_ = 0;
  double angleHue_ = 0;
  int32_t shaderShape_ = 0;
  std::shared_ptr<VL3MaskUnit> maskUnit_;
  bool clipRectUsedTmp_ = false;
  vl::Rect cacheClipRectTmp_;
};
