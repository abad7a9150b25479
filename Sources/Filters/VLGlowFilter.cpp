#include "Filters/VLGlowFilter.h"

#include <cmath>

#include "Filters/GlowFilterExpand.h"
#include "Filters/VLFilterKernels.h"

namespace {

using vl::Pixel;
using vl::Point;

// Colorize kernel. With the coverage g = C.a, the glow colour c and the tint
// colour t:
//   tint off: out = c premultiplied, times g
//   tint on:  m = t + (c - t) g  (straight colour and alpha), out = m premultiplied, times g
// so a tinted glow has the glow colour where it is dense (at the shape) and
// turns to the tint colour where it thins out.
vl::FilterImagePtr colorize(const vl::FilterImagePtr& coverage, const vl::FilterColor& color,
                            const vl::FilterColor& tint, float isTint, const vl::Rect& extent) {
  const float c[4] = {float(color.red()), float(color.green()), float(color.blue()), float(color.alpha())};
  const float t[4] = {float(tint.red()), float(tint.green()), float(tint.blue()), float(tint.alpha())};
  const bool tinted = isTint > 0.5f;
  auto kernel = [=](const Pixel* in, Point) {
    const float g = std::clamp(in[0].a, 0.0f, 1.0f);
    if (g <= 0) return Pixel{};
    float m[4];
    for (int i = 0; i < 4; ++i) m[i] = tinted ? t[i] + (c[i] - t[i]) * g : c[i];
    return vl::detail::premultiply(m[0], m[1], m[2], m[3] * g);
  };
  return VLFilterKernels::applyWithExtent<1>("glowColorize", kernel, {coverage->imageByClampingToExtent()}, extent);
}

}  // namespace

VL_DEFINE_OBJECT(VLGlowFilter, vl::Filter)

void VLGlowFilter::registerProperties(vl::ClassInfo&) {}

void VLGlowFilter::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    const vl::Value yellow(vl::FilterColor::make(1, 1, 0, 1));
    registerFilterClass("VLGlowFilter", "VLGlowFilter", {vl::FilterCategory::kCompositeOperation},
                        {imageAttribute("inputImage"), scalarAttribute("inputWidth", 1.0, 0.0, 100.0),
                         scalarAttribute("inputBlur", 0.0, 0.0, 100.0), colorAttribute("inputColor", yellow),
                         colorAttribute("inputTintColor", yellow),
                         scalarAttribute("inputIsTint", false, vl::Value(), vl::Value(), vl::Value(), vl::Value(),
                                     "CIAttributeTypeBoolean"),
                         scalarAttribute("inputCompositeOperation", 0, vl::Value(), vl::Value(), vl::Value(), vl::Value(),
                                     "CIAttributeTypeInteger"),
                         scalarAttribute("inputGlowCompositeOperation", 0, vl::Value(), vl::Value(), vl::Value(),
                                     vl::Value(), "CIAttributeTypeInteger")},
                        [] { return std::make_shared<VLGlowFilter>(); });
  });
}

VLGlowFilter::VLGlowFilter() {
  initialize();
  blurFilter_ = vl::Filter::withName("CIGaussianBlur");
  if (blurFilter_) blurFilter_->setDefaults();
}

// Glow: with the shape image A of extent E,
//   B = Gaussian blur of A with radius "inputBlur"
//   C = clamp(B, "inputWidth" / 100)          (coverage, see GlowFilterExpand::clamp)
//   out = colorize(C, colour, tint colour, tint flag), cropped to E.
vl::FilterImagePtr VLGlowFilter::outputImage() const {
  vl::FilterImagePtr input = imageInput();
  const vl::Rect extent = input ? input->extent() : vl::Rect();
  vl::FilterImagePtr blurred;
  {
    std::lock_guard<std::mutex> lock(blurMutex_);
    if (blurFilter_) {
      blurFilter_->setInputImage(input ? input : vl::FilterImage::emptyImage());
      blurFilter_->setInput("inputRadius", numberInput("inputBlur", 0));
      blurred = blurFilter_->outputImage();
    }
  }
  if (!blurred) blurred = input ? input : vl::FilterImage::emptyImage();
  const float w = float(numberInput("inputWidth", 1) / 100.0);
  vl::FilterImagePtr coverage = GlowFilterExpand::clamp(blurred, std::isfinite(w) ? w : 0.0f, extent);
  auto color = colorInput("inputColor");
  auto tint = colorInput("inputTintColor");
  const vl::FilterColor yellow(1, 1, 0, 1);
  return colorize(coverage, color ? *color : yellow, tint ? *tint : yellow,
                  numberInput("inputIsTint", 0) != 0 ? 1.0f : 0.0f, extent);
}

vl::Rect VLGlowFilter::regionOfInset2(int, const vl::Rect& destRect, const vl::Value&) const {
  const double n = std::floor(numberInput("inputWidth", 1));
  return destRect.insetBy(-n, -n);
}
