// One layer composited for export: a band of a 4800 dpi page (the layer's
// drawing sampled only where the band needs it), and the whole sampled
// drawing made at once for comparison.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3ShadowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VL3TextureUnit.h"
#include "Platform/ImageFilter/FilterContext.h"
#include "Platform/Text/TextLayout.h"
#include "Support/OffscreenBenchmark.h"
#include "VLWorkspace.h"

namespace {

std::shared_ptr<VL3Layer> textLayer(bool effects) {
  vl::FontDescriptor font;
  font.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  font.family = vl::registerFontFile(font.file);
  font.postScriptName = "DejaVuSans";
  font.size = 72;
  vl::TextAttributes attributes;
  attributes.font = font;
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3TextDataSource::initWithText(vl::AttributedString("Export", attributes)));
  layer->setBoundsWithoutBinding({20, 20, 300, 90});
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  style.gradientUnit()->setColor(vl::Color::rgb(0.2, 0.4, 0.9, 1));
  if (effects) {
    style.setIsShadow(true);
    style.shadowUnit()->setBlur(4);
    style.shadowUnit()->setOffset(6);
    style.setIsGlow(true);
    style.glowUnit()->setWidth(6);
    style.glowUnit()->setBlur(4);
  }
  return layer;
}

// Each iteration composites the layer over the 340 x 130 point page at the
// scale and renders the band of it.
void exportBands(benchmark::State& state, VL3Layer& layer, double s, const vl::FilterImagePtr& page,
                 const vl::PixelRect& band) {
  vl::FilterContext context({.cacheBytes = 0});
  for (auto _ : state) {
    vl::FilterImagePtr out = layer.exportImageWithRect({0, 0, 340 * s, 130 * s}, s, page);
    vl::PixelBuffer pixels = context.renderToBuffer(out, band);
    benchmark::DoNotOptimize(pixels.data());
  }
}

// A 1024 x 256 band across the layer of a page at 4800 dpi (scale 66.7).
void BM_LayerBandAt4800dpi(benchmark::State& state) {
  const bool effects = state.range(0) != 0;
  auto layer = textLayer(effects);
  const double s = 4800.0 / 72.0;
  const vl::FilterImagePtr page =
      vl::FilterImage::imageWithColor(1, 1, 1, 1)->imageByCroppingToRect({0, 0, 340 * s, 130 * s});
  const vl::PixelRect band{static_cast<int64_t>(60 * s), static_cast<int64_t>(60 * s), 1024, 256};
  exportBands(state, *layer, s, page, band);
  state.counters["band pixels/s"] =
      benchmark::Counter(static_cast<double>(band.area()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LayerBandAt4800dpi)->Arg(0)->Arg(1)->ArgNames({"effects"})->Unit(benchmark::kMillisecond);

// A 1024 x 256 band of a 300 dpi page whose layer is filled with a tiled
// texture (look 0) or lit-ball shading (look 1): fills that make only the
// region of the band, not the whole layer, for each tile.
void BM_FilledBandAt300dpi(benchmark::State& state) {
  auto layer = textLayer(false);
  VL3StyleUnit2D& style = *layer->styleUnit2D();
  if (state.range(0) == 0) {
    style.setFillType(VL3FillTypeTexture);
    style.textureUnit()->setDataRef(VLWorkspace::contentPath() + "/Textures/Wood/wood_oak.jpg");
    style.textureUnit()->setType(VL3TextureUnit::kTile);
    style.textureUnit()->setTextureScale(0.3);
  } else {
    style.setFillType(VL3FillTypeShading);
    style.shaderUnit()->setPathToShaderFile(VLWorkspace::contentPath() + "/Shaders/Metal/Gold.xml");
  }
  const double s = 300.0 / 72.0;
  const vl::FilterImagePtr page =
      vl::FilterImage::imageWithColor(1, 1, 1, 1)->imageByCroppingToRect({0, 0, 340 * s, 130 * s});
  const vl::PixelRect band{static_cast<int64_t>(40 * s), static_cast<int64_t>(50 * s), 1024, 256};
  exportBands(state, *layer, s, page, band);
}
BENCHMARK(BM_FilledBandAt300dpi)->Arg(0)->Arg(1)->ArgNames({"look"})->Unit(benchmark::kMillisecond);

// The whole sampled drawing as one bitmap, at a preview-like scale.
void BM_SampleImageWhole(benchmark::State& state) {
  auto layer = textLayer(false);
  const double s = static_cast<double>(state.range(0));
  for (auto _ : state) {
    auto image = layer->sampleImageWithScale(s);
    benchmark::DoNotOptimize(image.get());
  }
}
BENCHMARK(BM_SampleImageWhole)->Arg(1)->Arg(4)->ArgNames({"scale"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
