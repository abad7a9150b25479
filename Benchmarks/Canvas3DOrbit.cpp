// An orbit of a 3D layer's camera in the document window the application
// builds (a private Xvfb, llvmpipe): the lit, shadowed 3D text "Vellora" on
// a 900 x 560 page in a 1280 x 1000 window. One iteration of BM_OrbitStep is
// one mouse move of the drag that started on the rotation icon: "first_ms"
// the time from the event to the end of the canvas's first paint after it,
// the iteration time to its last (the full picture). BM_OrbitRelease times
// the release of a short orbit until the canvas has painted its last.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Platform/Foundation/UndoManager.h"
#include "Support/BenchXvfb.cpp.inc"
#include "Support/BenchmarkContent.h"
#include "Support/CanvasFrames.h"
#include "Support/OffscreenBenchmark.h"
#include "Window/VLWindowController.h"

namespace {

using bench::Clock;

struct OrbitWindow : bench::DocumentWindow {
  OrbitWindow() : DocumentWindow({900, 560}, QRect(0, 0, 1280, 1000)) {
    if (!window) return;
    text = std::make_shared<VL3Layer>();
    text->init3D();
    text->setDataSource(VL3TextDataSource::initWithText(bench::dejaVuText("Vellora", 100)));
    text->setOriginPoint({100, 140});
    text->setSize({700, 280});
    text->styleUnit3D()->shadowUnit()->setShowShadow(true);
    document->addLayer(text);
    document->validateLayers();
    canvas = window->canvas();
    watch = std::make_unique<bench::PaintWatch>(canvas);
    canvas->setCurrentLayerIndex(0);
    settle();
  }
  ~OrbitWindow() { watch.reset(); }
  double settle(Clock::time_point start = Clock::now(), double* first = nullptr) {
    return watch->settle(start, lastPaints, first);
  }
  // Where the rotation icon sits: below the middle of the box's lower edge.
  QPointF icon() const {
    const vl::Rect box = text->bounds();
    return canvas->convertPointToView({box.midX(), box.minY()}) + QPointF(0, 12);
  }

  VLView* canvas = nullptr;
  std::shared_ptr<VL3Layer> text;
  std::unique_ptr<bench::PaintWatch> watch;
  int lastPaints = 0;
};

OrbitWindow* theWindow = nullptr;

void BM_OrbitStep(benchmark::State& state) {
  OrbitWindow& w = *theWindow;
  const size_t undoBefore = w.document->undoManager().undoCount();
  const QPointF icon = w.icon();
  bench::hoverAndPress(w.canvas, icon);
  w.settle();
  if (w.canvas->dragInfo().type != VLViewDragInfo::typeDragRotate3D) {
    bench::sendMouse(w.canvas, QEvent::MouseButtonRelease, icon);
    state.SkipWithError("the press did not start an orbit");
    return;
  }
  int64_t step = 0;
  double firsts = 0, worstFirst = 0;
  bool failed = false;
  for (auto _ : state) {
    ++step;
    const QPointF to = icon + QPointF(double(6 * (step % 30)), double(2 * (step % 7)));
    const Clock::time_point start = Clock::now();
    bench::sendMouse(w.canvas, QEvent::MouseMove, to);
    double first = 0;
    const double full = w.settle(start, &first);
    if (full < 0) {
      failed = true;
      state.SetIterationTime(0);
      continue;
    }
    state.SetIterationTime(full);
    firsts += first;
    worstFirst = std::max(worstFirst, first);
  }
  bench::sendMouse(w.canvas, QEvent::MouseButtonRelease, icon + QPointF(6, 0));
  w.settle();
  if (w.document->undoManager().undoCount() > undoBefore) w.document->undoManager().undo();
  w.settle();
  if (failed) state.SkipWithError("a move painted nothing");
  state.counters["first_ms"] = firsts * 1000 / double(std::max<int64_t>(1, state.iterations()));
  state.counters["max_first_ms"] = worstFirst * 1000;
}
BENCHMARK(BM_OrbitStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_OrbitRelease(benchmark::State& state) {
  OrbitWindow& w = *theWindow;
  bool failed = false;
  for (auto _ : state) {
    const size_t undoBefore = w.document->undoManager().undoCount();
    const QPointF icon = w.icon();
    bench::hoverAndPress(w.canvas, icon);
    for (int i = 1; i <= 3; ++i) bench::sendMouse(w.canvas, QEvent::MouseMove, icon + QPointF(15.0 * i, 0));
    w.settle();
    const Clock::time_point start = Clock::now();
    bench::sendMouse(w.canvas, QEvent::MouseButtonRelease, icon + QPointF(45, 0));
    const double full = w.settle(start);
    state.SetIterationTime(std::max(0.0, full));
    failed = failed || full < 0;
    if (w.document->undoManager().undoCount() > undoBefore) w.document->undoManager().undo();
    w.settle();
  }
  if (failed) state.SkipWithError("a release painted nothing");
}
BENCHMARK(BM_OrbitRelease)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (!vlbench::startXvfb()) return 1;
  QTemporaryDir home;
  usePrivateHome(home.path());
  QApplication app(argc, argv);
  return bench::runBenchmarksInWindow(argc, argv, theWindow);
}
