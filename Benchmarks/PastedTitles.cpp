// The titles of n pasted layers that all carry one title, made unique for a
// copy among the document's titles and those pasted before them: in one run,
// and one search per layer over the grown list, as a paste once did.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "VelloraStringAdditions.h"

#include "Support/OffscreenBenchmark.h"

namespace {

void BM_PastedTitlesInOneRun(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    VelloraStringAdditions::UniqueCopyNames titles({"Layer"});
    for (size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(titles.take("Layer"));
  }
}
BENCHMARK(BM_PastedTitlesInOneRun)->Arg(1000)->Arg(4000)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_PastedTitlesOneSearchEach(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    std::vector<std::string> titles = {"Layer"};
    for (size_t i = 0; i < n; ++i)
      titles.push_back(VelloraStringAdditions::generateUniqueNameForCopyWithExistsNames("Layer", titles));
  }
}
BENCHMARK(BM_PastedTitlesOneSearchEach)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runOffscreenBenchmarks(argc, argv); }
