#pragma once
// VLBlendWithMask: the input image kept where a mask is white, with the mask
// taken at a scale ("inputImage", "inputMaskImage", "inputScale").
#include "Platform/ImageFilter/Filter.h"

class VLBlendWithMask : public vl::Filter {
  VL_OBJECT(VLBlendWithMask, vl::Filter)
 public:
  VLBlendWithMask();
  // Registers "VLBlendWithMask" with the engine (once).
  static void initialize();
  // A new instance, whatever the name (requests made on an instance).
  vl::FilterPtr filterWithName(const std::string& name) const;

  vl::Value inputScale() const;
  void setInputScale(const vl::Value& scale);

  vl::FilterImagePtr outputImage() const override;
};
