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

// the three steps on their own, to see which one a change in speed comes from
static void BM_RemoveHesitations(benchmark::State &state) {
    const QString text = BenchText::dictation(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PostProcessor::removeHesitations(text));
}
static void BM_SpaceAfterSentence(benchmark::State &state) {
    const QString text = PostProcessor::removeHesitations(BenchText::dictation(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(PostProcessor::spaceAfterSentence(text));
}
static void BM_RemoveEmDashes(benchmark::State &state) {
    const QString text =
        PostProcessor::spaceAfterSentence(PostProcessor::removeHesitations(BenchText::dictation(int(state.range(0)))));
    for (auto _ : state)
        benchmark::DoNotOptimize(PostProcessor::removeEmDashes(text));
}
BENCHMARK(BM_RemoveHesitations)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpaceAfterSentence)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveEmDashes)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
