#pragma once
// VLInnerShadowFilter: the shadow the outside of a shape casts onto the shape,
// moved by an offset in a direction, blurred and spread, and drawn only over
// the shape itself.
//
// Inputs: "inputImage", "inputWidth" (spread in percent, default 1),
// "inputBlur" (radius, default 0), "inputOffset" (default 0), "inputAzimuth"
// (direction in radians, counter-clockwise from +x; default 0), "inputColor"
// (default yellow).
#include <mutex>

#include "Platform/ImageFilter/Filter.h"

class VLInnerShadowFilter : public vl::Filter {
  VL_OBJECT(VLInnerShadowFilter, vl::Filter)
 public:
  VLInnerShadowFilter();
  // Registers "VLInnerShadowFilter" with the engine (once).
  static void initialize();

  vl::FilterImagePtr outputImage() const override;

  // The destination rectangle grown on every side by the integer part of "inputWidth".
  vl::Rect regionOfInset2(int sampler, const vl::Rect& destRect, const vl::Value& userInfo) const;

 private:
  vl::FilterPtr blurFilter_;
  mutable std::mutex blurMutex_;
};
