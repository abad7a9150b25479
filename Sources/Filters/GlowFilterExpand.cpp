/*
 * Three per-pixel steps for building glows and inner shadows, each returning a new image over the
 * extent the caller passes. They share no state and work on premultiplied pixels, so colour has to
 * be scaled together with alpha. Missing images are replaced by an empty image or lead to one,
 * never to a null result.
 */
#include "Filters/GlowFilterExpand.h"

#include <cmath>

#include "Filters/VLFilterKernels.h"
#include "Platform/Graphics/AffineTransform.h"

namespace GlowFilterExpand {

using vl::Pixel;
using vl::Point;

vl::FilterImagePtr clamp(const vl::FilterImagePtr& blurred, float spread, const vl::Rect& extent) {
  if (!blurred) return vl::FilterImage::emptyImage();
  // With spread 0.5, k is 2: alpha 0.3 becomes 0.6 and 0.7 is capped at 1. The 1/255 floor avoids
  // dividing by zero at spread 1, where k is 255.
  const float k = 1.0f / std::max(1.0f - std::clamp(spread, 0.0f, 1.0f), 1.0f / 255.0f);
  auto kernel = [k](const Pixel* in, Point) {
    const Pixel& b = in[0];
    // Also protects the division by b.a below.
    if (b.a <= 0) return Pixel{};
    const float g = std::min(1.0f, b.a * k);
    const float s = g / b.a;  // straight colour times the new alpha
    return Pixel{std::min(b.r * s, g), std::min(b.g * s, g), std::min(b.b * s, g), g};
  };
  return VLFilterKernels::applyWithExtent<1>("glowClamp", kernel, {blurred->imageByClampingToExtent()}, extent);
}

vl::FilterImagePtr invert(const vl::FilterImagePtr& shape, const vl::FilterColor& color, double offset,
                          double angle, const vl::Rect& extent) {
  const Pixel c = VLFilterKernels::premultipliedColor(color);
  vl::FilterImagePtr source = shape ? shape : vl::FilterImage::emptyImage();
  // A transparent image clamps to nothing; its complement is the colour everywhere.
  if (!source->extent().isEmpty()) {
    // Clamping comes before the move, so the strip uncovered by the displacement repeats the
    // shape's edge alpha instead of reading as transparent. A non-finite displacement is skipped
    // and leaves the shape in place.
    source = source->imageByClampingToExtent();
    const double dx = offset * std::cos(angle), dy = offset * std::sin(angle);
    if (std::isfinite(dx) && std::isfinite(dy) && (dx != 0 || dy != 0)) {
      source = source->imageByApplyingTransform(vl::AffineTransform::translation(dx, dy));
    }
  }
  auto kernel = [c](const Pixel* in, Point) {
    const float k = 1.0f - std::clamp(in[0].a, 0.0f, 1.0f);
    return Pixel{c.r * k, c.g * k, c.b * k, c.a * k};
  };
  return VLFilterKernels::applyWithExtent<1>("innerShadowInvert", kernel, {source}, extent);
}

vl::FilterImagePtr mask(const vl::FilterImagePtr& shadow, const vl::FilterImagePtr& shape, const vl::Rect& extent) {
  if (!shadow || !shape) return vl::FilterImage::emptyImage();
  auto kernel = [](const Pixel* in, Point) {
    const float m = std::clamp(in[1].a, 0.0f, 1.0f);
    return Pixel{in[0].r * m, in[0].g * m, in[0].b * m, in[0].a * m};
  };
  // The shape is not clamped, so beyond its extent its alpha reads 0 and the shadow is cut off
  // there.
  return VLFilterKernels::applyWithExtent<2>("innerShadowMask", kernel, {shadow->imageByClampingToExtent(), shape},
                                             extent);
}

}  // namespace GlowFilterExpand
