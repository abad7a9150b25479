// One frame of the live 3D layer on the canvas: a 1600 x 1000 visible area
// of a 1600 x 1000 page with one 3D text layer whose shadow and glow are on.
// A frame invalidates the layer's scene and lets the canvas render: the
// engine renders the scene with its shadow and glow compositors into the
// 1600 x 1000 render texture, the picture and the glow are read back and the
// compositor composites the damage. The reference beside it: the engine
// rendering the same scene into the same render target, read back alone.
// The gesture frame is the same frame while an interactive gesture lasts
// (a camera orbit, a slider drag): the scene at half the pixel size,
// stretched over the layer, beside the engine's reference at that size; the
// release is the full frame the end of the gesture renders.
#include <benchmark/benchmark.h>

#include <OGRE/OgreCompositorChain.h>
#include <OGRE/OgreCompositorInstance.h>
#include <OGRE/OgreCompositorManager.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreViewport.h>

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "Canvas/VLView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLLayersController.h"
#include "Ogre/Core/QJOgreLock.h"
#include "Ogre/VLOpenGLLayer.h"
#include "Platform/Compositor/InteractiveGesture.h"
#include "Support/BenchXvfb.cpp.inc"
#include "Support/BenchmarkCanvas.h"
#include "Support/BenchmarkContent.h"
#include "Support/OffscreenBenchmark.h"

namespace {

struct Canvas3DScene {
  Canvas3DScene(bool shadow, bool glow) {
    document = std::make_shared<VL3Document>();
    document->setSize({1600, 1000});
    layer = std::make_shared<VL3Layer>();
    layer->init3D();
    layer->setDataSource(VL3TextDataSource::initWithText(bench::dejaVuText("Vellora", 120)));
    layer->setOriginPoint({300, 300});
    layer->setSize({1000, 400});
    document->addLayer(layer);
    // The canvas shows exactly 1600 x 1000.
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view = bench::hostCanvas(scroll, controller, document, QSize(1600, 1000));
    // Whatever the scroll area keeps for itself, the canvas shows 1600 x 1000.
    const vl::Rect shown = view->visibleRect();
    const QSize exact(scroll.width() + 1600 - int(shown.width()), scroll.height() + 1000 - int(shown.height()));
    // The first render made the viewport at the size shown then; a viewport
    // within a few pixels of the wanted size is kept, so the canvas goes
    // smaller by more than that first to have the viewport at 1600 x 1000.
    scroll.resize(exact - QSize(100, 100));
    QApplication::processEvents();
    view->drawingLayersCheck();
    view->renderNow();
    scroll.resize(exact);
    QApplication::processEvents();
    view->drawingLayersCheck();
    drawing = std::dynamic_pointer_cast<VLOpenGLLayer>(view->findDrawingLayerForVLLayer(*layer));
    scene = drawing ? std::dynamic_pointer_cast<VL3StyleUnit3D>(drawing->layerDelegate()) : nullptr;
    if (!scene) return;
    scene->shadowUnit()->setShowShadow(shadow);
    scene->glowUnit()->setShowGlowEffect(glow);
    scene->glowUnit()->setGlowEffectBrightness(0.8f);
    view->renderNow();
  }
  ~Canvas3DScene() {
    controller.setView(nullptr);
    controller.bindContentToDocument(nullptr);
  }

