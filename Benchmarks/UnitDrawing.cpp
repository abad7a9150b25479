// Cost of the 2D units' work per redraw of a layer: the glow and inner-shadow
// extents (asked by the style's drawing bounds on every layout), three
// concentric dashed strokes and an oval gradient fill of a 512 x 512 outline.
#include <benchmark/benchmark.h>

#include "Core3/VL3GlowUnit.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3InnerShadowUnit.h"
#include "Core3/VL3StrokeUnit.h"
#include "Platform/Graphics/BezierPath.h"
#include "Platform/Graphics/GraphicsContext.h"

namespace {

// Built at the origin: for a side of 512 the square spans 128 to 384 on both axes, centred in the
// oval.
vl::BezierPath badge(double side) {
  vl::BezierPath p;
  p.appendOvalInRect(vl::Rect(0, 0, side, side));
  p.appendRect(vl::Rect(side * 0.25, side * 0.25, side * 0.5, side * 0.5));
  return p;
}

// The registered argument is the blur, so runs with 2 and 40 show whether the cost grows with it.
void BM_GlowExtent(benchmark::State& state) {
  VL3GlowUnit unit;
  unit.setBlur(static_cast<double>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(unit.extentBound(vl::Rect(0, 0, 512, 512)));
}
BENCHMARK(BM_GlowExtent)->Arg(2)->Arg(40);

void BM_InnerShadowExtent(benchmark::State& state) {
  VL3InnerShadowUnit unit;
  unit.setBlur(8);
  unit.setWidth(12);
  for (auto _ : state) benchmark::DoNotOptimize(unit.extentBound(vl::Rect(0, 0, 512, 512)));
}
BENCHMARK(BM_InnerShadowExtent);

void BM_ThreeDashedStrokes(benchmark::State& state) {
  auto context = vl::GraphicsContext::bitmap(600, 600);
  VL3StrokeUnit unit;
  // The list is set before the styles, because the two calls below address its entries by
  // position, 1 and 2; entry 0 is given no style here.
  unit.setStrokeList({vl::Value(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(0, 0, 0, 1), 4)),
                      vl::Value(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(1, 0, 0, 1), 6)),
                      vl::Value(VL3StrokeUnit::strokeWithColor(vl::Color::rgb(0, 0, 1, 1), 8))});
  unit.setStrokeStyle(VL3StrokeUnit::kLongDash, 1);
  unit.setStrokeStyle(VL3StrokeUnit::kDots, 2);
  const vl::BezierPath outline = badge(512);
  // The bitmap and the outline are made once outside the loop, so neither is timed. Each pass
  // draws over the last without clearing. The 44 point origin centres 512 in 600 (44 + 512 + 44).
  for (auto _ : state) unit.drawOutline(*context, outline, vl::Rect(44, 44, 512, 512), 1);
}
BENCHMARK(BM_ThreeDashedStrokes)->Unit(benchmark::kMillisecond);

void BM_OvalGradientFill(benchmark::State& state) {
  auto context = vl::GraphicsContext::bitmap(600, 600);
  VL3GradientUnit unit;
  unit.setType(VL3GradientUnit::kOval);
  unit.setOffset({20, -30});
  const vl::BezierPath outline = badge(512);
  // Here the rectangle is 512 by 300, not the square one the strokes use.
  for (auto _ : state) unit.drawOutline(*context, outline, vl::Rect(44, 44, 512, 300));
}
BENCHMARK(BM_OvalGradientFill)->Unit(benchmark::kMillisecond);

}  // namespace
