// Export writers: a 10-layer page with effects to PNG at 300 dpi, and the
// peak memory of a 4800 dpi PNG export of an A4 page (measured in a child
// process that does nothing else).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLShape.h"
#include "Platform/Graphics/Gradient.h"
#include "VLWorkspace.h"

#include "Support/BenchmarkContent.h"
#include "Support/OffscreenBenchmark.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn hands the child the
// parent's environment.
extern char** environ;

namespace {

// Serves both as the key for the export resolution and as the requested data type; the two must
// match for the resolution to apply.
constexpr const char* kPNG = "public.png";
constexpr const char* kChildFlag = "--export-child";

// Ten layers in turn with glow, drop shadow, stroke and a gradient fill.
std::shared_ptr<VL3Document> effectsDocument() {
  // Parity picks the content and i % 4 the effect, so they are linked: glow (0, 4, 8) and stroke
  // (2, 6) fall on text, shadow (1, 5, 9) and gradient (3, 7) on shapes. Changing either modulus
  // changes these pairings.
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({540, 300}, 3);
  for (int i = 0; i < 10; ++i) {
    auto layer = std::make_shared<VL3Layer>();
    layer->init2D();
    if (i % 2 == 0)
      layer->setDataSource(VL3TextDataSource::initWithText(bench::dejaVuText("Export " + std::to_string(i), 40)));
    else
      layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(16 + i)));
    layer->setSize({160, 70});
    // Steps of 36 and 20 are smaller than the 160 x 70 layers, so neighbours overlap and are
    // blended. The last layer starts at (344, 195) and ends at (504, 265), still inside the 540 x
    // 300 page.
    layer->setOriginPoint({20.0 + 36 * i, 15.0 + 20 * i});
    layer->setTitle("layer " + std::to_string(i));
    const auto& style = layer->styleUnit2D();
    style->gradientUnit()->setColor(vl::Color::rgb(0.2 + 0.07 * i, 0.4, 0.8, 1));
    switch (i % 4) {
      case 0:
        style->setIsGlow(true);
        style->glowUnit()->setColor(vl::Color::rgb(1, 0.8, 0.1, 1));
        style->glowUnit()->setWidth(4);
        style->glowUnit()->setBlur(8);
        break;
      case 1:
        style->setIsShadow(true);
        style->shadowUnit()->setColor(vl::Color::rgb(0, 0, 0, 0.6));
        style->shadowUnit()->setBlur(6);
        style->shadowUnit()->setOffset(5);
        break;
      case 2:
        style->strokeUnit()->setIsStroke(true);
        style->strokeUnit()->addStroke(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(0, 0, 0, 1), 3));
        break;
      default:
        style->setFillType(VL3FillTypeGradient);
        style->gradientUnit()->setGradient(vl::Gradient({vl::Color::rgb(1, 0, 0), vl::Color::rgb(0, 0, 1)}));
        break;
    }
    doc->addLayer(layer);
  }
  return doc;
}

void BM_ExportPNG300dpi(benchmark::State& state) {
  auto doc = effectsDocument();
  bench::exportPNG(state, *doc, 300);
  // 540 * 300 / 72 = 2250 wide and 300 * 300 / 72 = 1250 high. These are written out by hand, so
  // they must follow any change to the page size or resolution.
  state.counters["pixels"] = 2250.0 * 1250.0;
}
BENCHMARK(BM_ExportPNG300dpi)->Unit(benchmark::kMillisecond);

// The child: an A4 page of text and shapes exported once as PNG at 4800 dpi;
// writes the PNG's size to the report file.
int exportChild(const std::string& report) {
  auto doc = std::make_shared<VL3Document>();
  doc->setSize({595, 842}, 3);
  for (int i = 0; i < 4; ++i) {
    auto layer = std::make_shared<VL3Layer>();
    layer->init2D();
    if (i % 2 == 0)
      layer->setDataSource(VL3TextDataSource::initWithText(bench::dejaVuText("A4 " + std::to_string(i), 60)));
    else
      layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
    layer->setSize({300, 120});
    // Rows are 170 apart and 120 high, leaving gaps of 50. The last one ends at 100 + 510 + 120 =
    // 730, above the page's lower edge at 842.
    layer->setOriginPoint({100, 100.0 + 170 * i});
    layer->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(0.1, 0.3 + 0.1 * i, 0.7, 1));
    if (i == 1) {
      layer->styleUnit2D()->strokeUnit()->setIsStroke(true);
      layer->styleUnit2D()->strokeUnit()->addStroke(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(0, 0, 0, 1), 4));
    }
    doc->addLayer(layer);
  }
  // The resolution is a workspace setting kept per type, not an argument of dataOfType, so it has
  // to be set first.
  VLWorkspace::setExportResolution(4800, kPNG);
  std::optional<vl::Data> data = doc->dataOfType(kPNG);
  // The temporary stream closes at the end of the statement, so the report is complete before the
  // process exits. A failed export writes 0 and returns 1, which the parent sees as the exit
  // status.
  std::ofstream(report) << (data ? data->size() : 0);
  return data ? 0 : 1;
}

// Peak resident size is a high-water mark for a whole process and never falls, so the export gets
// a process of its own, untouched by earlier benchmarks.
void BM_PeakMemoryPNG4800dpiA4(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string report = dir.filePath("child-report").toStdString();
  for (auto _ : state) {
    // This path names the running program, so the child is the same binary, and main sends it to
    // exportChild on seeing the flag. The strings are local copies because argv needs writable
    // characters.
    std::string self = "/proc/self/exe";
    std::string flag = kChildFlag;
    std::string out = report;
    char* argv[] = {self.data(), flag.data(), out.data(), nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start the child");
      return;
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reaps this one child and returns its own resource usage. A crash, a signal or a
    // nonzero exit all end the benchmark with an error.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child export failed");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double pngBytes = 0;
    // Read only after the child has exited, when the report is complete.
    std::ifstream(report) >> pngBytes;
    // Linux gives ru_maxrss in KiB, so one division by 1024 yields MiB.
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["png_MiB"] = pngBytes / (1024.0 * 1024.0);
    // 595 * 4800 / 72 rounds to 39667 and 842 * 4800 / 72 to 56133, about 2.23 billion pixels. The
    // product is kept in double because it exceeds a signed 32-bit integer.
    state.counters["pixels"] = std::round(595 * 4800 / 72.0) * std::round(842 * 4800 / 72.0);
    state.counters["child_seconds"] = seconds;
  }
}
BENCHMARK(BM_PeakMemoryPNG4800dpiA4)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // The child is recognised before any benchmark set-up and returns from here, so it neither makes
  // another private home nor parses benchmark flags.
  if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return exportChild(argv[2]);
  }
  // The sandbox folders of a private home, not the user's own (the child
  // inherits them).
  QTemporaryDir home;
  usePrivateHome(home.path());
  return runOffscreenBenchmarks(argc, argv);
}
