// Documents of many layers: N copies of one styled text layer ("Vellora" in
// DejaVu Sans Bold at 48 points with a gradient fill, two strokes, a drop
// shadow and a glow) spread over a 600 x 400 point page, for N = 10, 100 and
// 1,000. The benchmarks time opening the package, the canvas's first full
// draw, its redraw after one layer moves, saving, and the PNG export at 72
// and 300 dpi.
//
// Benchmarks/peers.sh measures the peak memory of each step in a process of
// its own with the one-shot forms:
//   bench_CanvasLayerScale --make N PACKAGE        writes the package (untimed)
//   bench_CanvasLayerScale --open PACKAGE          opens it
//   bench_CanvasLayerScale --save PACKAGE OUT      opens it and saves it as OUT
//   bench_CanvasLayerScale --export PACKAGE DPI OUT  opens it and exports a PNG
//   bench_CanvasLayerScale --draw PACKAGE          opens it and draws it on the canvas (stderr:
//                                                  the most bytes its layer rasters and all
//                                                  pixel buffers held, and the peak resident size)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLLayersController.h"
#include "Platform/ImageFilter/PixelMemory.h"
#include "Support/BenchmarkCanvas.h"
#include "Support/BenchmarkContent.h"
#include "Support/OffscreenBenchmark.h"

namespace {

constexpr const char* kPNG = "public.png";

std::shared_ptr<VL3Layer> styledTextLayer() {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(bench::dejaVuText("Vellora", 48, true)));
  layer->setSize({200, 56});
  layer->setTitle("Vellora");
  const auto& style = layer->styleUnit2D();
  bench::peerPageStyle(*style, 3);
  style->strokeUnit()->addStroke(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(1, 1, 1, 1), 6));
  style->shadowUnit()->setOffset(6);
  return layer;
}

// N copies of the layer on a grid of 7 x 9 places over the page.
std::shared_ptr<VL3Document> scaleDocument(int layers) {
  auto document = std::make_shared<VL3Document>();
  document->setSize({600, 400});
  const std::shared_ptr<VL3Layer> model = styledTextLayer();
  for (int i = 0; i < layers; ++i) {
    std::shared_ptr<VL3Layer> layer = model->copy();
    layer->setOriginPoint({10.0 + 55.0 * (i % 7) + (i / 63) % 5, 10.0 + 40.0 * (i / 7 % 9) + (i / 63) % 3});
    document->addLayer(layer);
  }
  return document;
}

bool writePackage(VL3Document& document, const std::string& path) {
  return document.writeToPath(path, VL3Document::nativeType);
}

std::shared_ptr<VL3Document> openPackage(const std::string& path) {
  return VL3Document::initWithContentsOfURL(path, VL3Document::nativeType);
}

bool exportPNG(VL3Document& document, double dpi, const std::string& path) {
  VLWorkspace::setExportResolution(dpi, kPNG);
  std::optional<vl::Data> data = document.dataOfType(kPNG);
  if (!data) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
  return bool(out);
}

// The document on the canvas in a 1200 x 800 scroll area, the page whole in view.
struct Canvas {
  explicit Canvas(std::shared_ptr<VL3Document> shown) : document(std::move(shown)) {
    view = bench::hostCanvas(scroll, controller, document, QSize(1200, 800));
    frame = QImage(scroll.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  }
  ~Canvas() {
    controller.setView(nullptr);
    controller.bindContentToDocument(nullptr);
  }
  // Paints the region of the widget into the frame; the draws render first.
  void paint(const QRegion& region) { view->render(&frame, region.boundingRect().topLeft() + view->pos(), region); }
  void drawAll() {
    view->renderNow();
    paint(QRegion(QRect(-view->pos(), scroll.viewport()->size())));
  }
  void drawDamage() {
    view->renderNow();
    paint(view->lastDamageRegion());
  }

  std::shared_ptr<VL3Document> document;
  VLLayersController controller;
  QScrollArea scroll;
  VLView* view = nullptr;
  QImage frame;
};

// A package of N layers, made once per size.
const std::string& packageOf(int layers) {
  static QTemporaryDir dir;
  static std::map<int, std::string> made;
  auto it = made.find(layers);
  if (it != made.end()) return it->second;
  std::string path = dir.filePath(QString("scale-%1.vel3").arg(layers)).toStdString();
  if (!writePackage(*scaleDocument(layers), path)) path.clear();
  return made[layers] = path;
}

#define SCALE_SERIES(name) BENCHMARK(name)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()

void BM_Open(benchmark::State& state) {
  const std::string& path = packageOf(int(state.range(0)));
  if (path.empty()) state.SkipWithError("the package could not be made");
  for (auto _ : state)
    if (!openPackage(path)) state.SkipWithError("open failed");
}
SCALE_SERIES(BM_Open);

// The canvas steps draw the document as made, not read from a package.
void BM_FirstDraw(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<VL3Document> document = scaleDocument(int(state.range(0)));
    state.ResumeTiming();
    Canvas canvas(document);
    canvas.drawAll();
  }
}
SCALE_SERIES(BM_FirstDraw);

