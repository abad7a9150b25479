#pragma once
// VLSpecularFilterNew: adds one light to a ball image ("inputImage", a disc of
// diameter "size" whose lower-left corner is the origin). The light has the
// colour "specColor" and comes from "azimuth" (radians around the ball) and
// "elevation" (radians, 0 and pi on the horizon, pi/2 straight at the viewer);
// "specShine" sharpens its highlight, "spot" (0..1) is the size of a hard spot
// and "border" (0..1) the soft part of the spot's edge. One kernel per ball
// profile: 0 sphere, 1 cone, 2 cosine profile.
#include <atomic>
#include <cstddef>
#include <vector>

#include "Platform/ImageFilter/Filter.h"

class VLSpecularFilterNew : public vl::Filter {
  VL_OBJECT(VLSpecularFilterNew, vl::Filter)
 public:
  VLSpecularFilterNew();
  // Registers "VLSpecularFilterNew" with the engine (once).
  static void initialize();
  // Attribute entries of the light's colour (under colorKey), azimuth,
  // elevation, shine, spot and border, shared with CustomShaderFilter.
  static std::vector<vl::FilterInputAttribute> lightAttributes(const char* colorKey);
  // The number of kernels, one per ball profile.
  static size_t kernelCount();

  // Chooses the kernel of a ball profile; a number outside the kernels keeps the active one.
  void setKernelNumber(long number);
  long activeKernel() const { return activeKernel_.load(); }

  vl::FilterImagePtr outputImage() const override;

 private:
  std::atomic<long> activeKernel_{0};
};
