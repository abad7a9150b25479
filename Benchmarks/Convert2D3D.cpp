// Converting a 2D text layer to 3D: the model step (3D provider, the 3D style
// with its private scene and units, the plain material preset) and the same
// followed by the first render of the new 3D layer at 600 x 240 pixels (mesh
// build, upload, lights, shadow textures, read-back). Needs Xvfb (started
// privately).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>

#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Ogre/VL3Renderer3D.h"
#include "Support/BenchXvfb.cpp.inc"
#include "Support/BenchmarkContent.h"

namespace {

bool startEngine() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (!vlbench::startXvfb()) return false;
  static QGuiApplication app(argc, argv);
  VL3Renderer3D::sharedRenderer3D();
  return true;
}

std::shared_ptr<VL3Layer> textLayer2D() {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(bench::dejaVuText("Vellora", 60)));
  layer->setOriginPoint({0, 0});
  layer->setSize({600, 240});
  return layer;
}

// Argument: 0 the conversion only, 1 the conversion and the first render.
void BM_Convert2D3DTextLayer(benchmark::State& state) {
  if (!startEngine()) {
    state.SkipWithError("no X display for the 3D engine");
    return;
  }
  const bool render = state.range(0) != 0;
  bool rendered = true;
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<VL3Layer> layer = textLayer2D();
    state.ResumeTiming();
    layer->convert2D3D();
    if (render) {
      VLLayerPixels pixels;
      layer->styleUnit3D()->renderToTextureInRect(vl::Rect(0, 0, 600, 240), 1, nullptr, nullptr, &pixels);
      rendered = rendered && !pixels.isEmpty();
    }
    benchmark::DoNotOptimize(layer->styleUnit3D().get());
    state.PauseTiming();
    layer.reset();
    state.ResumeTiming();
  }
  if (!rendered) state.SkipWithError("a converted layer did not render");
}
BENCHMARK(BM_Convert2D3DTextLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
