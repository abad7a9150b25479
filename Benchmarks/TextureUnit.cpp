// The texture unit: a 400 x 400 point rectangle layer filled with a 256 x 256
// picture, tiled and turned or fitted, drawn into a bitmap; and the key-colour
// recolouring made again after a colour change.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <filesystem>

#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VLShape.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Support/BenchmarkContent.h"
#include "Support/OffscreenBenchmark.h"
#include "VelloraGraphicsContextAdditions.h"

namespace {

// A 256 x 256 picture of coloured rings, written once per run.
std::string texturePicture() {
  static const std::string path = [] {
    const auto file =
        std::filesystem::temp_directory_path() / ("bench-texture-" + std::to_string(::getpid()) + ".png");
    QImage picture(256, 256, QImage::Format_ARGB32);
    picture.fill(QColor(40, 90, 160));
    QPainter painter(&picture);
    for (int r = 120; r > 0; r -= 20) {
      painter.setBrush(QColor(200 - r, 120 + r / 2, 60 + r));
      painter.drawEllipse(QPoint(128, 128), r, r);
    }
    painter.end();
    picture.save(QString::fromStdString(file.string()));
    return file.string();
  }();
  return path;
}

std::shared_ptr<VL3Layer> texturedLayer(int32_t type) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setSize({400, 400});
  layer->styleUnit2D()->setFillType(VL3FillTypeTexture);
  const auto& texture = layer->styleUnit2D()->textureUnit();
  texture->setDataRef(texturePicture());
  texture->setType(type);
  texture->setTextureScale(0.4);
  texture->setTextureAngle(30);
  texture->setPhase({0.1, 0.2});
  return layer;
}

void drawLayer(benchmark::State& state, int32_t type) {
  auto layer = texturedLayer(type);
  bench::drawStyleOfLayer(state, *layer);
}

void BM_TiledTextureDraw(benchmark::State& state) { drawLayer(state, VL3TextureUnit::kTile); }
BENCHMARK(BM_TiledTextureDraw)->Arg(1)->Arg(2)->ArgNames({"scale"})->Unit(benchmark::kMillisecond);

void BM_FittedTextureDraw(benchmark::State& state) { drawLayer(state, VL3TextureUnit::kFit); }
BENCHMARK(BM_FittedTextureDraw)->Arg(1)->Arg(2)->ArgNames({"scale"})->Unit(benchmark::kMillisecond);

// A new key colour: the picture is recoloured and rendered again.
void BM_TextureRecolouring(benchmark::State& state) {
  VL3TextureUnit unit;
  unit.setDataRef(texturePicture());
  const vl::ImagePtr texture = unit.texture();
  bool warm = false;
  for (auto _ : state) {
    unit.setKeyColor((warm = !warm) ? vl::Color::rgb(0.9, 0.4, 0.1, 1) : vl::Color::rgb(0.1, 0.5, 0.9, 1));
    benchmark::DoNotOptimize(unit._imageAfterFilterForImage(texture).get());
  }
}
BENCHMARK(BM_TextureRecolouring)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
