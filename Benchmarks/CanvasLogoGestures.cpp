// From the input event to the painted canvas, in the document window the
// application builds (offscreen, on a 1920 x 1080 screen), on a logo: the
// bold text "VELLORA" with a gradient fill, two strokes, a drop shadow and a
// glow over a texture-filled star. One iteration is one mouse move of a held
// press (on the canvas: moving the text, resizing it by a corner handle,
// turning it by the rotation zone, dragging an envelope point; on a slider of
// the style inspector: shadow blur and offset, glow blur and width, stroke
// width, the star's texture scale), timed from the event's delivery to the
// end of the canvas's last paint of it, handling events as the event loop
// does, until the canvas has stayed quiet for 40 ms. "max_ms" is the slowest
// frame; "paints" the canvas paints a frame took (more than one: a first
// picture showed an older state); "pixels" and "rasters" what the renders
// shown composited and drew anew, "resampled" the layers they put down by
// resampling (turned or scaled ones) rather than by a copy.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "Canvas/VLView.h"
#include "Canvas/VLViewHitTesting.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Core3/VLShape.h"
#include "Geometry/VLSplines.h"
#include "Geometry/VLTransformType.h"
#include "Support/BenchmarkContent.h"
#include "Support/CanvasFrames.h"
#include "Support/OffscreenBenchmark.h"
#include "VLDot.h"
#include "VLEnvironment.h"
#include "Window/VLStyleController.h"
#include "Window/VLStyleInspectorEffects.h"
#include "Window/VLStyleInspectorFill.h"
#include "Window/VLStyleInspectorStroke.h"
#include "Window/VLWindowController.h"

namespace {

using bench::Clock;
using bench::hoverAndPress;
using bench::PaintWatch;
using bench::sendMouse;

struct LogoWindow : bench::DocumentWindow {
  LogoWindow() : DocumentWindow({1000, 700}, QRect(0, 0, 1920, 1080)) {
    if (!window) return;

    star = std::make_shared<VL3Layer>();
    star->init2D();
    star->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithName("5-Point Star")));
    star->setOriginPoint({300, 120});
    star->setSize({420, 420});
    star->styleUnit2D()->setFillType(VL3FillTypeTexture);
    document->addLayer(star);

    text = std::make_shared<VL3Layer>();
    text->init2D();
    text->setDataSource(VL3TextDataSource::initWithText(bench::dejaVuText("VELLORA", 120, true)));
    text->setOriginPoint({120, 260});
    text->setSize({760, 180});
    VL3StyleUnit2D& style = *text->styleUnit2D();
    style.setFillType(VL3FillTypeGradient);
    style.gradientUnit()->setColor(vl::Color::rgb(0.82, 0.13, 0.13, 1));
    style.gradientUnit()->setIsGradient(true);
    style.strokeUnit()->setIsStroke(true);
    while (style.strokeUnit()->countStroke() < 1) style.strokeUnit()->addStroke(VL3StrokeUnit::defaultStrokeDesc1(1.0));
    style.strokeUnit()->addStroke(VL3StrokeUnit::defaultStrokeDesc2(1.0));
    style.setIsShadow(true);
    style.shadowUnit()->setBlur(6);
    style.shadowUnit()->setOffset(5);
    style.glowUnit()->setIsGlow(true);
    style.glowUnit()->setWidth(5);
    style.glowUnit()->setBlur(8);
    document->addLayer(text);
    document->validateLayers();
    canvas = window->canvas();
    watch = std::make_unique<PaintWatch>(canvas);
    select(text);
    // LOGO_GRAB=<file.png> saves the window as the benchmarks find it.
    if (const char* grab = std::getenv("LOGO_GRAB")) window->mainWindow()->grab().save(QString::fromUtf8(grab));
  }
  ~LogoWindow() { watch.reset(); }

  void select(const std::shared_ptr<VL3Layer>& layer) {
    const auto& layers = document->layers();
    const size_t index = size_t(std::find(layers.begin(), layers.end(), layer) - layers.begin());
    canvas->setSelectedLayerIndexes(VLIndexSet{index});
    settle();
  }
  void showSection(const char* identifier) {
    window->showInspectorViewWithIdentifier(QString::fromLatin1(identifier));
    settle();
  }

  // The time from `start` to the end of the canvas's last paint (negative when nothing was painted).
  double settle(Clock::time_point start = Clock::now()) { return watch->settle(start, lastPaints); }

  // The point of the widget that shows the document point.
  QPointF onCanvas(vl::Point p) const { return canvas->convertPointToView(p); }

  VLView* canvas = nullptr;
  std::shared_ptr<VL3Layer> star, text;
  std::unique_ptr<PaintWatch> watch;
  int lastPaints = 0;
};

