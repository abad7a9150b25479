// The shading fill: a 400 x 400 point rectangle layer's style drawn into a
// bitmap (the mask picture kept between draws, so each draw makes the height
// field and shades it), the first draw that also makes the mask picture, and
// a 1024 x 1024 lit ball with two extra lights rendered into pixels.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "Core3/VL3Layer.h"
#include "Core3/VL3Shader.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLShape.h"
#include "Filters/VLEffectFilters.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Support/OffscreenBenchmark.h"
#include "VelloraGraphicsContextAdditions.h"

namespace {

// Times the shading fill of a rectangle layer in two states of its mask picture, and the rendering
// of a lit ball from a preset file. The two layer benchmarks share shadedLayer() and drawStyle()
// and differ in whether the mask cache is cleared before each draw. The ball benchmark writes its
// preset to a temporary file, loads a shader from it, and invalidates the shader's cache before
// each render.
std::shared_ptr<VL3Layer> shadedLayer() {
  VLEffectFilters::registerFilters();
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setSize({400, 400});
  layer->styleUnit2D()->setFillType(VL3FillTypeShading);
  layer->styleUnit2D()->shaderUnit()->setRadiusHFFM(10);
  return layer;
}

// Draws the 400 x 400 box with a margin of 10 points on each side into a new 420 x 420 point
// bitmap. Making the bitmap is part of the measured time.
void drawStyle(VL3Layer& layer, double s) {
  // The bitmap is sized in pixels while drawing stays in points: scale 2 gives 840 pixels for the
  // same 420 points.
  const int pixels = static_cast<int>(420 * s);
  auto context = vl::GraphicsContext::bitmap(pixels, pixels, s);
  // The style draws into the current context, so the push must precede the draw. The pop comes
  // before the context is destroyed, so that no dead pointer stays current.
  VelloraGraphicsContextAdditions::pushCurrentContext(context.get());
  layer.styleUnit2D()->draw({10, 10, 400, 400}, static_cast<float>(s), {0, 0, 420, 420});
  VelloraGraphicsContextAdditions::popCurrentContext();
  benchmark::DoNotOptimize(context.get());
}

void BM_ShadedStyleDraw(benchmark::State& state) {
  auto layer = shadedLayer();
  const double s = static_cast<double>(state.range(0));
  drawStyle(*layer, s);  // makes the mask picture
  for (auto _ : state) drawStyle(*layer, s);
  // Pixels of one draw, 176400 at scale 1 and 705600 at scale 2; the counter kind scales them by
  // the iterations.
  state.counters["pixels/s"] =
      benchmark::Counter(420 * s * 420 * s, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ShadedStyleDraw)->Arg(1)->Arg(2)->ArgNames({"scale"})->Unit(benchmark::kMillisecond);

void BM_ShadedStyleFirstDraw(benchmark::State& state) {
  auto layer = shadedLayer();
  for (auto _ : state) {
    // Without this only the first iteration would make the mask picture, and the rest would repeat
    // BM_ShadedStyleDraw.
    layer->styleUnit2D()->shaderUnit()->cleanMaskCache();
    drawStyle(*layer, 1);
  }
}
BENCHMARK(BM_ShadedStyleFirstDraw)->Unit(benchmark::kMillisecond);

void BM_LitBallRender(benchmark::State& state) {
  VLEffectFilters::registerFilters();
  // The process id in the name keeps benchmark processes running side by side from overwriting
  // each other's preset.
  const auto path = std::filesystem::temp_directory_path() / ("bench-ball-" + std::to_string(::getpid()) + ".xml");
  auto color = [](double r, double g, double b) { return vl::Value(vl::Array{r, g, b, 1.0}); };
  // The two extra lights differ only in azimuth; the other values are fixed here.
  auto light = [&](double azimuth) {
    return vl::Value(vl::Dictionary{{"azimuth", azimuth}, {"elevation", 1.3}, {"shine", 15.0}, {"spot", 0.3},
                                    {"border", 0.2}, {"color", color(1, 1, 1)}});
  };
  vl::Dictionary preset{{"version", 3},         {"azimuth", 0.8},        {"elevation", 1.1},
                        {"specShine", 12.0},    {"specSpot", 0.2},       {"specBorder", 0.5},
                        {"diffiseShine", 2.0},  {"diffuseSpot", 0.9},    {"diffuseBorder", 0.5},
                        {"colorBall", color(0.8, 0.6, 0.1)}, {"colorDiffuse", color(0.4, 0.4, 0.4)},
                        {"colorSpec", color(1, 1, 1)},       {"rotate", 0.0},
                        {"miniSpecular", vl::Array{light(2.0), light(4.0)}}};
  // The file must exist before the shader is created from its path.
  vl::PropertyList::writeFile(vl::Value(preset), path.string(), vl::PropertyList::Format::XML);
  auto shader = VL3Shader::shaderWithPath(path.string());
  for (auto _ : state) {
    // Makes each iteration render the ball again and not hand back a kept image.
    shader->setCacheInvalidate();
    benchmark::DoNotOptimize(shader->shaderImage().get());
  }
  // Removed only after the loop, so the file is there for as long as the shader is being rendered.
  std::filesystem::remove(path);
}
BENCHMARK(BM_LitBallRender)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
