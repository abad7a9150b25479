#include "Filters/VLInnerShadowFilter.h"

#include <cmath>

#include "Filters/GlowFilterExpand.h"
#include "Filters/VLFilterKernels.h"

VL_DEFINE_OBJECT(VLInnerShadowFilter, vl::Filter)

void VLInnerShadowFilter::registerProperties(vl::ClassInfo&) {}

void VLInnerShadowFilter::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    registerFilterClass("VLInnerShadowFilter", "VLInnerShadowFilter", {vl::FilterCategory::kCompositeOperation},
                        {imageAttribute("inputImage"), scalarAttribute("inputWidth", 1.0, 0.0, 100.0),
                         scalarAttribute("inputBlur", 0.0, 0.0, 100.0), scalarAttribute("inputOffset", 0.0, 0.0, 100.0),
                         scalarAttribute("inputAzimuth", 0.0, 0.0, 360.0),
                         colorAttribute("inputColor", vl::Value(vl::FilterColor::make(1, 1, 0, 1)))},
                        [] { return std::make_shared<VLInnerShadowFilter>(); });
  });
}

VLInnerShadowFilter::VLInnerShadowFilter() {
  initialize();
  blurFilter_ = vl::Filter::withName("CIGaussianBlur");
  if (blurFilter_) blurFilter_->setDefaults();
}

// Inner shadow: with the shape image A of extent E, colour c, offset o,
// direction t, blur radius r and spread w = "inputWidth" / 100:
//   I = c (1 - A.a(p - d)),  d = o (cos t, sin t)   (the outside, moved by d)
//   B = Gaussian blur of I with radius r
//   C = clamp(B, w)                                  (spread coverage)
//   out = C * A.a                                    (only over the shape), extent E.
// A pixel of the shape is shadowed when the pixel at distance o against the
// direction lies outside the shape: the shadow hugs the edges that face away
// from d and grows with the offset.
vl::FilterImagePtr VLInnerShadowFilter::outputImage() const {
  vl::FilterImagePtr input = imageInput();
  const vl::Rect extent = input ? input->extent() : vl::Rect();
  auto color = colorInput("inputColor");
  const vl::FilterColor yellow(1, 1, 0, 1);
  double offset = numberInput("inputOffset", 0), angle = numberInput("inputAzimuth", 0);
  if (!std::isfinite(offset)) offset = 0;
  if (!std::isfinite(angle)) angle = 0;
  vl::FilterImagePtr inverted = GlowFilterExpand::invert(input, color ? *color : yellow, offset, angle, extent);
  vl::FilterImagePtr blurred;
  {
    std::lock_guard<std::mutex> lock(blurMutex_);
    if (blurFilter_) {
      blurFilter_->setInputImage(inverted);
      blurFilter_->setInput("inputRadius", numberInput("inputBlur", 0));
      blurred = blurFilter_->outputImage();
    }
  }
  if (!blurred) blurred = inverted;
  const float w = float(numberInput("inputWidth", 1) / 100.0);
  vl::FilterImagePtr spread = GlowFilterExpand::clamp(blurred, std::isfinite(w) ? w : 0.0f, extent);
  return GlowFilterExpand::mask(spread, input ? input : vl::FilterImage::emptyImage(), extent);
}

vl::Rect VLInnerShadowFilter::regionOfInset2(int, const vl::Rect& destRect, const vl::Value&) const {
  const double n = std::floor(numberInput("inputWidth", 1));
  return destRect.insetBy(-n, -n);
}