  std::shared_ptr<VL3Document> document;
  std::shared_ptr<VL3Layer> layer;
  VLLayersController controller;
  QScrollArea scroll;
  VLView* view = nullptr;
  std::shared_ptr<VLOpenGLLayer> drawing;
  std::shared_ptr<VL3StyleUnit3D> scene;
};

// Argument: 3 shadow and glow (the frame asked for), 1 shadow only, 2 glow
// only, 0 neither.
void BM_Live3DLayerFrame(benchmark::State& state) {
  Canvas3DScene s((state.range(0) & 1) != 0, (state.range(0) & 2) != 0);
  if (!s.scene) {
    state.SkipWithError("the 3D layer has no live drawing layer");
    return;
  }
  const int before = s.scene->renderCount();
  for (auto _ : state) {
    s.scene->setCacheInvalidate();
    s.view->renderNow();
  }
  if (s.scene->renderCount() - before != int(state.iterations())) state.SkipWithError("a frame did not render");
  const vl::Rect frame = s.drawing->frame();
  state.counters["width"] = frame.width();
  state.counters["height"] = frame.height();
}
BENCHMARK(BM_Live3DLayerFrame)->Arg(3)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame while an interactive gesture lasts: the gesture frame.
void BM_Live3DGestureFrame(benchmark::State& state) {
  Canvas3DScene s((state.range(0) & 1) != 0, (state.range(0) & 2) != 0);
  if (!s.scene) {
    state.SkipWithError("the 3D layer has no live drawing layer");
    return;
  }
  vl::InteractiveGesture gesture;
  const int before = s.scene->renderCount();
  for (auto _ : state) {
    s.scene->setCacheInvalidate();
    s.view->renderNow();
  }
  if (s.scene->renderCount() - before != int(state.iterations())) state.SkipWithError("a frame did not render");
  if (!s.drawing->showsGestureFrame()) state.SkipWithError("the frame is not a gesture frame");
  const vl::FilterImagePtr contents = s.drawing->contents();
  state.counters["picture_width"] = contents ? contents->extent().width() : 0;
  state.counters["picture_height"] = contents ? contents->extent().height() : 0;
}
BENCHMARK(BM_Live3DGestureFrame)->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The release of a gesture: its last (gesture) frame shown, the gesture ends
// and the canvas renders the full picture.
void BM_Live3DGestureRelease(benchmark::State& state) {
  Canvas3DScene s((state.range(0) & 1) != 0, (state.range(0) & 2) != 0);
  if (!s.scene) {
    state.SkipWithError("the 3D layer has no live drawing layer");
    return;
  }
  bool full = true;
  for (auto _ : state) {
    state.PauseTiming();
    vl::InteractiveGesture gesture;
    s.scene->setCacheInvalidate();
    s.view->renderNow();
    state.ResumeTiming();
    const int before = s.scene->renderCount();
    gesture.end();
    s.view->renderNow();
    full = full && s.scene->renderCount() == before + 1 && !s.drawing->showsGestureFrame();
  }
  if (!full) state.SkipWithError("a release did not render the full picture once");
}
BENCHMARK(BM_Live3DGestureRelease)->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine alone: the live render target of the same scene (its mesh,
// material, lights, shadow and glow compositors as the argument sets them,
// as for the live frame) updated and read back at the viewport's size
// (1600 x 1000; with "gesture" 1, the gesture frame's target at 800 x 500),
// without the canvas's placement, compositing and damage.
void BM_BareEngineRender(benchmark::State& state) {
  const bool shadow = (state.range(0) & 1) != 0, glow = (state.range(0) & 2) != 0;
  Canvas3DScene s(shadow, glow);
  if (s.scene && state.range(1) != 0) {
    // One gesture frame makes its render target at its size.
    vl::InteractiveGesture gesture;
    s.scene->setCacheInvalidate();
    s.view->renderNow();
  }
  const Ogre::TexturePtr texture =
      !s.scene ? Ogre::TexturePtr() : state.range(1) != 0 ? s.scene->gestureTexture() : s.scene->liveTexture();
  if (!texture) {
    state.SkipWithError("the 3D layer has no live render target");
    return;
  }
  Ogre::RenderTexture* target = texture->getBuffer()->getRenderTarget();
  Ogre::Viewport* viewport = target->getViewport(0);
  const int width = int(viewport->getActualWidth());
  const int height = int(viewport->getActualHeight());
  {
    // The compositors as the live frame has them on while it renders (the
    // shadow's goes off after each render).
    QJOgreLocker lock;
    auto& compositors = Ogre::CompositorManager::getSingleton();
    Ogre::CompositorChain* chain =
        compositors.hasCompositorChain(viewport) ? compositors.getCompositorChain(viewport) : nullptr;
    for (const auto& [name, on] : {std::pair{VL3ShadowUnit3D::kCompositor, shadow}, {VL3GlowUnit3D::kCompositor, glow}}) {
      Ogre::CompositorInstance* instance = chain ? chain->getCompositor(name) : nullptr;
      if (on && !instance) {
        state.SkipWithError("a compositor of the live frame is missing");
        return;
      }
      if (instance) instance->setEnabled(on);
    }
  }
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  for (auto _ : state) {
    QJOgreLocker lock;
    target->update();
    Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGBA, pixels.data());
    target->copyContentsToMemory(Ogre::Box(0, 0, width, height), box);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["texture_width"] = double(texture->getWidth());
  state.counters["texture_height"] = double(texture->getHeight());
  state.counters["width"] = width;
  state.counters["height"] = height;
}
BENCHMARK(BM_BareEngineRender)
    ->ArgNames({"effects", "gesture"})
    ->Args({3, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 0})
    ->Args({3, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!vlbench::startXvfb()) return 1;
  QTemporaryDir home;
  usePrivateHome(home.path());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
