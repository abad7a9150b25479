#pragma once
// VLExtentStrokeFilter (registered as "VLExtentStroke"): grows a shape's
// outline by one pixel per pass in a colour, floor("inputWidth") passes, inside
// the input image's extent ("inputImage", "inputWidth", "inputColor").
#include "Platform/ImageFilter/Filter.h"

class VLExtentStrokeFilter : public vl::Filter {
  VL_OBJECT(VLExtentStrokeFilter, vl::Filter)
 public:
  VLExtentStrokeFilter();
  // Registers "VLExtentStroke" with the engine (once).
  static void initialize();
  // A new instance, whatever the name (requests made on an instance).
  vl::FilterPtr filterWithName(const std::string& name) const;

  vl::FilterImagePtr outputImage() const override;
};
