#pragma once
// VLScreenColorFilter: the input image screened with a background image
// ("inputImage", "inputBackgroundImage"; "inputMaskImage" and "inputScale" are
// accepted without effect).
#include "Platform/ImageFilter/Filter.h"

class VLScreenColorFilter : public vl::Filter {
  VL_OBJECT(VLScreenColorFilter, vl::Filter)
 public:
  VLScreenColorFilter();
  // Registers "VLScreenColorFilter" with the engine (once).
  static void initialize();
  // A new instance, whatever the name (requests made on an instance).
  vl::FilterPtr filterWithName(const std::string& name) const;

  vl::Value inputScale() const;
  void setInputScale(const vl::Value& scale);

  vl::FilterImagePtr outputImage() const override;
};
