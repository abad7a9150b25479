#pragma once
// VL3GlowUnit: the settings of a 2D layer's glow, a coloured, optionally
// tinted halo drawn by the glow filter on the drawing layer's glow sibling
// and in exports. The unit itself draws nothing. Its blur follows the layer's
// size through the effect scale factor. Reading upgrades the glow values of
// files older than builds 527 and 620.
#include "ArchiveKeys.h"
#include "Core3/VL3Unit2D.h"

class VL3GlowUnit : public VL3Unit2D {
  VL_OBJECT(VL3GlowUnit, VL3Unit2D)

  struct Keys : VL3Unit2D::Keys {
    VL_KEYS(color, tintColor, isTint, blur, width, compositeOperationIndex)
    VL_STORED_KEYS(isGlow, key_isGlow)
  };

 public:
  VL3GlowUnit();

  std::string name() const override { return "glowUnit"; }

  // Stores only a changed value; no invalidation (the drawing layer
  // observes "isGlow").
  bool isGlow() const { return isGlow_; }
  void setIsGlow(bool on);
  const vl::Color& color() const { return color_; }
  void setColor(const vl::Color& c);
  const vl::Color& tintColor() const { return tintColor_; }
  void setTintColor(const vl::Color& c);
  bool isTint() const { return isTint_; }
  void setIsTint(bool on);
  // Blur as shown (stored blur times the factor); the setter stores the
  // value divided by the factor and does not invalidate.
  double blur() const { return blur_ * scaleFactor(); }
  void setBlur(double blur);
  double storedBlur() const { return blur_; }
  // Spread in percent (0 to 100), not scaled.
  double width() const { return width_; }
  void setWidth(double width);
  long compositeOperationIndex() const { return compositeOperationIndex_; }
  void setCompositeOperationIndex(long index);

  void setScaleFactor(double factor) override;

  // Draws nothing.
  void draw(const vl::Rect& rect, float scale, const vl::Rect& clipRect);

  // The rectangle grown by half the blurred reach of (w + n, h + n), n the
  // whole part of the width, for the blur radius as drawn (with the effect
  // scale factor), so that a grown layer's glow is not cut off.
  vl::Rect extentBound(const vl::Rect& rect) const override;

  // A unit with the same values: the unit's dictionary read back without
  // the upgrades meant for older files.
  std::shared_ptr<VL3Unit> copy() const override;

  vl::Value serialize() const override;
  // Every value comes from the dictionary (missing numbers 0, colours white,
  // switches off); below build 527 the width is doubled; below 620 blur and
  // width are converted from the old glow model; from 690 the factor is
  // folded into the blur.
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

  static constexpr double kGlowModelBuild = 620;

 protected:
  std::shared_ptr<VL3Unit> makeInstance() const override { return std::make_shared<VL3GlowUnit>(); }

 private:
  bool isGlow_ = false;
  vl::Color color_;
  double blur_ = 5;
  double width_ = 7;
  bool isTint_ = true;
  vl::Color tintColor_;
  long compositeOperationIndex_ = 0;
};
