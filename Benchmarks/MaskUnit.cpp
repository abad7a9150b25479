// The mask unit: a masked rectangle layer's style drawn into a bitmap (the
// mask picture tiled, turned, colour-adjusted and applied), and the 1024 x
// 1024 pixels of the 3D mask texture repainted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <filesystem>

#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VLShape.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Support/BenchmarkContent.h"
#include "Support/OffscreenBenchmark.h"
#include "VelloraGraphicsContextAdditions.h"

namespace {

// A 256 x 256 picture of grey rings, written once per run.
std::string maskPicture() {
  static const std::string path = [] {
    const auto file = std::filesystem::temp_directory_path() / ("bench-mask-" + std::to_string(::getpid()) + ".png");
    QImage picture(256, 256, QImage::Format_ARGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    for (int r = 120; r > 0; r -= 20) {
      painter.setBrush(QColor(255 - r, 255 - r, 255 - r));
      painter.drawEllipse(QPoint(128, 128), r, r);
    }
    painter.end();
    picture.save(QString::fromStdString(file.string()));
    return file.string();
  }();
  return path;
}

std::shared_ptr<VL3Layer> maskedLayer() {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
  layer->setSize({400, 400});
  layer->styleUnit2D()->gradientUnit()->setColor(vl::Color::rgb(0.9, 0.3, 0.1, 1));
  const auto& mask = layer->styleUnit2D()->maskUnit();
  mask->setDataRef(maskPicture());
  mask->setTextureScale(0.4);
  mask->setTextureAngle(30);
  mask->setContrast(1.5);
  mask->setIsMask(true);
  return layer;
}

// The style of a 400 x 400 point layer drawn at the contents scale.
void BM_MaskedStyleDraw(benchmark::State& state) {
  auto layer = maskedLayer();
  bench::drawStyleOfLayer(state, *layer);
}
BENCHMARK(BM_MaskedStyleDraw)->Arg(1)->Arg(2)->ArgNames({"scale"})->Unit(benchmark::kMillisecond);

// The 3D texture pixels repainted after a change of the colour controls.
void BM_MaskTextureBitmap(benchmark::State& state) {
  VL3MaskUnit unit;
  unit.setDataRef(maskPicture());
  bool inverse = false;
  for (auto _ : state) {
    unit.setIsInverse(inverse = !inverse);
    benchmark::DoNotOptimize(unit.textureBitmap().get());
  }
}
BENCHMARK(BM_MaskTextureBitmap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
