// Effects layers of a 1600 x 1000 canvas holding 12 text layers, each with a
// drop shadow, a glow and an inner shadow: showing them from scratch, moving
// one layer (only its damage is composited) and changing one layer's glow
// blur (its frame, content and siblings are made again).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <vector>

#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLCALayer.h"
#include "Platform/Compositor/CompositorRenderer.h"
#include "Platform/Text/TextLayout.h"

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Registering the file yields the family name that goes into the descriptor, so registration has
// to come before the font is used. The name, file and size are fixed, so repeated calls describe
// the same font.
vl::AttributedString text(const std::string& s) {
  vl::FontDescriptor font;
  font.file = kFont;
  font.family = vl::registerFontFile(font.file);
  font.postScriptName = "DejaVuSans";
  font.size = 60;
  vl::TextAttributes attributes;
  attributes.font = font;
  return vl::AttributedString(s, attributes);
}

// Owns what the benchmarks draw. Members are initialised before the constructor body runs, so root
// and parent exist although they are declared below it. Destruction goes in reverse order:
// drawings first, then styles, then layers, and the two compositor layers last.
struct Scene {
  Scene() {
    root->setAnchorPoint({0, 0});
    root->setFrame(vl::Rect(0, 0, 1600, 1000));
    root->setBackgroundColor({1, 1, 1, 1});
    parent->setAnchorPoint({0, 0});
    parent->setFrame(vl::Rect(0, 0, 1600, 1000));
    root->addSublayer(parent);
    for (int i = 0; i < 12; ++i) {
      auto layer = std::make_shared<VL3Layer>();
      layer->init2D();
      layer->setDataSource(VL3TextDataSource::initWithText(text("Badge")));
      // Four columns 380 apart and three rows 300 apart. For i = 5 the column is 1 and the row 1,
      // giving origin (440, 380). The last column ends at 1500 and the last row at 770, so the
      // rectangles lie inside the canvas without overlapping.
      const vl::Rect rect(60.0 + (i % 4) * 380, 80.0 + (i / 4) * 300, 300, 90);
      layer->setOriginPoint(rect.origin);
      layer->setSize(rect.size);
      auto style = std::make_shared<VL3StyleUnit2D>();
      // The style receives a raw pointer here; the layers vector holds a shared reference for as
      // long as the scene lives.
      style->assignLayer(layer.get());
      style->assignDataProvider(layer->dataProvider2D());
      style->gradientUnit()->setColor(vl::Color::rgb(0.2 + 0.05 * i, 0.3, 0.7, 1));
      style->setIsShadow(true);
      style->shadowUnit()->setBlur(4);
      style->shadowUnit()->setOffset(5);
      style->glowUnit()->setIsGlow(true);
      style->glowUnit()->setBlur(8);
      style->glowUnit()->setWidth(3);
      style->innerShadowUnit()->setIsInnerShadow(true);
      style->innerShadowUnit()->setBlur(3);
      style->innerShadowUnit()->setOffset(3);
      drawings.push_back(VLCALayer::makeWithStyle(style, rect, parent.get(), i + 1));
      layers.push_back(layer);
      styles.push_back(style);
    }
  }
  vl::CompositorLayerPtr root = vl::CompositorLayer::layer();
  vl::CompositorLayerPtr parent = vl::CompositorLayer::layer();
  std::vector<std::shared_ptr<VL3Layer>> layers;
  std::vector<std::shared_ptr<VL3StyleUnit2D>> styles;
  std::vector<std::shared_ptr<VLCALayer>> drawings;
};

QGuiApplication& app() {
  // QGuiApplication keeps references to argc and argv, so they must live as long as it does. The
  // platform variable is set before construction because that is when Qt picks its platform
  // plugin.
  static int argc = 1;
  static char name[] = "bench_EffectsLayer";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication a(argc, argv);
  return a;
}

void BM_ShowFromScratch(benchmark::State& state) {
  app();
  for (auto _ : state) {
    // Scene and renderer are built inside the loop, so every iteration pays for construction,
    // first render and destruction, with nothing carried over in either object.
    Scene scene;
    vl::CompositorRenderer renderer(scene.root);
    renderer.render();
    benchmark::DoNotOptimize(renderer.image().pixels.data());
  }
}
BENCHMARK(BM_ShowFromScratch)->Unit(benchmark::kMillisecond);

void BM_MoveOneLayer(benchmark::State& state) {
  app();
  Scene scene;
  vl::CompositorRenderer renderer(scene.root);
  // The first full render stays outside the loop, leaving only updates to be timed.
  renderer.render();
  int step = 0;
  int64_t pixels = 0;
  for (auto _ : state) {
    const vl::Point o = scene.layers[5]->originPoint();
    // Even steps add 7 and odd steps subtract it, so x goes 440, 447, 440 and the layer never
    // drifts, however many iterations run.
    scene.layers[5]->setOriginPoint({o.x + ((step++ % 2) ? -7 : 7), o.y});
    vl::CompositorRenderStatistics stats;
    renderer.render(&stats);
    pixels += stats.pixelsDrawn;
  }
  state.counters["pixels/move"] = benchmark::Counter(double(pixels) / double(state.iterations()));
}
BENCHMARK(BM_MoveOneLayer)->Unit(benchmark::kMillisecond);

void BM_ChangeGlowBlur(benchmark::State& state) {
  app();
  Scene scene;
  vl::CompositorRenderer renderer(scene.root);
  renderer.render();
  int step = 0;
  for (auto _ : state) {
    // The scene starts with blur 8, so the first step sets 12 and the next 8 again. Each iteration
    // therefore changes the value; setting an equal one would not measure a change.
    scene.styles[5]->glowUnit()->setBlur((step++ % 2) ? 8 : 12);
    renderer.render();
    benchmark::DoNotOptimize(renderer.image().pixels.data());
  }
}
BENCHMARK(BM_ChangeGlowBlur)->Unit(benchmark::kMillisecond);

}  // namespace
