#pragma once
// VLShadingFilter: shades a height field ("inputImage", grey heights as the
// height-field-from-mask filter makes them) with a ball image
// ("inputShadingImage"): each pixel takes the colour of the ball where the
// ball faces the way the field's surface faces there. "inputScale" scales the
// field's slopes (the height-field radius in pixels), "inputAngle" turns the
// lighting (radians). The output covers the height field's extent.
#include <cstddef>

#include "Platform/Foundation/Geometry.h"
#include "Platform/ImageFilter/Filter.h"

class VLShadingFilter : public vl::Filter {
  VL_OBJECT(VLShadingFilter, vl::Filter)
 public:
  VLShadingFilter();
  // Registers "VLShadingFilter" with the engine (once).
  static void initialize();

  vl::FilterImagePtr outputImage() const override;

  // Regions of interest of the three passes: the normals pass reads one pixel
  // around its output, the blur pass two; the shader pass reads its first
  // input at the output and every later input over userInfo (the ball's extent).
  static vl::Rect regionOfInset1(size_t sampler, const vl::Rect& destRect, const vl::Rect& userInfo);
  static vl::Rect regionOfInset2(size_t sampler, const vl::Rect& destRect, const vl::Rect& userInfo);
  static vl::Rect regionOfShader(size_t sampler, const vl::Rect& destRect, const vl::Rect& userInfo);
};