LogoWindow* theWindow = nullptr;

// A gesture: the widget pressed, the press point and the point of step i.
struct Gesture {
  QWidget* widget = nullptr;
  QPointF press;
  std::function<QPointF(int64_t)> at;
};

// Presses, times each move of the loop, releases; `changed` tells whether
// the gesture did what it is named for.
void runGesture(benchmark::State& state, LogoWindow& w, const Gesture& gesture, const std::function<bool()>& changed) {
  if (!gesture.widget) {
    state.SkipWithError("no such control");
    return;
  }
  const size_t undoBefore = w.document->undoManager().undoCount();
  hoverAndPress(gesture.widget, gesture.press);
  w.settle();
  int64_t step = 0;
  double worst = 0, paints = 0;
  const int64_t pixelsBefore = w.watch->pixels, rastersBefore = w.watch->rasters, resampledBefore = w.watch->resampled;
  bool failed = false, did = false;
  int64_t unchanged = 0;
  for (auto _ : state) {
    // A move that changes nothing on the screen (a snapped position) is
    // passed over: the next one is timed.
    double seconds = -1;
    for (int attempt = 0; attempt < 5 && seconds < 0; ++attempt) {
      const QPointF to = gesture.at(step++);
      const Clock::time_point start = Clock::now();
      sendMouse(gesture.widget, QEvent::MouseMove, to);
      seconds = w.settle(start);
      if (seconds < 0) ++unchanged;
    }
    if (seconds < 0) {
      failed = true;
      state.SetIterationTime(0);
      continue;
    }
    state.SetIterationTime(seconds);
    did = did || changed();
    worst = std::max(worst, seconds);
    paints += w.lastPaints;
  }
  sendMouse(gesture.widget, QEvent::MouseButtonRelease, gesture.at(step));
  w.settle();
  did = did || changed();
  // One undo step per gesture; back to the start for the next benchmark.
  if (w.document->undoManager().undoCount() > undoBefore) w.document->undoManager().undo();
  w.settle();
  if (failed) state.SkipWithError("a move painted nothing");
  else if (!did) state.SkipWithError("the gesture changed nothing");
  state.counters["max_ms"] = worst * 1000;
  state.counters["paints"] = paints / double(std::max<int64_t>(1, state.iterations()));
  state.counters["unpainted_moves"] = double(unchanged);
  const double frames = double(std::max<int64_t>(1, state.iterations()));
  state.counters["pixels"] = double(w.watch->pixels - pixelsBefore) / frames;
  state.counters["rasters"] = double(w.watch->rasters - rastersBefore) / frames;
  state.counters["resampled"] = double(w.watch->resampled - resampledBefore) / frames;
}

// Back and forth over n steps of `stride`.
double sweep(int64_t step, int n, double stride) {
  const int64_t k = step % (2 * n);
  return double(k < n ? k : 2 * n - k) * stride;
}

void BM_MoveLayer(benchmark::State& state) {
  LogoWindow& w = *theWindow;
  w.select(w.text);
  const vl::Point origin = w.text->originPoint();
  // A point on a letter, along the text's middle line.
  vl::Point on{origin.x, origin.y + w.text->size().height / 2};
  while (on.x < origin.x + w.text->size().width &&
         VLViewHitTesting::pickLayer(*w.document, on, w.canvas->currentScale(), w.canvas->visibleRect()) != 1)
    on.x += 2;
  const QPointF c = w.onCanvas(on);
  runGesture(state, w, {w.canvas, c, [c](int64_t i) { return c + QPointF(30 + sweep(i, 20, 4), 20 + sweep(i, 20, 2)); }},
             [&] { return w.text->originPoint().x != origin.x; });
}

// The upper-right corner of the text's box on the canvas, moved outwards by d pixels.
QPointF upperRight(LogoWindow& w, double d) {
  const vl::Point o = w.text->originPoint();
  const vl::Size s = w.text->size();
  return w.onCanvas({o.x + s.width, o.y + s.height}) + QPointF(d, -d);
}

