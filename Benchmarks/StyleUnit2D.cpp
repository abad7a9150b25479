// The 2D style's work per redraw and per copy of a text layer: drawing three
// strokes and a linear gradient fill through the layer's outline, the drawing
// bounds with glow and inner shadow on, and the style dictionary written and
// read back (every copy, undo step and paste does this).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "VelloraGraphicsContextAdditions.h"

#include "Support/OffscreenBenchmark.h"

namespace {

// Sets up one styled headline layer and times drawing it, computing its drawing bounds and passing
// its style through a dictionary. The constructor makes a default text layer, replaces its text,
// and attaches a separate style unit to the layer and its 2D data provider. Each benchmark builds
// its own instance before its loop, so the effects one of them switches on do not reach the
// others.
struct StyledText {
  StyledText() {
    // Set before the default layer and the attributed string are made, so that both can pick up
    // this font.
    VL3Layer::setDefaultTextFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    layer = VL3Layer::defaultLayer3D(false, {800, 600});
    auto source = std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource());
    source->setText(VL3Layer::defaultAttributedString("Headline text 2024", 48));
    layer->setOriginPoint({20, 20});
    layer->setSize({600, 150});
    style = std::make_shared<VL3StyleUnit2D>();
    // The style is given a raw pointer to the layer, so the layer has to stay alive as long as the
    // style is used.
    style->assignLayer(layer.get());
    style->assignDataProvider(layer->dataProvider2D());
    style->setFillType(VL3FillTypeGradient);
    style->gradientUnit()->setType(VL3GradientUnit::kLinear);
    // Takes a width and a red level; the list below thus holds strokes of 3, 5 and 4 points
    // running from black to full red.
    auto stroke = [](double w, double r) {
      return vl::Value(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(r, 0, 0, 1), w));
    };
    style->strokeUnit()->setStrokeList({stroke(3, 0), stroke(5, 0.5), stroke(4, 1)});
    style->strokeUnit()->setStrokeStyle(VL3StrokeUnit::kLongDash, 1);
    style->strokeUnit()->setIsStroke(true);
  }
  // Declared before the style: members are destroyed in reverse order, so the style goes first and
  // never outlives this reference to its layer.
  std::shared_ptr<VL3Layer> layer;
  std::shared_ptr<VL3StyleUnit2D> style;
};

void BM_DrawTextLayer(benchmark::State& state) {
  StyledText t;
  // The layer box runs from (20, 20) to (620, 170), so 640 x 190 leaves 20 points around it for
  // the strokes.
  auto context = vl::GraphicsContext::bitmap(640, 190);
  VelloraGraphicsContextAdditions::pushCurrentContext(context.get());
  const vl::Rect rect(t.layer->originPoint(), t.layer->size());
  // All iterations paint into the same bitmap without clearing it, so neither allocation nor
  // clearing is timed.
  for (auto _ : state) t.style->draw(rect, 1, rect);
  VelloraGraphicsContextAdditions::popCurrentContext();
}
BENCHMARK(BM_DrawTextLayer)->Unit(benchmark::kMillisecond);

void BM_DrawingBoundsWithEffects(benchmark::State& state) {
  StyledText t;
  // Glow and inner shadow are turned on here and not in the constructor, which keeps them out of
  // the drawing benchmark.
  t.style->setIsGlow(true);
  t.style->glowUnit()->setBlur(12);
  t.style->setIsInnerShadow(true);
  t.style->innerShadowUnit()->setBlur(6);
  const vl::Rect rect(t.layer->originPoint(), t.layer->size());
  for (auto _ : state) benchmark::DoNotOptimize(t.style->drawingBounds(rect, 31));
}
BENCHMARK(BM_DrawingBoundsWithEffects)->Unit(benchmark::kMicrosecond);

void BM_DictionaryRoundTrip(benchmark::State& state) {
  StyledText t;
  // One iteration covers writing the dictionary, building a new style from it and destroying both.
  for (auto _ : state) benchmark::DoNotOptimize(VL3StyleUnit2D::initWithDictionary(t.style->serialize()));
}
BENCHMARK(BM_DictionaryRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
