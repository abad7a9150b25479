#pragma once
// VL3ShadowUnit: the settings of a 2D layer's drop shadow. It draws nothing;
// the effects layer and the export compositing apply the values. Blur and
// offset follow the layer's size through the effect scale factor.
#include "Core3/VL3Unit2D.h"

class VL3ShadowUnit : public VL3Unit2D {
  VL_OBJECT(VL3ShadowUnit, VL3Unit2D)

  struct Keys : VL3Unit2D::Keys {
    VL_KEYS(color, blur, offset, azimuth, azimuthInRadiansAsControls)
  };

 public:
  VL3ShadowUnit();
  // The same defaults as the plain initializer.
  static std::shared_ptr<VL3ShadowUnit> initBridgeObject();

  std::string name() const override { return "shadowUnit"; }

  const vl::Color& color() const { return color_; }
  void setColor(const vl::Color& c);
  // Blur radius and offset as shown: the stored values times the factor.
  double blur() const { return blur_ * scaleFactor(); }
  void setBlur(double blur);
  double offset() const { return offset_ * scaleFactor(); }
  void setOffset(double offset);
  // Direction in turns (0 to 1 for a full turn).
  double azimuth() const { return azimuth_; }
  void setAzimuth(double azimuth);

  // Stored values, without the effect scale factor.
  double storedBlur() const { return blur_; }
  double storedOffset() const { return offset_; }

  // Sets the factor and invalidates, so the shadow is applied again.
  void setScaleFactor(double factor) override;

  // The direction as the inspector's angle controls show it, in radians.
  double azimuthInRadiansAsControls() const;
  // The shadow's displacement for the stored offset: (sin, cos) of the
  // azimuth's angle times the offset.
  vl::Size offsetSize() const;

  // The rectangle grown on every side by 2 x blur + offset as drawn (with
  // the effect scale factor).
  vl::Rect extentBound(const vl::Rect& rect) const override;

  vl::Value serialize() const override;
  // Every value comes from the dictionary: a missing number reads as 0 and a
  // missing colour as opaque white.
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  std::shared_ptr<VL3Unit> makeInstance() const override { return std::make_shared<VL3ShadowUnit>(); }
  // Default colour and blur, marked invalid.
  void initMemebers();

 private:
  vl::Color color_;
  double blur_ = 5;
  double offset_ = 0;
  double azimuth_ = 0;
};
