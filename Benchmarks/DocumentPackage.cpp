// Saving and opening a 100-layer document package.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLShape.h"

#include "Support/OffscreenBenchmark.h"

namespace {

// BM_OpenPackage also checks the reopened document against this count.
constexpr int kLayers = 100;

// Text, shape and warped shape layers in turn, spread over an A4 page.
std::shared_ptr<VL3Document> hundredLayerDocument() {
  auto document = std::make_shared<VL3Document>();
  document->setSize({595, 842});
  vl::TextAttributes attributes;
  vl::FontDescriptor font;
  font.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  font.postScriptName = "DejaVuSans";
  font.size = 36;
  attributes.font = font;
  for (int i = 0; i < kLayers; ++i) {
    auto layer = std::make_shared<VL3Layer>();
    layer->init2D();
    // Of the 100 layers, 34 are text and 66 are shapes, of which 33 are warped further down. The
    // shape types run from 16 to 35.
    if (i % 3 == 0)
      layer->setDataSource(VL3TextDataSource::initWithText(vl::AttributedString("Layer " + std::to_string(i), attributes)));
    else
      layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(16 + i % 20)));
    layer->setSize({120.0 + i, 60.0 + i % 7});
    // x starts over every 20 layers while y keeps growing, so neighbours overlap: layer 19 is at
    // (95, 152), layer 20 at (0, 160).
    layer->setOriginPoint({5.0 * (i % 20), 8.0 * i});
    layer->setAngle(i * 3.0);
    layer->setTitle("layer " + std::to_string(i));
    if (i % 3 == 2) {
      // The indexes 2, 5, 8, 11 give types 6, 9, 12, 5; over the whole document all ten types from
      // 4 to 13 occur.
      layer->transformUnit2D()->setTransformType(4 + i % 10);
      layer->transformUnit2D()->setFactor1(0.3);
    }
    document->addLayer(layer);
  }
  return document;
}

// Saving and opening must agree on this path. It is valid only while dir lives, since
// QTemporaryDir removes its folder when destroyed.
std::string packagePath(const QTemporaryDir& dir) { return dir.filePath("bench.vel3").toStdString(); }

// The whole save: document dictionary, previews, atomic write.
void BM_SavePackage(benchmark::State& state) {
  QTemporaryDir dir;
  auto document = hundredLayerDocument();
  for (auto _ : state) {
    // Each iteration writes to the same path, so from the second one on the save meets the package
    // left by the one before.
    if (!document->writeToPath(packagePath(dir), VL3Document::nativeType)) state.SkipWithError("save failed");
  }
  state.counters["layers"] = kLayers;
}
BENCHMARK(BM_SavePackage)->Unit(benchmark::kMillisecond);

// The stored dictionary alone, as XML property-list data.
void BM_DocumentData(benchmark::State& state) {
  auto document = hundredLayerDocument();
  for (auto _ : state) benchmark::DoNotOptimize(document->documentData());
  state.counters["layers"] = kLayers;
}
BENCHMARK(BM_DocumentData)->Unit(benchmark::kMillisecond);

// Opening: reading the package, unpacking and building the layers.
void BM_OpenPackage(benchmark::State& state) {
  QTemporaryDir dir;
  // The package is written once, outside the timing, and the source document is released at the
  // end of this condition; the loop builds its documents from the stored package.
  if (!hundredLayerDocument()->writeToPath(packagePath(dir), VL3Document::nativeType)) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    auto document = VL3Document::initWithContentsOfURL(packagePath(dir), VL3Document::nativeType);
    // The null test must come first, as it guards the call to layers(). The count makes an
    // incomplete load an error instead of a fast result.
    if (!document || document->layers().size() != kLayers) state.SkipWithError("open failed");
    // The document leaves scope at the end of each iteration, so letting go of it is timed too.
    benchmark::DoNotOptimize(document);
  }
  state.counters["layers"] = kLayers;
}
BENCHMARK(BM_OpenPackage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The sandbox folders of a private home, not the user's own.
  QTemporaryDir home;
  // Set before the benchmarks start, and home is a local of main so that the folder outlasts the
  // whole run.
  usePrivateHome(home.path());
  return runOffscreenBenchmarks(argc, argv);
}
