#include "LumettesKit/Core.h"
#include "LumettesKit/Lattice.h"
#include "LumettesKit/OrbSpec.h"
#include "LumettesKit/Orbits.h"
#include "LumettesKit/Strands.h"
#include "LumettesKit/Web.h"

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

// ---- generators -------------------------------------------------------------------------------
// targets, per frame (generation and finalizeFrame), at both sizes (a view rebuilds a frame on
// every display refresh): globe, cube and wave under 0.1 ms; the globe at 64 points (204 dots)
// is the floating pill's orb, so it comes first. Orbits, web and strands under 0.2 ms; the
// heaviest are composing at 64 points (566 dots), working at 64 (516 dots) and connecting at 64
// (820 node pairs tested).

namespace {

using Generator = OrbFrame (*)(double, double, const OrbParams &);

// One frame per iteration, time advancing by one display refresh at 60 Hz.
void benchGenerator(benchmark::State &state, Generator generator, OrbState orbState, OrbSize size) {
    const OrbParams opts = resolvePreset(orbState, size).opts;
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(generator(rawValue(size), t, opts));
        t += 1.0 / 60; // a display frame apart, so the cube passes through its moves and rest
    }
}

} // namespace

BENCHMARK_CAPTURE(benchGenerator, globe_searching_64, frameGlobe, OrbState::searching, OrbSize::px64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, globe_searching_20, frameGlobe, OrbState::searching, OrbSize::px20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, cube_solving_64, frameCube, OrbState::solving, OrbSize::px64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, cube_solving_20, frameCube, OrbState::solving, OrbSize::px20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, wave_listening_64, frameWave, OrbState::listening, OrbSize::px64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, wave_listening_20, frameWave, OrbState::listening, OrbSize::px20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, working_64, frameOrbits, OrbState::working, OrbSize::px64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, working_20, frameOrbits, OrbState::working, OrbSize::px20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, connecting_64, frameWeb, OrbState::connecting, OrbSize::px64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, connecting_20, frameWeb, OrbState::connecting, OrbSize::px20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, weaving_64, frameBraid, OrbState::weaving, OrbSize::px64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, weaving_20, frameBraid, OrbState::weaving, OrbSize::px20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, composing_64, frameRibbon, OrbState::composing, OrbSize::px64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, composing_20, frameRibbon, OrbState::composing, OrbSize::px20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, breathing_64, frameRibbon, OrbState::breathing, OrbSize::px64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, breathing_20, frameRibbon, OrbState::breathing, OrbSize::px20)
    ->Unit(benchmark::kMicrosecond);
