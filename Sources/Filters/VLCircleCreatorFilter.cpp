/*
 * Produces a solid disc in two steps: a generator kernel computes colour and edge coverage over an
 * unbounded plane, then a crop limits the result to the square at the origin. The constructor
 * registers the class and prepares one crop filter per instance, which outputImage() reconfigures
 * under a mutex on each call.
 */
#include "Filters/VLCircleCreatorFilter.h"

#include <cmath>

#include "Filters/VLFilterKernels.h"

namespace {

using vl::Pixel;
using vl::Point;

// Circle kernel, an unbounded image. With the diameter n, the centre
// c = (n/2, n/2) and the colour k:
//   coverage(p) = clamp(n/2 - |p - c| + 0.5, 0, 1)
//   out = k premultiplied, times coverage
// (a disc whose edge is antialiased over one pixel).
vl::FilterImagePtr circle(double size, const vl::FilterColor& color) {
  const Pixel k = VLFilterKernels::premultipliedColor(color);
  const double r = std::max(0.0, size) / 2;
  auto kernel = [k, r](const Pixel*, Point p) {
    const double dx = p.x - r, dy = p.y - r;
    // Half a pixel is added so coverage is 0.5 exactly on the rim: with size 256 (r = 128),
    // distance 127.5 gives 1, 128 gives 0.5 and 128.5 gives 0.
    const float cov = float(std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0));
    return Pixel{k.r * cov, k.g * cov, k.b * cov, k.a * cov};
  };
  // With no input there is no domain to take an extent from, so one must be given; the caller has
  // to crop the infinite result.
  return VLFilterKernels::applyWithExtent<0>("circle", kernel, {}, vl::infiniteRect());
}

}  // namespace

VL_DEFINE_OBJECT(VLCircleCreatorFilter, vl::Filter)

void VLCircleCreatorFilter::registerProperties(vl::ClassInfo&) {}

void VLCircleCreatorFilter::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    using namespace vl::FilterCategory;
    registerFilterClass("VLCircleCreatorFilter", "Circle Creator Filter",
                        {kColorAdjustment, kStillImage, kInterlaced, kNonSquarePixels},
                        {scalarAttribute("size", 256.0, 0.0, 1024.0, 0.0, 1024.0),
                         colorAttribute("color", vl::Value(vl::FilterColor::make(1, 1, 1, 1)))},
                        [] { return std::make_shared<VLCircleCreatorFilter>(); });
  });
}

VLCircleCreatorFilter::VLCircleCreatorFilter() {
  initialize();
  cropFilter_ = vl::Filter::withName("CICrop");
  if (cropFilter_) cropFilter_->setDefaults();
}

vl::FilterImagePtr VLCircleCreatorFilter::outputImage() const {
  double size = numberInput("size", 256);
  // NaN, infinite and negative sizes become 0, which makes the crop square empty.
  if (!std::isfinite(size) || size < 0) size = 0;
  auto color = colorInput("color");
  vl::FilterImagePtr disc = circle(size, color ? *color : vl::FilterColor(1, 1, 1, 1));
  if (!cropFilter_) return disc->imageByCroppingToRect(vl::Rect(0, 0, size, size));
  // The crop filter is shared by all calls on this instance, so setting its inputs and reading its
  // output must stay under one lock; otherwise one call's disc could be cropped to another's size.
  std::lock_guard<std::mutex> lock(cropMutex_);
  cropFilter_->setInputImage(disc);
  cropFilter_->setInput("inputRectangle", vl::Value(vl::FilterVector::withRect(vl::Rect(0, 0, size, size))));
  return cropFilter_->outputImage();
}
