#include "Filters/VLExtentStrokeFilter.h"

#include <cmath>

#include "Filters/VLFilterKernels.h"

namespace {

using vl::Pixel;
using vl::PixelBuffer;
using vl::PixelRect;

// One pass of the stroke kernel. With a(x, y) the alpha of the previous
// result, the weights (kx, ky) of the diagonal neighbours and the colour k:
//   m = max( a(x±1, y), a(x, y±1), (kx + ky) * max a(x±1, y±1) )
//   out = p + k premultiplied * m * (1 - p.a)
// The stroke goes behind what is there and grows one pixel per pass; the
// diagonals count at half strength (0.25 + 0.25), which rounds the corners.
class ExtentStrokeOperator final : public vl::ImageOperator {
 public:
  ExtentStrokeOperator(float kx, float ky, Pixel color) : diagonal_(std::clamp(kx + ky, 0.0f, 1.0f)), color_(color) {}
  const char* name() const override { return "extentStroke"; }
  vl::Rect outputExtent(const std::vector<vl::Rect>& in) const override { return in[0]; }
  PixelRect regionOfInterest(size_t, const PixelRect& dest) const override { return dest.grownBy(1, 1); }
  void render(const std::vector<const PixelBuffer*>& in, PixelBuffer& out, const vl::RenderInfo& info) const override {
    const PixelBuffer& src = *in[0];
    const PixelRect r = out.rect();
    info.parallelRows(r, [&](int64_t y0, int64_t y1) {
      for (int64_t y = y0; y < y1; ++y) {
        float* dst = out.row(y);
        for (int64_t x = r.x; x < r.maxX(); ++x) {
          const Pixel p = src.pixel(x, y);
          float m = std::max({src.pixel(x - 1, y).a, src.pixel(x + 1, y).a, src.pixel(x, y - 1).a,
                              src.pixel(x, y + 1).a});
          const float d = std::max({src.pixel(x - 1, y - 1).a, src.pixel(x + 1, y - 1).a,
                                    src.pixel(x - 1, y + 1).a, src.pixel(x + 1, y + 1).a});
          m = std::clamp(std::max(m, diagonal_ * d), 0.0f, 1.0f);
          const float k = m * (1.0f - std::clamp(p.a, 0.0f, 1.0f));
          vl::detail::storePixel(dst + (x - r.x) * 4, Pixel{p.r + color_.r * k, p.g + color_.g * k,
                                                            p.b + color_.b * k, p.a + color_.a * k});
        }
      }
    });
  }

 private:
  float diagonal_;
  Pixel color_;
};

// More passes than any image is wide only repeat the last one.
constexpr int kMaxPasses = 4096;

}  // namespace

VL_DEFINE_OBJECT(VLExtentStrokeFilter, vl::Filter)

void VLExtentStrokeFilter::registerProperties(vl::ClassInfo&) {}

void VLExtentStrokeFilter::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace VLFilterKernels;
    registerFilterClass("VLExtentStroke", "VLExtentStroke", {vl::FilterCategory::kGeometryAdjustment},
                        {imageAttribute("inputImage"), scalarAttribute("inputWidth", vl::Value(), vl::Value(), vl::Value()),
                         colorAttribute("inputColor", vl::Value())},
                        [] { return std::make_shared<VLExtentStrokeFilter>(); });
  });
}

VLExtentStrokeFilter::VLExtentStrokeFilter() { initialize(); }

vl::FilterPtr VLExtentStrokeFilter::filterWithName(const std::string& name) const {
  (void)name;
  return vl::Filter::withName("VLExtentStroke");
}

vl::FilterImagePtr VLExtentStrokeFilter::outputImage() const {
  vl::FilterImagePtr input = imageInput();
  if (!input) return nullptr;
  const double width = numberInput("inputWidth", 0);
  if (!(width >= 1)) return input;  // also for NaN
  const int passes = int(std::min(std::floor(width), double(kMaxPasses)));
  auto color = colorInput("inputColor");
  const Pixel k = color ? VLFilterKernels::premultipliedColor(*color) : Pixel{0, 0, 0, 1};
  auto op = std::make_shared<ExtentStrokeOperator>(0.25f, 0.25f, k);
  vl::FilterImagePtr image = input;
  for (int i = 0; i < passes; ++i) image = vl::FilterImage::imageWithOperator(op, {image});
  return image;
}