void BM_ResizeByHandle(benchmark::State& state) {
  LogoWindow& w = *theWindow;
  w.select(w.text);
  const vl::Size size = w.text->size();
  const QPointF c = upperRight(w, 0);
  runGesture(state, w, {w.canvas, c, [c](int64_t i) { return c + QPointF(4 + sweep(i, 20, 3), -sweep(i, 20, 1)); }},
             [&] { return w.text->size().width != size.width; });
}

// Whether the canvas shows a rotate cursor.
bool showsRotateCursor(const VLView* canvas) {
  const QCursor shown = canvas->cursor();
  if (shown.shape() != Qt::BitmapCursor) return false;
  const QImage image = shown.pixmap().toImage();
  for (int64_t kind = 5; kind <= 12; ++kind) {
    const QCursor& rotate = VLEnvironment::cursorWithType(kind);
    if (rotate.hotSpot() == shown.hotSpot() && rotate.pixmap().toImage() == image) return true;
  }
  return false;
}

void BM_RotateByHandle(benchmark::State& state) {
  LogoWindow& w = *theWindow;
  w.select(w.text);
  const double angle = w.text->angle();
  // As a person finds the rotation zone: the pointer goes round the corner
  // in growing squares until the canvas shows a rotate cursor there.
  const QPointF corner = upperRight(w, 0);
  std::optional<QPointF> zone;
  for (int d = 1; d <= 24 && !zone; ++d)
    for (int i = -d; i <= d && !zone; ++i)
      for (const QPointF at : {corner + QPointF(i, -d), corner + QPointF(d, i), corner + QPointF(-i, d),
                               corner + QPointF(-d, -i)}) {
        sendMouse(w.canvas, QEvent::MouseMove, at, false);
        if (showsRotateCursor(w.canvas)) {
          zone = at;
          break;
        }
      }
  if (!zone) {
    state.SkipWithError("no point near the corner shows the rotate cursor");
    return;
  }
  const QPointF c = *zone;
  runGesture(state, w, {w.canvas, c, [c](int64_t i) { return c + QPointF(-sweep(i, 20, 3), 6 + sweep(i, 20, 6)); }},
             [&] { return w.text->angle() != angle; });
  state.counters["zone_dx"] = c.x() - corner.x();
  state.counters["zone_dy"] = c.y() - corner.y();
}

void BM_EnvelopePointDrag(benchmark::State& state) {
  LogoWindow& w = *theWindow;
  w.select(w.text);
  // The first envelope warp with points (as the warp inspector sets one).
  for (const VLTransformType type : {VLTransformFreePoints, VLTransformSplineCurve, VLTransformFrame}) {
    w.text->transformUnit2D()->setTransformType(int32_t(type));
    w.text->transformUnit2D()->setSplines(VLSplines::splinesWithTransform(type, w.text->size(), 0));
    if (!w.text->transformUnit2D()->transformDots().empty()) break;
  }
  w.canvas->setMode(VLView::ModeEnvelope);
  w.settle();
  Gesture gesture{w.canvas, {}, {}};
  std::shared_ptr<VLDot> dot;
  for (const auto& handle : w.canvas->displayedHandles())
    if (handle->isSplineDot() && (!dot || handle->point().y > dot->point().y)) dot = handle;
  if (!dot) {
    state.SkipWithError("no envelope point");
    return;
  }
  const vl::Point before = dot->point();
  const QPointF c = w.onCanvas(w.canvas->selectionTransform().transformPoint(before));
  gesture.press = c;
  gesture.at = [c](int64_t i) { return c + QPointF(sweep(i, 20, 2), -4 - sweep(i, 20, 3)); };
  const size_t undoBefore = w.document->undoManager().undoCount();
  runGesture(state, w, gesture, [&] { return w.document->undoManager().undoCount() > undoBefore; });
  w.canvas->setMode(VLView::ModeHandles);
  w.text->transformUnit2D()->setTransformType(VLTransformNone);
  w.settle();
}

VLStyleController* style(LogoWindow& w) { return w.window->styleController(); }

// A drag along a slider from its handle, a new value every move.
Gesture sliderGesture(VLSlider* slider) {
  if (!slider) return {};
  const int lo = slider->minimum(), hi = slider->maximum();
  const int start = slider->value();
  const double stride = std::max(1.0, (hi - lo) / 80.0);
  // Towards the end with more room.
  const double direction = start - lo > hi - start ? -1 : 1;
  return {slider, slider->handleCenterForValue(start), [slider, start, stride, direction](int64_t i) {
            return QPointF(slider->handleCenterForValue(start + int(direction * std::lround(stride + sweep(i, 20, stride)))));
          }};
}

