#include "Filters/VLScreenColorFilter.h"

#include "Filters/VLFilterKernels.h"

VL_DEFINE_OBJECT(VLScreenColorFilter, vl::Filter)

void VLScreenColorFilter::registerProperties(vl::ClassInfo&) {}

void VLScreenColorFilter::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    registerFilterClass("VLScreenColorFilter", "VLScreenColorFilter", {vl::FilterCategory::kCompositeOperation},
                        {imageAttribute("inputImage"), imageAttribute("inputBackgroundImage"), imageAttribute("inputMaskImage"),
                         scalarAttribute("inputScale", vl::Value(), vl::Value(), vl::Value())},
                        [] { return std::make_shared<VLScreenColorFilter>(); });
  });
}

VLScreenColorFilter::VLScreenColorFilter() { initialize(); }

vl::FilterPtr VLScreenColorFilter::filterWithName(const std::string& name) const {
  (void)name;
  return vl::Filter::withName("VLScreenColorFilter");
}

vl::Value VLScreenColorFilter::inputScale() const { return inputValue("inputScale"); }

void VLScreenColorFilter::setInputScale(const vl::Value& scale) { setInput("inputScale", scale); }

// Screen kernel on premultiplied components (alpha included), with the
// image pixel a and the background pixel b at the same position:
//   out = a + b - a b
// Never darker than either image; black (or transparent) leaves the other
// unchanged. The output covers the input image's extent.
vl::FilterImagePtr VLScreenColorFilter::outputImage() const {
  vl::FilterImagePtr input = imageInput();
  if (!input) return nullptr;
  vl::FilterImagePtr background = imageInput("inputBackgroundImage");
  auto kernel = [](const vl::Pixel* in, vl::Point) {
    const vl::Pixel& a = in[0];
    const vl::Pixel& b = in[1];
    return vl::Pixel{a.r + b.r - a.r * b.r, a.g + b.g - a.g * b.g, a.b + b.b - a.b * b.b, a.a + b.a - a.a * b.a};
  };
  return VLFilterKernels::applyOverDomain<2>("screenColor", kernel,
                                             {input, background ? background : vl::FilterImage::emptyImage()});
}
