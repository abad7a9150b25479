// The 3D export: a page with one 3D text layer (lit, shadowed, glowing)
// exported as PNG at 144 and 300 dpi, rendered in tiles of at most 1024
// pixels a side (the tiles, time and the process's peak memory), an A4 page
// with three such layers at 300 dpi, and one material preview of a bundled
// preset. Needs Xvfb (started privately).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "Core3/VL3Document.h"
#include "Core3/VL3ExportTiles.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaterialPreviewMaker.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Ogre/VL3Renderer3D.h"
#include "Support/BenchXvfb.cpp.inc"
#include "Support/BenchmarkContent.h"
#include "Support/OffscreenBenchmark.h"
#include "VLWorkspace.h"

namespace {

constexpr const char* kPNG = "public.png";
constexpr double kDpi = 300;

double peakMiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::shared_ptr<VL3Layer> layer3D(const std::string& text, vl::Point origin, vl::Size size) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init3D();
  layer->setDataSource(VL3TextDataSource::initWithText(bench::dejaVuText(text, 60)));
  layer->setOriginPoint(origin);
  layer->setSize(size);
  VL3StyleUnit3D& style = *layer->styleUnit3D();
  style.materialUnit()->setDiffuseColor(vl::Color::rgb(0.85, 0.6, 0.25, 1));
  style.shadowUnit()->setShowShadow(true);
  style.glowUnit()->setShowGlowEffect(true);
  style.glowUnit()->setGlowEffectBrightness(0.5f);
  return layer;
}

// An 8 x 6 inch page, the 3D text over most of it.
std::shared_ptr<VL3Document> page3D() {
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({576, 432}, 3);
  doc->addLayer(layer3D("Vellora", {20, 20}, {536, 392}));
  doc->setExportDocumentType(std::string(kPNG));
  return doc;
}

// An A4 page (595 x 842 points) with three 3D text layers one above the other.
std::shared_ptr<VL3Document> a4Page3D() {
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({595, 842}, 3);
  const char* words[] = {"Vellora", "Three", "Layers"};
  for (int i = 0; i < 3; ++i) doc->addLayer(layer3D(words[i], {40, 40 + i * 260.0}, {515, 240}));
  doc->setExportDocumentType(std::string(kPNG));
  return doc;
}

void exportTimed(benchmark::State& state, VL3Document& doc, vl::Size page, double dpi) {
  VLWorkspace::setExportResolution(dpi, kPNG);
  const int w = int(std::round(page.width * dpi / 72)), h = int(std::round(page.height * dpi / 72));
  size_t bytes = 0;
  for (auto _ : state) {
    std::optional<vl::Data> png = doc.dataOfType(kPNG);
    if (!png) {
      state.SkipWithError("the export failed");
      return;
    }
    bytes = png->size();
  }
  state.counters["pixels"] = double(w) * h;
  state.counters["tiles"] = double(VL3ExportTiles::tiles(w, h).size());
  state.counters["png_KiB"] = double(bytes) / 1024;
  state.counters["peak_rss_MiB"] = peakMiB();
}

void BM_Export3DLayerPNG300dpi(benchmark::State& state) { exportTimed(state, *page3D(), {576, 432}, kDpi); }

void BM_Export3DLayerPNG144dpi(benchmark::State& state) { exportTimed(state, *page3D(), {576, 432}, 144); }
BENCHMARK(BM_Export3DLayerPNG144dpi)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportA4ThreeLayers3DPNG300dpi(benchmark::State& state) { exportTimed(state, *a4Page3D(), {595, 842}, kDpi); }
BENCHMARK(BM_ExportA4ThreeLayers3DPNG300dpi)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK(BM_Export3DLayerPNG300dpi)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MaterialPreview(benchmark::State& state) {
  VL3MaterialUnit3D unit;
  if (!unit.loadFromFile("Metal/Gold")) {
    state.SkipWithError("the preset is missing");
    return;
  }
  VL3MaterialPreviewMaker::sharedMaker();  // the scene is made once, outside the loop
  for (auto _ : state) benchmark::DoNotOptimize(VL3MaterialPreviewMaker::makePreviewOfMaterialUnit(unit));
  state.counters["peak_rss_MiB"] = peakMiB();
}
BENCHMARK(BM_MaterialPreview)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  usePrivateHome(home.path());
  if (!vlbench::startXvfb()) return 1;
  QGuiApplication app(argc, argv);
  VL3Renderer3D::sharedRenderer3D();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vlbench::stopXvfb();
  return 0;
}
