// Envelope warps: the outlines of a 20-glyph text layer warped by the 2D warp
// unit (subdivision, bound path, warp) for each of the 25 warp types, the
// cache cleared before every run.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLToolBox.h"

#include "Support/OffscreenBenchmark.h"

namespace {

// The string is 20 characters without a space, one glyph for each; the benchmark below checks that
// count before it measures.
std::shared_ptr<VLBezierPathArray> twentyGlyphs() {
  vl::TextAttributes a;
  vl::FontDescriptor f;
  f.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  f.size = 48;
  a.font = f;
  const vl::AttributedString text("WarpedHeadingSample2", a);
  return VLToolBox::bezierPathArrayWithAttributedString(&text);
}

void BM_WarpTextLayer(benchmark::State& state) {
  // Made on the first call and shared by the runs of all the types, so font loading stays out of
  // the timings.
  static const std::shared_ptr<VLBezierPathArray> glyphs = twentyGlyphs();
  if (!glyphs || glyphs->count() != 20) {
    state.SkipWithError("no 20-glyph outline");
    return;
  }
  const auto type = static_cast<int32_t>(state.range(0));
  VL3TransformUnit2D unit;
  unit.setTransformType(type);
  unit.setFactor1(VLTransformTypeDefaultFactor1(static_cast<VLTransformType>(type)));
  // Factor 2 is nonzero for the wave type alone.
  unit.setFactor2(type == VLTransformWave ? 0.5 : 0);
  const vl::Rect b = glyphs->bounds();
  // The envelope is built from the glyphs' own size, so the bounds have to be known first.
  unit.setSplines(VLSplines::splinesWithTransform(static_cast<VLTransformType>(type), b.size, 3));
  // This type also gets one dot moved, to a third of the width at full height: bounds of 300 by 60
  // give (100, 60).
  if (type == VLTransformAlongLine)
    unit.setDot(VLSplines::kDotSpline, {b.width() / 3, b.height()}, 1);
  size_t points = 0;
  for (auto _ : state) {
    // Without this, passes after the first could be answered from the cache, which the benchmark
    // below measures.
    unit.setCacheInvalidateNoKVO();
    const auto warped = unit.transformBezierPathArray(glyphs);
    benchmark::DoNotOptimize(warped);
    points += warped ? warped->countElementsTotal() : 0;
  }
  state.SetLabel(VLTransformTypeTitle(static_cast<VLTransformType>(type)));
  state.counters["elements/s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}
// DenseRange includes both ends, so 0 to 24 is 25 runs; a further type needs a higher end.
BENCHMARK(BM_WarpTextLayer)->DenseRange(0, 24)->Unit(benchmark::kMillisecond);

// The cached answer for an equal input.
void BM_WarpTextLayerCached(benchmark::State& state) {
  static const std::shared_ptr<VLBezierPathArray> glyphs = twentyGlyphs();
  VL3TransformUnit2D unit;
  unit.setTransformType(VLTransformBottomCurved);
  unit.setFactor1(0.3);
  // A separate object with equal contents, so a hit depends on comparing contents, not pointers.
  const auto equal = glyphs ? glyphs->copy() : nullptr;
  // Fills the cache before timing starts.
  unit.transformBezierPathArray(glyphs);
  for (auto _ : state) benchmark::DoNotOptimize(unit.transformBezierPathArray(equal));
}
BENCHMARK(BM_WarpTextLayerCached)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
