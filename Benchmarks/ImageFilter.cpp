// Gaussian blur of a 4096 x 4096 image at several radii, rendered over the
// image's own rectangle into 8-bit premultiplied RGBA. Items are pixels, so
// the reported rate is in pixels per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterContext.h"

namespace {

constexpr int kSide = 4096;

vl::FilterImagePtr sourceImage() {
  static vl::FilterImagePtr image = [] {
    std::vector<uint8_t> px(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        uint8_t* p = px.data() + (size_t(y) * kSide + x) * 4;
        uint8_t a = uint8_t(((x / 64 + y / 64) % 2) ? 255 : (x * 7 + y * 3) & 0xff);
        p[0] = uint8_t((x * a) / 4096), p[1] = uint8_t((y * a) / 4096), p[2] = uint8_t(a / 2), p[3] = a;
      }
    return vl::FilterImage::imageWithBitmap(px.data(), kSide, kSide, size_t(kSide) * 4);
  }();
  return image;
}

void BM_GaussianBlur(benchmark::State& state) {
  auto blur = vl::Filter::withName("CIGaussianBlur");
  blur->setInputImage(sourceImage());
  blur->setInput("inputRadius", double(state.range(0)));
  auto out = blur->outputImage();
  vl::FilterContextOptions options;
  options.cacheBytes = 0;  // every iteration computes the blur
  options.threadCount = int(state.range(1));  // 0: every core
  vl::FilterContext context(options);
  std::vector<uint8_t> dst(size_t(kSide) * kSide * 4);
  // One render before timing, so that the pixel pool holds its buffers: the
  // figures are the steady state of repeated renders.
  context.render(out, vl::Rect(0, 0, kSide, kSide), dst.data(), size_t(kSide) * 4);
  for (auto _ : state) {
    context.render(out, vl::Rect(0, 0, kSide, kSide), dst.data(), size_t(kSide) * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
  state.counters["MPix/s"] = benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Arguments: radius, threads (0: every core, 1: the calling thread only).
BENCHMARK(BM_GaussianBlur)
    ->ArgsProduct({{2, 20, 200}, {0, 1}})
    ->ArgNames({"radius", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
