#include "LumettesKit/Geometry/Core.h"
#include "LumettesKit/Geometry/Lattice.h"
#include "LumettesKit/Geometry/Morph.h"
#include "LumettesKit/Geometry/OrbFrame.h"
#include "LumettesKit/Geometry/OrbPresets.h"
#include "LumettesKit/Geometry/Orbits.h"
#include "LumettesKit/Geometry/Strands.h"
#include "LumettesKit/Geometry/Web.h"
#include "LumettesKit/OrbPaint.h"
#include "LumettesKit/Snapshot.h"

#include <QImage>
#include <QPainter>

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
BENCHMARK_CAPTURE(benchGenerator, shaping_64, frameMorph, OrbState::shaping, OrbSize::px64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(benchGenerator, shaping_20, frameMorph, OrbState::shaping, OrbSize::px20)
    ->Unit(benchmark::kMicrosecond);

// ---- dispatch, painting, snapshot ---------------------------------------------------------------
// targets: orbFrame alone under 0.2 ms for every (state, size); one whole frame at 64 points
// (computing and painting into an image at ratio 1) under 1 ms for every state, composing the
// heaviest; the pill's orb (searching at 64, shown at 26, ratio 2) under 0.5 ms; a PNG snapshot
// at 64 points and scale 2 under 3 ms.

namespace {

const OrbState allStates[] = {OrbState::working,   OrbState::searching,  OrbState::solving,
                              OrbState::listening, OrbState::connecting, OrbState::weaving,
                              OrbState::composing, OrbState::breathing,  OrbState::shaping};

void benchDispatch(benchmark::State &state) {
    const OrbState orbState = allStates[state.range(0)];
    const OrbSize size = state.range(1) == 64 ? OrbSize::px64 : OrbSize::px20;
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orbFrame(orbState, size, t));
        t += 1.0 / 60;
    }
    state.SetLabel(toString(orbState).toStdString() + "@" + std::to_string(rawValue(size)));
}

// Computes and paints one frame per iteration into a transparent image of `shown` points at
// `ratio` pixels per point, as the view does.
void paintFrames(benchmark::State &state, OrbState orbState, double shown, double ratio) {
    const ResolvedPreset preset = resolvePreset(orbState, OrbSize::px64);
    const int pixels = int(shown * ratio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        PainterOrbCanvas canvas(painter);
        paintOrbFrame(canvas, orbFrame(preset, 64, t), shown / 64 * ratio, true);
        painter.end();
        benchmark::ClobberMemory();
        t += 1.0 / 60;
    }
    state.SetLabel(toString(orbState).toStdString() + "@64");
}

void benchWholeFrame(benchmark::State &state) { paintFrames(state, allStates[state.range(0)], 64, 1); }

} // namespace

BENCHMARK(benchDispatch)->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {64, 20}})->Unit(benchmark::kMicrosecond);
BENCHMARK(benchWholeFrame)->DenseRange(0, 8)->Unit(benchmark::kMicrosecond);

static void BM_PillOrbSearching26Ratio2(benchmark::State &state) { paintFrames(state, OrbState::searching, 26, 2); }
BENCHMARK(BM_PillOrbSearching26Ratio2)->Unit(benchmark::kMicrosecond);

static void BM_SnapshotPng64Scale2(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(OrbSnapshot::png(OrbState::searching, OrbSize::px64, true, 3, 2));
}
BENCHMARK(BM_SnapshotPng64Scale2)->Unit(benchmark::kMicrosecond);
