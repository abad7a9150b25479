#pragma once
// Scaling with a separable Lanczos-3 filter (widened when shrinking, so that
// it also averages away detail finer than the new pixel grid). The output
// extent is the input's scaled about the origin.
#include "Platform/ImageFilter/FilterImage.h"

namespace vl {

class LanczosScaleOperator final : public ImageOperator {
 public:
  LanczosScaleOperator(double scaleX, double scaleY);
  const char* name() const override { return "lanczosScale"; }
  Rect outputExtent(const std::vector<Rect>& in) const override;
  PixelRect regionOfInterest(size_t input, const PixelRect& dest) const override;
  void render(const std::vector<const PixelBuffer*>& inputs, PixelBuffer& out,
              const RenderInfo& info) const override;

 private:
  double sx_, sy_;
};

}  // namespace vl
