#pragma once
// Timing a frame of the canvas of a real window as a person sees it: mouse
// events sent to a widget, and a watch of the canvas's paints that handles
// events as the event loop does until the canvas has stayed quiet.
#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Window/VLWindowController.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// A mouse event of the left button: held for a move unless `held` is false
// (the pointer passing over).
inline void sendMouse(QWidget* widget, QEvent::Type type, QPointF point, bool held = true) {
  QMouseEvent event(type, point, widget->mapToGlobal(point),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease || !held ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// The pointer arrives over the point, then presses there (the canvas takes
// the gesture from the cursor the point shows).
inline void hoverAndPress(QWidget* widget, QPointF point) {
  sendMouse(widget, QEvent::MouseMove, point, false);
  sendMouse(widget, QEvent::MouseButtonPress, point);
}

// Notes when each paint of the canvas ends (the canvas paints inside the
// filter) and what the render it shows composited.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(VLView* canvas) : canvas_(canvas) { canvas->installEventFilter(this); }
  ~PaintWatch() override { canvas_->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != canvas_ || event->type() != QEvent::Paint) return false;
    const vl::CompositorRenderStatistics& render = canvas_->lastRenderStatistics();
    pixels += render.pixelsDrawn;
    rasters += render.rastersRendered;
    resampled += render.layersResampled;
    static_cast<QObject*>(canvas_)->event(event);
    ++paints;
    lastPaintEnd = Clock::now();
    return true;
  }

  // Handles events until nothing has been painted for 40 ms (longer than
  // the canvas's 16 ms poll of layers marked for display; before the first
  // paint 1.5 s, as a change may reach the canvas through a timer). Answers
  // the time from `start` to the end of the last paint, or -1 when nothing
  // was painted; `painted` is the number of paints, `first` (when given) the
  // time to the end of the first.
  double settle(Clock::time_point start, int& painted, double* first = nullptr) {
    const int before = paints;
    Clock::time_point quietSince = Clock::now(), firstEnd{};
    int seen = before;
    for (;;) {
      QApplication::processEvents(QEventLoop::AllEvents);
      const Clock::time_point now = Clock::now();
      if (paints != seen) {
        if (seen == before) firstEnd = lastPaintEnd;
        seen = paints;
        quietSince = now;
      }
      const auto quiet = paints == before ? std::chrono::milliseconds(1500) : std::chrono::milliseconds(40);
      if (now - quietSince > quiet && !canvas_->hasPendingDisplay()) break;
      if (now - start > std::chrono::seconds(10)) return -1;
    }
    painted = paints - before;
    if (painted == 0) return -1;
    if (first) *first = std::chrono::duration<double>(firstEnd - start).count();
    return std::chrono::duration<double>(lastPaintEnd - start).count();
  }

  int paints = 0;
  int64_t pixels = 0, rasters = 0, resampled = 0;
  Clock::time_point lastPaintEnd;

 private:
  VLView* canvas_;
};

// A new document of the page size in the document window the application
// builds, shown at the geometry (no window: `window` is null).
struct DocumentWindow {
  DocumentWindow(vl::Size page, QRect geometry) {
    VLWindowController::registerInterface();
    document = std::make_shared<VL3Document>();
    document->setSize(page);
    document->makeWindowControllers();
    window = dynamic_cast<VLWindowController*>(document->windowController());
    if (!window) return;
    window->mainWindow()->setGeometry(geometry);
    window->showWindow();
  }
  ~DocumentWindow() {
    if (document) document->close();
  }
  std::shared_ptr<VL3Document> document;
  VLWindowController* window = nullptr;
};

// Runs the benchmarks with one window of type W made for them all and
// pointed to by `current` meanwhile; 1 when it has no document window.
template <class W>
int runBenchmarksInWindow(int& argc, char** argv, W*& current) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    W window;
    if (!window.window) return 1;
    current = &window;
    benchmark::RunSpecifiedBenchmarks();
    current = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
