#include "Filters/TransparentGifFilter.h"

#include "Filters/VLFilterKernels.h"

VL_DEFINE_OBJECT(TransparentGifFilter, vl::Filter)

void TransparentGifFilter::registerProperties(vl::ClassInfo&) {}

void TransparentGifFilter::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    registerFilterClass("TransparentGifFilter", "Transparent GIF Filter", {vl::FilterCategory::kNonSquarePixels},
                        {imageAttribute("inputImage"), scalarAttribute("inputTolerance", 0.0, -0.1, 1.0, -0.1, 1.0)},
                        [] { return std::make_shared<TransparentGifFilter>(); });
  });
}

TransparentGifFilter::TransparentGifFilter() { initialize(); }

vl::FilterPtr TransparentGifFilter::filterWithName(const std::string& name) const {
  (void)name;
  return vl::Filter::withName("TransparentGifFilter");
}

// reduceTransparent: alpha becomes 1 where it is greater than the tolerance
// and 0 elsewhere. The colour components are kept as straight colour, so an
// edge pixel keeps its hue when it becomes opaque (a pixel that was fully
// transparent becomes opaque black); a transparent result carries no colour.
vl::FilterImagePtr TransparentGifFilter::outputImage() const {
  vl::FilterImagePtr input = imageInput();
  if (!input) return nullptr;
  double t = numberInput("inputTolerance", 0);
  if (std::isnan(t)) t = 0;
  const float tolerance = float(t);
  auto kernel = [tolerance](const vl::Pixel* in, vl::Point) {
    const vl::Pixel& p = in[0];
    if (!(p.a > tolerance)) return vl::Pixel{};
    const auto c = vl::detail::unpremultiply(p);
    return vl::Pixel{c.r, c.g, c.b, 1.0f};
  };
  return VLFilterKernels::applyOverDomain<1>("reduceTransparent", kernel, {input});
}
