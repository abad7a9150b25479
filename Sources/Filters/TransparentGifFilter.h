#pragma once
// TransparentGifFilter: makes every pixel fully opaque or fully transparent,
// as a GIF palette needs: opaque where its alpha is above "inputTolerance"
// (-0.1..1, default 0), transparent elsewhere.
#include "Platform/ImageFilter/Filter.h"

class TransparentGifFilter : public vl::Filter {
  VL_OBJECT(TransparentGifFilter, vl::Filter)
 public:
  TransparentGifFilter();
  // Registers "TransparentGifFilter" with the engine (once).
  static void initialize();
  // A new instance, whatever the name (requests made on an instance).
  vl::FilterPtr filterWithName(const std::string& name) const;

  vl::FilterImagePtr outputImage() const override;
};