template <class Read>
void sliderBenchmark(benchmark::State& state, const char* section, const std::shared_ptr<VL3Layer>& layer,
                     VLSlider* (*slider)(VLStyleController&), Read read) {
  LogoWindow& w = *theWindow;
  w.select(layer);
  w.showSection(section);
  VLStyleController* controller = style(w);
  VLSlider* control = controller ? slider(*controller) : nullptr;
  const double before = read();
  runGesture(state, w, sliderGesture(control), [&] { return read() != before; });
}

void BM_ShadowBlurSlider(benchmark::State& state) {
  sliderBenchmark(
      state, "EFFECTS", theWindow->text, [](VLStyleController& c) { return c.effectsUI().blurShadow.slider; },
      [] { return theWindow->text->styleUnit2D()->shadowUnit()->blur(); });
}

void BM_GlowBlurSlider(benchmark::State& state) {
  sliderBenchmark(
      state, "EFFECTS", theWindow->text, [](VLStyleController& c) { return c.effectsUI().glowBlurControls.slider; },
      [] { return theWindow->text->styleUnit2D()->glowUnit()->blur(); });
}

void BM_GlowWidthSlider(benchmark::State& state) {
  sliderBenchmark(
      state, "EFFECTS", theWindow->text, [](VLStyleController& c) { return c.effectsUI().glowWidthControls.slider; },
      [] { return theWindow->text->styleUnit2D()->glowUnit()->width(); });
}

void BM_StrokeWidthSlider(benchmark::State& state) {
  // The slider edits the stroke chosen in the table.
  theWindow->select(theWindow->text);
  theWindow->showSection("STROKE");
  if (VLStyleController* c = style(*theWindow)) {
    VLStrokeTableView* table = c->strokeUI().strokeTableView;
    if (table && table->selectedRow() < 0) {
      const QRect row = table->visualRect(table->model()->index(0, 0));
      sendMouse(table->viewport(), QEvent::MouseButtonPress, row.center());
      sendMouse(table->viewport(), QEvent::MouseButtonRelease, row.center());
      theWindow->settle();
    }
  }
  sliderBenchmark(
      state, "STROKE", theWindow->text, [](VLStyleController& c) { return c.strokeUI().widthStrokeSlider; },
      [] { return theWindow->text->styleUnit2D()->strokeUnit()->widthStrokeForIndex(0); });
}

void BM_TextureScaleSlider(benchmark::State& state) {
  sliderBenchmark(
      state, "FILL", theWindow->star, [](VLStyleController& c) { return c.fillUI().scaleTextureSlider; },
      [] { return theWindow->star->styleUnit2D()->textureUnit()->textureScale(); });
}

void BM_ShadowOffsetPad(benchmark::State& state) {
  LogoWindow& w = *theWindow;
  w.select(w.text);
  w.showSection("EFFECTS");
  VLStyleController* controller = style(w);
  VLStereoSlider* pad = controller ? controller->effectsUI().shadowSlider : nullptr;
  const double before = w.text->styleUnit2D()->shadowUnit()->offset();
  Gesture gesture;
  if (pad) {
    const QPointF c = pad->ballCenter();
    gesture = {pad, c, [c](int64_t i) { return c + QPointF(1 + sweep(i, 10, 1), 1 + sweep(i, 10, 0.5)); }};
  }
  runGesture(state, w, gesture, [&] { return w.text->styleUnit2D()->shadowUnit()->offset() != before; });
}

#define LOGO_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40)
LOGO_BENCHMARK(BM_MoveLayer);
LOGO_BENCHMARK(BM_ResizeByHandle);
LOGO_BENCHMARK(BM_RotateByHandle);
LOGO_BENCHMARK(BM_EnvelopePointDrag);
LOGO_BENCHMARK(BM_ShadowBlurSlider);
LOGO_BENCHMARK(BM_ShadowOffsetPad);
LOGO_BENCHMARK(BM_GlowBlurSlider);
LOGO_BENCHMARK(BM_GlowWidthSlider);
LOGO_BENCHMARK(BM_StrokeWidthSlider);
LOGO_BENCHMARK(BM_TextureScaleSlider);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  usePrivateHome(home.path());
  // A 1920 x 1080 offscreen screen.
  const QString config = home.path() + "/screen.json";
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
             R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  QApplication app(argc, argv);
  return bench::runBenchmarksInWindow(argc, argv, theWindow);
}
