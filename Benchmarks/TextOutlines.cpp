// Text to glyph outlines: glyphs per second for a 200-character string.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "Geometry/VLToolBox.h"

#include "Support/OffscreenBenchmark.h"

namespace {

// The word list is 55 characters long, so four rounds give 220, and the resize cuts that to
// exactly 200.
vl::AttributedString sample() {
  std::string s;
  const std::string words = "The quick brown fox jumps over the lazy dog 0123456789 ";
  while (s.size() < 200) s += words;
  s.resize(200);
  vl::TextAttributes a;
  vl::FontDescriptor f;
  f.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  f.size = 24;
  a.font = f;
  return vl::AttributedString(s, a);
}

void BM_TextToOutlines(benchmark::State& state) {
  const vl::AttributedString text = sample();
  size_t glyphs = 0;
  for (auto _ : state) {
    auto array = VLToolBox::bezierPathArrayWithAttributedString(&text);
    // Adds what the array holds rather than the string's 200 characters; a null array adds
    // nothing.
    glyphs += array ? array->count() : 0;
    benchmark::DoNotOptimize(array);
  }
  // The total over every iteration is handed over, and kIsRate divides it by the elapsed time.
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextToOutlines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