// One layer in the middle of the stack moves by a few points; the canvas
// redraws the damage.
void BM_EditRedraw(benchmark::State& state) {
  Canvas canvas(scaleDocument(int(state.range(0))));
  canvas.drawAll();
  const std::shared_ptr<VL3Layer> layer = canvas.document->layers()[canvas.document->layers().size() / 2];
  const vl::Point start = layer->originPoint();
  int step = 0;
  int64_t composited = 0, pixels = 0;
  for (auto _ : state) {
    ++step;
    layer->setOriginPoint({start.x + (step % 2 ? 3 : -3), start.y + (step % 2 ? 2 : -2)});
    canvas.drawDamage();
    composited += canvas.view->lastRenderStatistics().layersComposited;
    pixels += canvas.view->lastRenderStatistics().pixelsDrawn;
  }
  const double frames = double(std::max<int64_t>(1, state.iterations()));
  state.counters["layers/frame"] = benchmark::Counter(double(composited) / frames);
  state.counters["pixels/frame"] = benchmark::Counter(double(pixels) / frames);
}
SCALE_SERIES(BM_EditRedraw);

void BM_Save(benchmark::State& state) {
  std::shared_ptr<VL3Document> document = openPackage(packageOf(int(state.range(0))));
  QTemporaryDir dir;
  const std::string path = dir.filePath("saved.vel3").toStdString();
  for (auto _ : state)
    if (!writePackage(*document, path)) state.SkipWithError("save failed");
}
SCALE_SERIES(BM_Save);

void exportSeries(benchmark::State& state, double dpi) {
  std::shared_ptr<VL3Document> document = openPackage(packageOf(int(state.range(0))));
  QTemporaryDir dir;
  const std::string path = dir.filePath("page.png").toStdString();
  for (auto _ : state)
    if (!exportPNG(*document, dpi, path)) state.SkipWithError("export failed");
}
void BM_ExportPNG72dpi(benchmark::State& state) { exportSeries(state, 72); }
SCALE_SERIES(BM_ExportPNG72dpi);
void BM_ExportPNG300dpi(benchmark::State& state) { exportSeries(state, 300); }
SCALE_SERIES(BM_ExportPNG300dpi);

// The process's peak resident size as the kernel reports it ("VmHWM").
std::string peakResident() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 6));
  return "unknown";
}

// The one-shot forms; 0 on success.
int runOnce(int argc, char** argv) {
  const std::string what = argv[1];
  if (what == "--make" && argc == 4) return writePackage(*scaleDocument(std::atoi(argv[2])), argv[3]) ? 0 : 1;
  std::shared_ptr<VL3Document> document = openPackage(argv[2]);
  if (!document) return 1;
  if (what == "--open" && argc == 3) return 0;
  if (what == "--save" && argc == 4) return writePackage(*document, argv[3]) ? 0 : 1;
  if (what == "--export" && argc == 5) return exportPNG(*document, std::atof(argv[3]), argv[4]) ? 0 : 1;
  if (what == "--draw" && argc == 3) {
    Canvas canvas(document);
    canvas.drawAll();
    // What the layers' rasters held at most, what all pixel buffers held at
    // most and the process's peak resident size, to tell them apart.
    std::fprintf(stderr, "raster bytes: %lld at most, %lld kept; pixel buffers: %lld at most; peak resident: %s\n",
                 static_cast<long long>(canvas.view->renderer().peakRasterBytes()),
                 static_cast<long long>(canvas.view->renderer().rasterBytes()),
                 static_cast<long long>(vl::PixelMemory::peakBytesInUse()), peakResident().c_str());
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  usePrivateHome(home.path());
  if (argc >= 3 && std::strncmp(argv[1], "--", 2) == 0 && std::strncmp(argv[1], "--benchmark", 11) != 0) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runOnce(argc, argv);
  }
  return runOffscreenBenchmarks<QApplication>(argc, argv);
}
