// The shading filters on their own: a 256-pixel ball lit by three lights
// (one per ball profile), and a 1600 x 1000 height field shaded with that
// ball (normals, two smoothing passes and the ball look-up). Items are pixels.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Filters/VLEffectFilters.h"
#include "Filters/VLSpecularFilterNew.h"
#include "Platform/ImageFilter/Filter.h"
#include "Platform/ImageFilter/FilterContext.h"

namespace {

// Times two stages of shading: lighting a ball through a chain of specular filters, and shading a
// synthetic height field with a finished ball. litBall() serves both; the first benchmark calls it
// in every iteration, the second once before its loop. Pixels are obtained through the shared
// filter context, and the iteration counts are turned into pixels per second.
constexpr int kBall = 256, kWidth = 1600, kHeight = 1000;

vl::FilterImagePtr litBall(long profile) {
  // Comes before the look-ups by name, which need the filters registered.
  VLEffectFilters::registerFilters();
  auto circle = vl::Filter::withName("VLCircleCreatorFilter");
  circle->setInput("size", double(kBall));
  circle->setInput("color", vl::Value(vl::FilterColor::make(0.1, 0.2, 0.7, 1)));
  vl::FilterImagePtr ball = circle->outputImage();
  // Each row holds azimuth, elevation and specShine, in the order they are set below.
  const double lights[3][3] = {{2.3, 1.0, 20}, {0.4, 0.6, 200}, {4.0, 1.4, 2}};
  for (const auto& l : lights) {
    auto f = std::dynamic_pointer_cast<VLSpecularFilterNew>(vl::Filter::withName("VLSpecularFilterNew"));
    f->setDefaults();
    f->setKernelNumber(profile);
    // Each light takes the previous result as its input, so the three add up on one ball: circle,
    // first light, second light, third light.
    f->setInputImage(ball);
    f->setInput("size", double(kBall));
    f->setInput("azimuth", l[0]);
    f->setInput("elevation", l[1]);
    f->setInput("specShine", l[2]);
    f->setInput("spot", 0.1);
    f->setInput("border", 0.5);
    ball = f->outputImage();
  }
  return ball;
}

void BM_LitBall(benchmark::State& state) {
  const long profile = long(state.range(0));
  for (auto _ : state) {
    // The chain is rebuilt inside the loop, so the time covers creating and setting up the filters
    // as well as rendering them.
    vl::PixelBuffer b = vl::FilterContext::shared().renderToBuffer(litBall(profile), {0, 0, kBall, kBall});
    benchmark::DoNotOptimize(b.data());
  }
  state.SetItemsProcessed(state.iterations() * kBall * kBall);
}
BENCHMARK(BM_LitBall)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ShadeHeightField(benchmark::State& state) {
  VLEffectFilters::registerFilters();
  // The ball rendered once, as the shading unit keeps it.
  const vl::FilterImagePtr ball = vl::FilterImage::imageWithPixelBuffer(
      vl::FilterContext::shared().renderToBuffer(litBall(0), {0, 0, kBall, kBall}));
  vl::PixelBuffer field(vl::PixelRect{0, 0, kWidth, kHeight});
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Smooth waves around 0.5 that stay between 0.25 and 0.75, so no height is clipped at 0 or
      // 1. At x 0 the sine is 0 and the height is exactly 0.5.
      const float h = float(0.5 + 0.25 * std::sin(x * 0.02) * std::cos(y * 0.03));
      field.setPixel(x, y, vl::Pixel{h, h, h, 1});
    }
  // The buffer is moved into the image, so the field must not be used after this line.
  const vl::FilterImagePtr fieldImage = vl::FilterImage::imageWithPixelBuffer(std::move(field));
  for (auto _ : state) {
    auto f = vl::Filter::withName("VLShadingFilter");
    f->setInputImage(fieldImage);
    f->setInput("inputShadingImage", vl::Value(ball));
    // The benchmark argument, 5 or 40, is the filter's scale; the field and the ball stay the
    // same, so the two runs show what the scale costs.
    f->setInput("inputScale", double(state.range(0)));
    f->setInput("inputAngle", 0.3);
    vl::PixelBuffer b = vl::FilterContext::shared().renderToBuffer(f->outputImage(), {0, 0, kWidth, kHeight});
    benchmark::DoNotOptimize(b.data());
  }
  // One iteration counts 1600 * 1000 = 1.6 million items.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ShadeHeightField)->Arg(5)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
