#pragma once
// VL3InnerShadowUnit: the drop-shadow settings plus the inner shadow's own
// spread, switch and blend mode. The drawing layer observes "width",
// "isInnerShadow" and "compositeOperationIndex" directly, so their setters do
// not invalidate.
#include "ArchiveKeys.h"
#include "Core3/VL3ShadowUnit.h"

class VL3InnerShadowUnit : public VL3ShadowUnit {
  VL_OBJECT(VL3InnerShadowUnit, VL3ShadowUnit)

  struct Keys : VL3ShadowUnit::Keys {
    VL_KEYS(isInnerShadow, compositeOperationIndex)
    VL_STORED_KEYS(width, key_width)
  };

 public:
  VL3InnerShadowUnit() = default;

  std::string name() const override { return "innerShadowUnit"; }

  // Spread (not scaled by the effect scale factor).
  double width() const { return width_; }
  void setWidth(double width);
  bool isInnerShadow() const { return isInnerShadow_; }
  void setIsInnerShadow(bool on);
  // Index into the inner shadow's compositing-filter list.
  long compositeOperationIndex() const { return compositeOperationIndex_; }
  void setCompositeOperationIndex(long index);

  // The rectangle grown by half the blurred reach of (w + n, h + n), n the
  // whole part of the width, plus the offset, measured with the Gaussian
  // blur of the radius, blur and offset as drawn (with the effect scale
  // factor).
  vl::Rect extentBound(const vl::Rect& rect) const override;

  vl::Value serialize() const override;
  bool deserialize(const vl::Value& dictionary, double buildVersion) override;

 protected:
  std::shared_ptr<VL3Unit> makeInstance() const override { return std::make_shared<VL3InnerShadowUnit>(); }

 private:
  double width_ = 0;
  bool isInnerShadow_ = false;
  long compositeOperationIndex_ = 0;
};
