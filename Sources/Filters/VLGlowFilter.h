#pragma once
// VLGlowFilter: the glow of a shape, a blurred, widened copy of its alpha in
// the glow colour (or running from the glow colour at the shape to the tint
// colour at the fringe), inside the input image's extent.
//
// Inputs: "inputImage", "inputWidth" (spread in percent, 0..100, default 1),
// "inputBlur" (blur radius, default 0), "inputColor" and "inputTintColor"
// (default yellow), "inputIsTint" (default NO), "inputCompositeOperation" and
// "inputGlowCompositeOperation" (accepted, without effect on the output).
#include <mutex>

#include "Platform/ImageFilter/Filter.h"

class VLGlowFilter : public vl::Filter {
  VL_OBJECT(VLGlowFilter, vl::Filter)
 public:
  VLGlowFilter();
  // Registers "VLGlowFilter" with the engine (once; later calls do nothing).
  static void initialize();

  vl::FilterImagePtr outputImage() const override;

  // The destination rectangle grown on every side by the integer part of "inputWidth".
  vl::Rect regionOfInset2(int sampler, const vl::Rect& destRect, const vl::Value& userInfo) const;

 private:
  vl::FilterPtr blurFilter_;
  mutable std::mutex blurMutex_;
};
