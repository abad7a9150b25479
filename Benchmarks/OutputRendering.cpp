// Output rendering of a 540 x 300 point page of eight text and shape layers:
// PDF and EPS through the rendering view (vector), the same PDF when one
// blend-mode layer composites the page, and 64-row bands of the page raster
// at 300 dpi against the whole bitmap.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLShape.h"
#include "Platform/Graphics/BitmapImageRep.h"
#include "VLWorkspace.h"

#include "Support/BenchmarkContent.h"
#include "Support/OffscreenBenchmark.h"

namespace {

// Builds one page of alternating text and shape layers and times its export as PDF, EPS, raster
// bands and a whole bitmap. Each benchmark makes its own document before the loop, so only the
// export is timed. The flag gives the last layer a multiply blend mode, which is the sole
// difference between the two PDF pages. The band benchmark asks for a raster once per iteration
// and pulls its rows through one reused buffer.
std::shared_ptr<VL3Document> pageDocument(bool blendLayer) {
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({540, 300}, 3);
  for (int i = 0; i < 8; ++i) {
    auto layer = std::make_shared<VL3Layer>();
    layer->init2D();
    // Even layers are the texts "Output 0", 2, 4 and 6; odd ones are shapes of types 17, 19, 21
    // and 23.
    if (i % 2 == 0)
      layer->setDataSource(VL3TextDataSource::initWithText(bench::dejaVuText("Output " + std::to_string(i), 40)));
    else
      layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(16 + i)));
    layer->setSize({160, 70});
    // The step of 40 x 25 is smaller than the 160 x 70 box, so neighbours overlap. The last box
    // starts at (300, 190) and ends at (460, 260), still inside the page.
    layer->setOriginPoint({20.0 + 40 * i, 15.0 + 25 * i});
    layer->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(0.2 + 0.08 * i, 0.4, 0.8, 1));
    doc->addLayer(layer);
  }
  if (blendLayer) {
    // The operation is set as a position in the workspace's filter list, so the name is looked up
    // first. If the list lacks the name, the layer keeps its default operation.
    const vl::Array& filters = VLWorkspace::compositingFilters();
    for (size_t i = 0; i < filters.size(); ++i)
      if (filters[i].isString() && filters[i].stringValue() == "CIMultiplyBlendMode")
        doc->layers().back()->setCompositeOperation(static_cast<int64_t>(i));
  }
  return doc;
}

void BM_PDFVectorPage300dpi(benchmark::State& state) {
  auto doc = pageDocument(false);
  size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = doc->PDFDataWithResolution(300);
    if (!pdf) state.SkipWithError("no PDF");
    // SkipWithError does not leave the loop body, so the size is read behind its own null check.
    bytes = pdf ? pdf->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PDFVectorPage300dpi)->Unit(benchmark::kMillisecond);

// Set against BM_PDFVectorPage300dpi, the difference in time and bytes is the price of the one
// blend-mode layer.
void BM_PDFCompositedPage300dpi(benchmark::State& state) {
  auto doc = pageDocument(true);
  size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = doc->PDFDataWithResolution(300);
    if (!pdf) state.SkipWithError("no PDF");
    bytes = pdf ? pdf->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PDFCompositedPage300dpi)->Unit(benchmark::kMillisecond);

void BM_EPSVectorPage300dpi(benchmark::State& state) {
  auto doc = pageDocument(false);
  for (auto _ : state) {
    auto eps = doc->EPSDataWithResolution(300);
    if (!eps) state.SkipWithError("no EPS");
    benchmark::DoNotOptimize(eps);
  }
}
BENCHMARK(BM_EPSVectorPage300dpi)->Unit(benchmark::kMillisecond);

void BM_PageRasterBands300dpi(benchmark::State& state) {
  auto doc = pageDocument(false);
  const int bandRows = 64;
  for (auto _ : state) {
    auto raster = doc->pageRasterWithResolution(300);
    if (!raster) {
      state.SkipWithError("no raster");
      // The code below dereferences the raster, so the loop has to be left here.
      break;
    }
    // Four bytes per pixel without row padding: a raster 2250 pixels wide needs 2250 * 4 * 64 =
    // 576000 bytes. The allocation is part of the timed work.
    std::vector<uint8_t> band(size_t(raster->pixelsWide) * 4 * bandRows);
    for (int y = 0; y < raster->pixelsHigh; y += bandRows) {
      // The last band may be shorter: 1250 rows make 19 bands of 64 and one of 34.
      const int rows = std::min(bandRows, raster->pixelsHigh - y);
      // Each band overwrites the one before, so memory for the rows stays at one band however tall
      // the page is.
      if (!raster->renderRows(y, rows, band.data(), size_t(raster->pixelsWide) * 4)) state.SkipWithError("band");
    }
    benchmark::DoNotOptimize(band.data());
  }
}
BENCHMARK(BM_PageRasterBands300dpi)->Unit(benchmark::kMillisecond);

// The counterpart of the band benchmark: the same page and resolution, but all pixels are held at
// once.
void BM_PageBitmapWhole300dpi(benchmark::State& state) {
  auto doc = pageDocument(false);
  for (auto _ : state) {
    auto rep = doc->bitmapDocumentDataWithResolution(300);
    if (!rep) state.SkipWithError("no bitmap");
    benchmark::DoNotOptimize(rep);
  }
}
BENCHMARK(BM_PageBitmapWhole300dpi)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
