// Union of glyph outlines through the clipper.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "Geometry/PathClipper.h"
#include "Geometry/VLToolBox.h"

#include "Support/OffscreenBenchmark.h"

namespace {

std::shared_ptr<VLBezierPathArray> glyphs(const char* s) {
  vl::TextAttributes a;
  vl::FontDescriptor f;
  f.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  f.size = 72;
  a.font = f;
  vl::AttributedString text(s, a);
  return VLToolBox::bezierPathArrayWithAttributedString(&text);
}

// Folds every glyph of a line into one outline, one union at a time.
void BM_UnionOfGlyphOutlines(benchmark::State& state) {
  const auto array = glyphs("Boolean 8O&B union of outlines");
  std::vector<vl::BezierPath> paths;
  for (const auto& p : array->array()) paths.push_back(*p);
  // Overlap the glyphs by moving every other one half a glyph to the left.
  for (size_t i = 1; i < paths.size(); i += 2) paths[i].transform(vl::AffineTransform::translation(-20, 5));
  for (auto _ : state) {
    vl::BezierPath acc = paths[0];
    for (size_t i = 1; i < paths.size(); ++i) acc = PathClipper::pathFromUnionWithPath(acc, paths[i]);
    benchmark::DoNotOptimize(acc);
  }
  state.counters["glyphs"] = static_cast<double>(paths.size());
  state.counters["unions/s"] =
      benchmark::Counter(static_cast<double>(paths.size() - 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_UnionOfGlyphOutlines)->Unit(benchmark::kMillisecond);

// One call over the whole list.
void BM_CombineGlyphList(benchmark::State& state) {
  const auto array = glyphs("Boolean 8O&B union of outlines");
  std::vector<vl::BezierPath> paths;
  for (const auto& p : array->array()) paths.push_back(*p);
  for (auto _ : state) benchmark::DoNotOptimize(PathClipper::combineBezierPathes(paths, 0, 0.02));
}
BENCHMARK(BM_CombineGlyphList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
