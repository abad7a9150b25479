#pragma once
// VLKeyColorFilter: moves an image from the colour it is dominated by
// ("inputAppropriateColor") towards another ("inputKeyColor") by shifting the
// hue, saturation and brightness of every pixel by the difference of the two
// colours' values.
#include "Platform/ImageFilter/Filter.h"

class VLKeyColorFilter : public vl::Filter {
  VL_OBJECT(VLKeyColorFilter, vl::Filter)
 public:
  VLKeyColorFilter();
  // Registers "VLKeyColorFilter" with the engine (once).
  static void initialize();
  // A new instance, whatever the name (requests made on an instance).
  vl::FilterPtr filterWithName(const std::string& name) const;

  // (dH, dS, dB): key minus appropriate colour in hue, saturation and
  // brightness, each clamped to -1..1. A missing colour counts as the class's
  // colour, cyan.
  std::vector<double> shiftVector() const;

  vl::FilterImagePtr outputImage() const override;
};
