#pragma once
// VLColorHSBAdjustFilter: the layer colourise. "inputHSBVector" is (X hue turn
// in turns, Y saturation factor, Z brightness shift, W colourise flag);
// "inputRectangle" is accepted without effect. With W > 0 the image is
// recoloured in one hue (monochrome in the colour of hue X, then saturation Y
// and brightness Z); otherwise each pixel's hue turns by X, its saturation is
// multiplied by Y and Z is added to its brightness.
#include "Platform/ImageFilter/Filter.h"

class VLColorHSBAdjustFilter : public vl::Filter {
  VL_OBJECT(VLColorHSBAdjustFilter, vl::Filter)
 public:
  VLColorHSBAdjustFilter();
  // Registers "VLColorHSBAdjustFilter" with the engine (once).
  static void initialize();
  // A new instance, whatever the name (requests made on an instance).
  vl::FilterPtr filterWithName(const std::string& name) const;

  // The neutral values: vector (0, 1, 0, 0), zero rectangle.
  void setDefaults() override;
  vl::FilterImagePtr outputImage() const override;
};
