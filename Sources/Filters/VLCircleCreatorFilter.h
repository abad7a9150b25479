#pragma once
// VLCircleCreatorFilter: a disc of one colour filling a size x size square
// whose lower-left corner is the origin (inputs "size", default 256, and
// "color", default opaque white). The base of every shading ball.
#include <mutex>

#include "Platform/ImageFilter/Filter.h"

class VLCircleCreatorFilter : public vl::Filter {
  VL_OBJECT(VLCircleCreatorFilter, vl::Filter)
 public:
  VLCircleCreatorFilter();
  // Registers "VLCircleCreatorFilter" with the engine (once).
  static void initialize();

  vl::FilterImagePtr outputImage() const override;

 private:
  vl::FilterPtr cropFilter_;
  mutable std::mutex cropMutex_;
};
