#include "Platform/Sim/SimDesktop.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/UI/Surfaces/Pill.h"
#include "Testing/ManualClock.h"

#include <QApplication>

#include "OffscreenBenchMain.h"
#include <benchmark/benchmark.h>

namespace {

// One level write per audio buffer while the capsule's orb is up: the smoothing and the raw
// field, no drawing.
void BM_PillSetLevel(benchmark::State &state) {
    ManualClock clock;
    SimDesktop desktop(clock);
    FrameTicker ticker(clock);
    Notifications notifications;
    OverrideCursorBackend cursorBackend;
    CursorStack cursors(cursorBackend);
    desktop.setScreens({SimDesktop::plainScreen()});
    Pill pill(desktop, clock, ticker, notifications, cursors, ScreenSpace(QRectF(0, 0, 1440, 900)));
    pill.show(PillState::listening(false));
    float level = 0;
    for (auto _ : state) {
        level = level > 0.9f ? 0.1f : level + 0.01f;
        pill.setLevel(level);
        benchmark::DoNotOptimize(pill.model.level());
    }
}
BENCHMARK(BM_PillSetLevel)->Unit(benchmark::kNanosecond);

} // namespace

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
