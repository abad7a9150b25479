#pragma once
// CustomShaderFilter: one light on a ball in the units of the shader presets
// and the shader editor ("inputColor", "azimuth" with 0 pointing up,
// "elevation", "specShine" 0..20, "spot", "border"); it runs a
// VLSpecularFilterNew over "inputImage", whose width is the ball's size.
// "smpImage" is accepted and does not change the output.
#include <memory>
#include <mutex>

#include "Platform/ImageFilter/Filter.h"

class VLSpecularFilterNew;

class CustomShaderFilter : public vl::Filter {
  VL_OBJECT(CustomShaderFilter, vl::Filter)
 public:
  CustomShaderFilter();
  // Registers "CustomShaderFilter" with the engine (once).
  static void initialize();

  // The ball profile: passed to the specular filter's kernel choice.
  void setShapeNumber(long number);
  const std::shared_ptr<VLSpecularFilterNew>& specularFilter() const { return specular_; }

  vl::FilterImagePtr outputImage() const override;

 private:
  std::shared_ptr<VLSpecularFilterNew> specular_;
  mutable std::mutex specularMutex_;
};
