// One frame of dragging an effects layer on the canvas widget: a 2000 x 1500
// page with 20 layers that each have a drop shadow, a glow and an inner
// shadow, shown at zoom 1 in a 1200 x 800 scroll area. A frame sets one
// layer's origin, lets the canvas render the damage and paints the damaged
// region of the widget into an image. The full frame redraws everything for
// comparison.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLLayersController.h"
#include "Core3/VLShape.h"
#include "Support/BenchmarkCanvas.h"
#include "Support/OffscreenBenchmark.h"

namespace {

struct CanvasScene {
  CanvasScene() {
    document = std::make_shared<VL3Document>();
    document->setSize({2000, 1500});
    for (int i = 0; i < 20; ++i) {
      auto layer = std::make_shared<VL3Layer>();
      layer->init2D();
      layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithName("5-Point Star")));
      layer->setOriginPoint({80.0 + (i % 5) * 380, 100.0 + (i / 5) * 340});
      layer->setSize({260, 200});
      auto& style = *layer->styleUnit2D();
      style.gradientUnit()->setColor(vl::Color::rgb(0.2 + 0.03 * i, 0.3, 0.8 - 0.02 * i, 1));
      style.setIsShadow(true);
      style.shadowUnit()->setBlur(4);
      style.shadowUnit()->setOffset(6);
      style.glowUnit()->setIsGlow(true);
      style.glowUnit()->setWidth(5);
      style.glowUnit()->setBlur(8);
      style.innerShadowUnit()->setIsInnerShadow(true);
      style.innerShadowUnit()->setBlur(3);
      style.innerShadowUnit()->setOffset(3);
      document->addLayer(layer);
      layers.push_back(layer);
    }
    view = bench::hostCanvas(scroll, controller, document, QSize(1200, 800));
    // The upper-left part of the page, where layer 6 sits under its neighbours' glow.
    scroll.horizontalScrollBar()->setValue(0);
    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    frame = QImage(scroll.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view->renderNow();
  }
  ~CanvasScene() {
    controller.setView(nullptr);
    controller.bindContentToDocument(nullptr);
  }

  // Paints the widget's region into the frame image.
  void paint(const QRegion& region) {
    const QPoint shown = -view->pos();
    view->render(&frame, region.boundingRect().topLeft() - shown, region);
  }

  std::shared_ptr<VL3Document> document;
  std::vector<std::shared_ptr<VL3Layer>> layers;
  VLLayersController controller;
  QScrollArea scroll;
  VLView* view = nullptr;
  QImage frame;
};

void BM_DragFrame(benchmark::State& state) {
  CanvasScene scene;
  const auto& layer = scene.layers[6];
  const vl::Point start = layer->originPoint();
  int step = 0;
  int64_t pixels = 0, rasters = 0;
  for (auto _ : state) {
    ++step;
    layer->setOriginPoint({start.x + (step % 2 ? 3 : -3), start.y + (step % 2 ? 2 : -2)});
    scene.view->renderNow();
    scene.paint(scene.view->lastDamageRegion());
    pixels += scene.view->lastRenderStatistics().pixelsDrawn;
    rasters += scene.view->lastRenderStatistics().rastersRendered;
  }
  state.counters["rasters/frame"] = benchmark::Counter(double(rasters) / double(std::max<int64_t>(1, state.iterations())));
  state.counters["pixels/frame"] = benchmark::Counter(double(pixels) / double(std::max<int64_t>(1, state.iterations())));
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullFrame(benchmark::State& state) {
  CanvasScene scene;
  const QRegion all(QRect(-scene.view->pos(), scene.scroll.viewport()->size()));
  for (auto _ : state) {
    scene.view->stopTrackingSlider();
    scene.view->renderNow();
    scene.paint(all);
  }
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  usePrivateHome(home.path());
  return runOffscreenBenchmarks<QApplication>(argc, argv);
}
