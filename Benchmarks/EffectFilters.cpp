// A 2000 x 1000 layer with a glow and a drop shadow, rendered into 8-bit
// premultiplied RGBA as the export compositing does: the glow under the
// layer, the drop shadow (the layer's alpha in the shadow colour, blurred and
// moved) under both. Arguments: the glow's blur radius, then its width in
// percent. Items are pixels of the layer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Filters/VLEffectFilters.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterContext.h"

namespace {

constexpr int kWidth = 2000, kHeight = 1000;

// A rounded, gradient-filled badge with 80 pixels of room on every side.
vl::FilterImagePtr layerImage() {
  static vl::FilterImagePtr image = [] {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    const double cx = kWidth / 2.0, cy = kHeight / 2.0, rx = kWidth / 2.0 - 80, ry = kHeight / 2.0 - 80;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Superellipse |dx|^4 + |dy|^4 <= 1, antialiased over about one pixel.
        double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        double f = std::pow(std::pow(std::fabs(dx), 4) + std::pow(std::fabs(dy), 4), 0.25);
        double a = std::clamp((1 - f) * std::min(rx, ry) + 0.5, 0.0, 1.0);
        uint8_t* p = px.data() + (size_t(y) * kWidth + x) * 4;
        uint8_t al = uint8_t(std::lround(a * 255));
        p[0] = uint8_t(al * (0.3 + 0.7 * x / kWidth)), p[1] = uint8_t(al * 0.4), p[2] = uint8_t(al * (1.0 - 0.6 * y / kHeight));
        p[3] = al;
      }
    return vl::FilterImage::imageWithBitmap(px.data(), kWidth, kHeight, size_t(kWidth) * 4);
  }();
  return image;
}

vl::FilterPtr make(const char* name) {
  vl::FilterPtr f = vl::Filter::withName(name);
  if (f) f->setDefaults();
  return f;
}

// The layer over its glow over its drop shadow.
vl::FilterImagePtr composed(double glowBlur, double glowWidth) {
  VLEffectFilters::registerFilters();
  vl::FilterImagePtr layer = layerImage();

  auto glow = make("VLGlowFilter");
  glow->setInputImage(layer);
  glow->setInput("inputWidth", glowWidth);
  glow->setInput("inputBlur", glowBlur);
  glow->setInput("inputColor", vl::Value(vl::FilterColor::make(1, 0.2, 0.1, 1)));
  glow->setInput("inputTintColor", vl::Value(vl::FilterColor::make(1, 0, 1, 1)));
  glow->setInput("inputIsTint", true);

  // Drop shadow: black at 0.8, radius 5, 10 points down and to the right.
  auto tint = make("CIColorMatrix");
  tint->setInputImage(layer);
  tint->setInput("inputRVector", vl::Value(vl::FilterVector::make({0, 0, 0, 0})));
  tint->setInput("inputGVector", vl::Value(vl::FilterVector::make({0, 0, 0, 0})));
  tint->setInput("inputBVector", vl::Value(vl::FilterVector::make({0, 0, 0, 0})));
  tint->setInput("inputAVector", vl::Value(vl::FilterVector::make({0, 0, 0, 0.8})));
  auto blur = make("CIGaussianBlur");
  blur->setInputImage(tint->outputImage());
  blur->setInput("inputRadius", 5.0);
  vl::FilterImagePtr shadow =
      blur->outputImage()->imageByApplyingTransform(vl::AffineTransform::translation(10, -10));

  auto over = make("CISourceOverCompositing");
  over->setInputImage(glow->outputImage());
  over->setInput("inputBackgroundImage", vl::Value(shadow));
  auto top = make("CISourceOverCompositing");
  top->setInputImage(layer);
  top->setInput("inputBackgroundImage", vl::Value(over->outputImage()));
  return top->outputImage();
}

void BM_GlowAndDropShadow(benchmark::State& state) {
  vl::FilterImagePtr image = composed(double(state.range(0)), double(state.range(1)));
  vl::FilterContextOptions options;
  options.cacheBytes = 0;  // every iteration computes the blurs
  vl::FilterContext context(options);
  std::vector<uint8_t> dst(size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    context.render(image, vl::Rect(0, 0, kWidth, kHeight), dst.data(), size_t(kWidth) * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.counters["MPix/s"] =
      benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The glow alone, for comparison.
void BM_Glow(benchmark::State& state) {
  VLEffectFilters::registerFilters();
  auto glow = make("VLGlowFilter");
  glow->setInputImage(layerImage());
  glow->setInput("inputWidth", 7.0);
  glow->setInput("inputBlur", double(state.range(0)));
  vl::FilterImagePtr image = glow->outputImage();
  vl::FilterContextOptions options;
  options.cacheBytes = 0;
  vl::FilterContext context(options);
  std::vector<uint8_t> dst(size_t(kWidth) * kHeight * 4);
  for (auto _ : state) {
    context.render(image, vl::Rect(0, 0, kWidth, kHeight), dst.data(), size_t(kWidth) * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

}  // namespace

BENCHMARK(BM_GlowAndDropShadow)
    ->Args({2, 7})
    ->Args({10, 7})
    ->Args({40, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Glow)->Arg(2)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
