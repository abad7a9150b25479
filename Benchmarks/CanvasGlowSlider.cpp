// A drag of the glow-blur slider of the style inspector on a text layer in a
// real document window (offscreen): the window at 1100 x 720, a 600 x 400
// page with one glowing text layer. A frame is one mouse move on the slider
// inside one press (the inspector writes the glow unit's blur), the canvas
// rendering the damage and the damaged region painted into an image.
// "frames/s" is the canvas update rate the drag reaches.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "Canvas/VLView.h"
#include "Controls/VLSlider.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Platform/Text/AttributedString.h"
#include "Support/OffscreenBenchmark.h"
#include "Window/VLStyleController.h"
#include "Window/VLWindowController.h"

namespace {

void sendMouse(QWidget* widget, QEvent::Type type, QPoint point) {
  QMouseEvent event(type, QPointF(point), widget->mapToGlobal(QPointF(point)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

struct GlowWindow {
  GlowWindow() {
    VLWindowController::registerInterface();
    document = std::make_shared<VL3Document>();
    document->setSize({600, 400});
    document->makeWindowControllers();
    window = dynamic_cast<VLWindowController*>(document->windowController());
    if (!window) return;
    window->mainWindow()->resize(1100, 720);
    window->showWindow();
    auto layer = std::make_shared<VL3Layer>();
    layer->init2D();
    vl::FontDescriptor font;
    font.family = "DejaVu Sans";
    font.postScriptName = "DejaVuSans-Bold";
    font.size = 96;
    vl::TextAttributes attributes;
    attributes.font = font;
    layer->setDataSource(VL3TextDataSource::initWithText(vl::AttributedString("Glow", attributes)));
    layer->setOriginPoint({100, 100});
    layer->setSize({400, 200});
    layer->styleUnit2D()->glowUnit()->setIsGlow(true);
    document->addLayer(layer);
    document->validateLayers();
    window->canvas()->setSelectedLayerIndexes(VLIndexSet{0});
    window->showInspectorViewWithIdentifier(QStringLiteral("EFFECTS"));
    QApplication::processEvents();
    glow = layer->styleUnit2D()->glowUnit();
    slider = window->styleController() ? window->styleController()->effectsUI().glowBlurControls.slider : nullptr;
    frame = QImage(window->canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    window->canvas()->renderNow();
  }
  ~GlowWindow() {
    if (document) document->close();
  }
  std::shared_ptr<VL3Document> document;
  VLWindowController* window = nullptr;
  std::shared_ptr<VL3GlowUnit> glow;
  VLSlider* slider = nullptr;
  QImage frame;
};

void BM_GlowBlurSliderDrag(benchmark::State& state) {
  GlowWindow scene;
  if (!scene.slider) {
    state.SkipWithError("no style inspector");
    return;
  }
  VLView* canvas = scene.window->canvas();
  QPoint at = scene.slider->handleCenterForValue(scene.slider->value());
  sendMouse(scene.slider, QEvent::MouseButtonPress, at);
  int step = 0;
  double blurs = 0;
  int64_t pixels = 0;
  for (auto _ : state) {
    // Back and forth over the slider's range, a new value every frame.
    const int value = 2 + (step % 40 < 20 ? step % 20 : 20 - step % 20) * 2;
    ++step;
    at = scene.slider->handleCenterForValue(value);
    sendMouse(scene.slider, QEvent::MouseMove, at);
    canvas->renderNow();
    canvas->render(&scene.frame, canvas->lastDamageRegion().boundingRect().topLeft(), canvas->lastDamageRegion());
    blurs += scene.glow->blur();
    pixels += canvas->lastRenderStatistics().pixelsDrawn;
  }
  sendMouse(scene.slider, QEvent::MouseButtonRelease, at);
  benchmark::DoNotOptimize(blurs);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["pixels/frame"] = double(pixels) / double(std::max<int64_t>(1, state.iterations()));
  state.counters["undo steps"] = double(scene.document->undoManager().undoCount());
}
BENCHMARK(BM_GlowBlurSliderDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  usePrivateHome(home.path());
  return runOffscreenBenchmarks<QApplication>(argc, argv);
}
