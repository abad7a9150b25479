#pragma once
// The kernels the glow and the inner shadow share: clamp (coverage from a
// blurred image and a spread), invert (the coloured complement of a shape,
// displaced) and mask (keep only what lies over the shape).
#include "Platform/ImageFilter/FilterImage.h"
#include "Platform/ImageFilter/FilterValues.h"

namespace GlowFilterExpand {

// Clamp kernel. For the blurred image B and the spread w (0..1):
//   k = 1 / max(1 - w, 1/255)
//   g = min(1, B.a * k)
//   out = the straight colour of B with alpha g (premultiplied again).
// w = 0 keeps B's coverage, w = 1 makes every pixel the blur reaches at all
// (alpha of at least 1/255) fully covered: the spread pushes the blur's soft
// fall-off outwards. B is read through a clamped sampler; the output has extent E.
vl::FilterImagePtr clamp(const vl::FilterImagePtr& blurred, float spread, const vl::Rect& extent);

// Invert kernel. With the shape A (clamped sampler), colour c, offset o and
// angle t (radians, counter-clockwise from +x, y up), d = o (cos t, sin t):
//   out(p) = c premultiplied, times 1 - A.a(p - d)
// that is, the coloured outside of the shape moved by d. Extent E.
vl::FilterImagePtr invert(const vl::FilterImagePtr& shape, const vl::FilterColor& color, double offset,
                          double angle, const vl::Rect& extent);

// Mask kernel. out(p) = C(p) * S.a(p): the shadow C (clamped sampler) kept
// where the shape S (plain sampler) is opaque. Extent E.
vl::FilterImagePtr mask(const vl::FilterImagePtr& shadow, const vl::FilterImagePtr& shape, const vl::Rect& extent);

}  // namespace GlowFilterExpand
