#include "LumettesKit/Core.h"
#include "LumettesKit/OrbSpec.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A frame as a generator hands it over: depths in no order, some elements faint enough to drop,
// some radii below the minimum.
std::vector<Dot> benchDots(int count) {
    std::vector<Dot> dots;
    dots.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const Vec3 d = fibDir(i, count);
        dots.push_back(Dot{32 + 20 * d.x, 32 - 20 * d.y, d.z, 0.2 + hashD(i, 1), 0.5, i % 9 ? 0.8 : 0.01});
    }
    return dots;
}

std::vector<Line> benchLines(int count) {
    std::vector<Line> lines;
    lines.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        lines.push_back(Line{double(i % 64), 10, 54, double(i % 64), 0.4, i % 7 ? 0.5 : 0.0, 0.8});
    return lines;
}

} // namespace

// target: under 0.5 µs (a view resolves on every evaluation; this is the cached path)
static void BM_ResolvePresetCached(benchmark::State &state) {
    resolvePreset(OrbState::searching, OrbSize::px64);
    for (auto _ : state)
        benchmark::DoNotOptimize(resolvePreset(OrbState::searching, OrbSize::px64));
}
BENCHMARK(BM_ResolvePresetCached);

// target: under 20 µs for 566 dots and 100 lines (the largest frame, the ribbon at 64 points);
// includes handing the generator's lists over, as a generator does each frame
static void BM_FinalizeFrame566Dots100Lines(benchmark::State &state) {
    const std::vector<Dot> dots = benchDots(566);
    const std::vector<Line> lines = benchLines(100);
    for (auto _ : state) {
        std::vector<Dot> d = dots;
        std::vector<Line> l = lines;
        benchmark::DoNotOptimize(finalizeFrame(std::move(d), std::move(l), 0.3));
    }
}
BENCHMARK(BM_FinalizeFrame566Dots100Lines)->Unit(benchmark::kMicrosecond);
