// The peer page of styled text (Benchmarks/peers.sh compares its export with
// rsvg-convert of the same page as SVG): a white 540 x 300 point page with
// "Vellora" in DejaVu Sans Bold at 120 points, a vertical three-colour
// gradient fill, a dark stroke, a red glow and a drop shadow, exported as PNG
// at 300 dpi.
//
//   bench_PeerPage                     the benchmark
//   bench_PeerPage --export-png FILE   one export into FILE (the timed peer run)
#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "Core3/VL3Document.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLShape.h"
#include "Platform/Text/TextLayout.h"
#include "VLWorkspace.h"

#include "Support/BenchmarkContent.h"
#include "Support/OffscreenBenchmark.h"

namespace {

constexpr const char* kPNG = "public.png";
constexpr const char* kExportFlag = "--export-png";

std::shared_ptr<VL3Document> peerDocument() {
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({540, 300}, 3);

  auto page = std::make_shared<VL3Layer>();
  page->init2D();
  page->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(VLShape::kRectangleType)));
  page->setSize({540, 300});
  page->setOriginPoint({0, 0});
  page->setTitle("page");
  page->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(1, 1, 1, 1));
  doc->addLayer(page);

  // The layer box is the text's outline box, centred at x 270 with the
  // baseline 190 points below the top, as the SVG places it.
  const vl::AttributedString string = bench::dejaVuText("Vellora", 120, true);
  const vl::TextLayoutResult laidOut = vl::layoutGlyphOutlines(string);
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9, baseline = 0;
  for (const vl::GlyphOutline& glyph : laidOut.glyphs) {
    const vl::Rect b = glyph.path.bounds();
    if (b.width() <= 0) continue;
    minX = std::min(minX, b.minX());
    maxX = std::max(maxX, b.maxX());
    minY = std::min(minY, b.minY());
    maxY = std::max(maxY, b.maxY());
    baseline = glyph.origin.y;
  }
  auto text = std::make_shared<VL3Layer>();
  text->init2D();
  text->setDataSource(VL3TextDataSource::initWithText(string));
  text->setSize({maxX - minX, maxY - minY});
  text->setOriginPoint({270 - (maxX - minX) / 2, 300 - 190 + (minY - baseline)});
  text->setTitle("Vellora");
  const auto& style = text->styleUnit2D();
  bench::peerPageStyle(*style, 6);
  // (6, 6) down and to the right: the azimuth is in turns, the offset runs
  // along (sin, cos) of it with y up.
  style->shadowUnit()->setOffset(6 * std::sqrt(2.0));
  style->shadowUnit()->setAzimuth(0.375);
  doc->addLayer(text);
  return doc;
}

void BM_PeerPagePNG300dpi(benchmark::State& state) { bench::exportPNG(state, *peerDocument(), 300); }
BENCHMARK(BM_PeerPagePNG300dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

int exportOnce(const char* path) {
  VLWorkspace::setExportResolution(300, kPNG);
  std::optional<vl::Data> data = peerDocument()->dataOfType(kPNG);
  if (!data) return 1;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  usePrivateHome(home.path());
  if (argc == 3 && std::strcmp(argv[1], kExportFlag) == 0) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return exportOnce(argv[2]);
  }
  return runOffscreenBenchmarks(argc, argv);
}
