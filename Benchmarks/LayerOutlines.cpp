// A text layer's outline through the 2D data provider: a repeated request for
// the same size answers the cache; alternating two sizes rebuilds each time.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TextDataSource.h"

#include "Support/OffscreenBenchmark.h"

namespace {

std::shared_ptr<VL3Layer> textLayer() {
  VL3Layer::setDefaultTextFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  auto layer = VL3Layer::defaultLayer3D(false, {800, 600});
  auto source = std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource());
  source->setText(VL3Layer::defaultAttributedString("Headline text 2024", 48));
  return layer;
}

void BM_SameSize(benchmark::State& state) {
  auto layer = textLayer();
  auto provider = layer->dataProvider2D();
  provider->bezierPathForSize({400, 100});
  for (auto _ : state) benchmark::DoNotOptimize(provider->bezierPathForSize({400, 100}));
}
BENCHMARK(BM_SameSize);

void BM_AlternatingSizes(benchmark::State& state) {
  auto layer = textLayer();
  auto provider = layer->dataProvider2D();
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    benchmark::DoNotOptimize(provider->bezierPathForSize(flip ? vl::Size{400, 100} : vl::Size{401, 100}));
  }
}
BENCHMARK(BM_AlternatingSizes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
