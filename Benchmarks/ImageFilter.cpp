// Gaussian blur of a 4096 x 4096 image at several radii, rendered over the
// image's own rectangle into 8-bit premultiplied RGBA, and the import of an
// 8-bit bitmap of that size. Items are pixels, so the reported rate is in
// pixels per second.
//
//   bench_ImageFilter --blur IN OUT SIGMA THREADS
//       blurs the 4096 x 4096 RGBA bytes of file IN into file OUT once on
//       THREADS threads (0: every core), the timed peer run of Benchmarks/peers.sh
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/ImageFilter/GaussianBlur.h"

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

void BM_ImportBitmap(benchmark::State& state) {
  std::vector<uint8_t> px(size_t(kSide) * kSide * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 2654435761u) >> 24);
  for (auto _ : state) {
    auto image = vl::FilterImage::imageWithBitmap(px.data(), kSide, kSide, size_t(kSide) * 4,
                                                  vl::BitmapFormat::RGBA8);
    benchmark::DoNotOptimize(image.get());
  }
  state.counters["MPix/s"] = benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImportBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

// Blurs the file in the way the peer does: the input mapped and read where it
// lies, the output made in bands of rows from the top, each band written
// as soon as it is made. As the peer reads its input through windows it lets
// go of, the rows of the mapping no band below can reach any more are given
// back once each band is written (read again from the file, should anything
// still ask for them).
int blurOnce(const char* in, const char* out, double sigma, int threads) {
  const size_t bytes = size_t(kSide) * kSide * 4;
  const int fd = open(in, O_RDONLY);
  if (fd < 0) return 1;
  void* mapped = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return 1;
  std::shared_ptr<const uint8_t> pixels(static_cast<const uint8_t*>(mapped),
                                        [bytes](const uint8_t* p) { munmap(const_cast<uint8_t*>(p), bytes); });
  auto blur = vl::Filter::withName("CIGaussianBlur");
  blur->setInputImage(vl::FilterImage::imageWithBitmapData(std::move(pixels), kSide, kSide, size_t(kSide) * 4));
  blur->setInput("inputRadius", sigma);
  const vl::FilterImagePtr image = blur->outputImage();
  vl::FilterContextOptions options;
  options.cacheBytes = 0;
  options.threadCount = threads;
  vl::FilterContext context(options);
  std::ofstream o(out, std::ios::binary);
  const size_t rowBytes = size_t(kSide) * 4, page = size_t(sysconf(_SC_PAGESIZE));
  const int64_t reach = vl::GaussianBlurOperator::reachForRadius(sigma);
  auto* const base = static_cast<uint8_t*>(mapped);
  int64_t written = 0;
  size_t released = 0;
  // The sink runs on a render thread while the bands below are made.
  const bool ok = context.renderInBands(image, vl::Rect(0, 0, kSide, kSide), [&](const uint8_t* p, int64_t rows) {
    o.write(reinterpret_cast<const char*>(p), std::streamsize(rows * kSide * 4));
    written += rows;
    const size_t done = size_t(std::max<int64_t>(0, written - reach - 1)) * rowBytes / page * page;
    if (done > released && madvise(base + released, done - released, MADV_DONTNEED) == 0) released = done;
  });
  return ok && o ? 0 : 1;
}

}  // namespace

// Arguments: radius, threads (0: every core, 1: the calling thread only).
BENCHMARK(BM_GaussianBlur)
    ->ArgsProduct({{2, 20, 200}, {0, 1}})
    ->ArgNames({"radius", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--blur") == 0)
    return blurOnce(argv[2], argv[3], std::atof(argv[4]), std::atoi(argv[5]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
