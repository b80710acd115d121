#include "BenchText.h"
#include "DictationKit/PostProcessor.h"

#include <benchmark/benchmark.h>

static void BM_Clean(benchmark::State &state) {
    const QString text = BenchText::dictation(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PostProcessor::clean(text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// target: 1,000 words under 0.5 ms; 100,000 words at most 120 times that
BENCHMARK(BM_Clean)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
