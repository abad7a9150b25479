#pragma once
// ConusFilter: the height map of a ball profile ("inputNumberShape": 0 sphere,
// 1 cone, 2 cosine profile, which shares the cone's map), made from the
// bundle image "circle" once per map and kept for the life of the process.
// Any other number logs "error num in ConusFilter" and answers nothing.
#include "Platform/ImageFilter/Filter.h"

class ConusFilter : public vl::Filter {
  VL_OBJECT(ConusFilter, vl::Filter)
 public:
  ConusFilter();
  // Registers "ConusFilter" with the engine (once).
  static void initialize();

  vl::FilterImagePtr outputImage() const override;

  // The bundle image the maps are made from: the registered image "circle",
  // or, when none is registered, a white disc on transparent 256 x 256 pixels
  // that is then registered under that name.
  static vl::FilterImagePtr circleImage();
};
