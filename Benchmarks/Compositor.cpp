// Compositing a 2000 x 1500 page of 20 layers, some with a blur filter, some
// with a drop shadow: a render from scratch, a full recomposite with the
// layer rasters kept, and moving one layer (only the damage is redrawn).
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/Compositor/CompositorLayer.h"
#include "Platform/Compositor/CompositorRenderer.h"
#include "Platform/ImageFilter/Filter.h"

namespace {

using namespace vl;

// The tree under root is what gets rendered; the vector holds the same layers in creation order,
// so a benchmark can redraw them all or move one by its index.
struct Page {
  CompositorLayerPtr root;
  std::vector<CompositorLayerPtr> layers;
};

Page makePage() {
  Page p;
  p.root = CompositorLayer::layer();
  p.root->setAnchorPoint({0, 0});
  p.root->setBounds(Rect(0, 0, 2000, 1500));
  p.root->setBackgroundColor({1, 1, 1, 1});
  for (int i = 0; i < 20; ++i) {
    auto l = CompositorLayer::layer();
    l->setAnchorPoint({0, 0});
    l->setBounds(Rect(0, 0, 360, 260));
    // Integer division gives four rows of five. The 360 x 260 boxes stay on the page: layer 19
    // starts at (1580, 1100) and ends at (1940, 1360).
    l->setPosition({60.0 + (i % 5) * 380, 80.0 + (i / 5) * 340});
    l->setZPosition(i + 1);
    const double t = i / 20.0;
    // t is captured by value because the callback runs during later renders, when this loop's
    // variables are gone. The last rectangle ends at (350, 234), inside the layer's bounds.
    l->setDrawCallback([t](GraphicsContext& ctx) {
      for (int k = 0; k < 8; ++k) {
        ctx.setFillColor({t, 0.1 * k, 1 - t, 0.5 + 0.05 * k});
        ctx.fillRect(Rect(10 + k * 20, 10 + k * 12, 200, 140));
      }
    });
    // The effects go by index and may overlap: layer 9 gets both blur and shadow. BM_MoveOneLayer
    // picks its layers by these same rules.
    if (i % 4 == 1) {
      FilterPtr blur = Filter::withName("CIGaussianBlur");
      blur->setName("blur");
      blur->setInput("inputRadius", Value(8.0));
      l->setFilters({blur});
    }
    if (i % 3 == 0) {
      l->setShadowOpacity(0.6);
      l->setShadowRadius(12);
      l->setShadowOffset({6, -6});
    }
    if (i % 5 == 2) l->setOpacity(0.8);
    if (i == 7) l->setCompositingFilterName("CIMultiplyBlendMode");
    p.root->addSublayer(l);
    p.layers.push_back(l);
  }
  return p;
}

void BM_RenderFromScratch(benchmark::State& state) {
  Page p = makePage();
  for (auto _ : state) {
    // Marks each layer's content as stale, so the draw callbacks belong to the measured work.
    for (auto& l : p.layers) l->setNeedsDisplay();
    CompositorImage img = CompositorRenderer::renderLayerTree(p.root);
    benchmark::DoNotOptimize(img.pixels.data());
  }
  state.counters["pixels"] = 2000.0 * 1500.0;
}
BENCHMARK(BM_RenderFromScratch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullRecomposite(benchmark::State& state) {
  Page p = makePage();
  CompositorRenderer r(p.root);
  // This untimed first render draws the layer rasters, which leaves only compositing to the loop.
  r.render();
  CompositorRenderStatistics stats;
  for (auto _ : state) {
    // Nothing in the tree changes between iterations, so without this call there would be no
    // damage to recomposite.
    r.setNeedsFullRedraw();
    r.render(&stats);
  }
  state.counters["pixelsDrawn"] = double(stats.pixelsDrawn);
}
BENCHMARK(BM_FullRecomposite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Moves one layer back and forth by 5 points: arg 0 a shadowed layer, 1 a blurred one, 2 a plain one.
void BM_MoveOneLayer(benchmark::State& state) {
  Page p = makePage();
  // Layer 3 has only a shadow and layer 5 only a blur; layer 2 has neither, but is drawn at
  // opacity 0.8. Changing the conditions in makePage can change what these cases measure.
  const int index[] = {3, 5, 2};
  auto layer = p.layers[size_t(index[state.range(0)])];
  CompositorRenderer r(p.root);
  r.render();
  const Point start = layer->position();
  CompositorRenderStatistics stats;
  int64_t drawn = 0;
  bool away = false;
  for (auto _ : state) {
    away = !away;
    // Positions are computed from start, so the layer alternates between two places without
    // drifting, and each iteration is a real move.
    layer->setPosition({start.x + (away ? 5 : 0), start.y + (away ? 5 : 0)});
    r.render(&stats);
    drawn += stats.pixelsDrawn;
  }
  state.counters["pixelsDrawn"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
  // Average share of the page redrawn per move: 300,000 pixels would give 0.1.
  state.counters["ofPage"] = benchmark::Counter(double(drawn) / (2000.0 * 1500.0), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MoveOneLayer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
