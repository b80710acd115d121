#include "Base/FrameTicker.h"
#include "Platform/Sim/SimDesktop.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Surfaces/GlideChoice.h"
#include "Tavlo/UI/Surfaces/QuickSettingsView.h"
#include "Testing/ManualClock.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "OffscreenBenchMain.h"
#include <benchmark/benchmark.h>

namespace {

using namespace Qt::StringLiterals;

// The store's folder in a fresh temporary XDG data home for the life of the object.
struct TempData {
    QTemporaryDir dir;
    TempData() { qputenv("XDG_DATA_HOME", dir.path().toUtf8()); }
};

void click(QWidget &widget, QPointF point) {
    QMouseEvent press(QEvent::MouseButtonPress, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&widget, &release);
}

} // namespace

// target: under 5 ms, from nothing to the first picture of the card
static void BM_QuickSettingsBuildCard(benchmark::State &state) {
    TempData data;
    ManualClock clock;
    SimDesktop desktop(clock);
    desktop.activate(&desktop.launch(u"thunderbird"_s, u"Thunderbird"_s));
    AppStore store(clock);
    FrameTicker ticker(clock);
    QImage image(QuickSettingsView::cardWidth, 160, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QuickSettingsView card(store, desktop, ticker);
        card.resize(card.sizeHint());
        image.fill(Qt::black);
        card.render(&image, {}, {}, QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_QuickSettingsBuildCard)->Unit(benchmark::kMicrosecond);

// target: under 0.2 ms, one frame of a glide: the springs' step and the control's repaint
static void BM_QuickSettingsGlideFrame(benchmark::State &state) {
    ManualClock clock;
    FrameTicker ticker(clock);
    GlideChoice control({{0, u"Formal"_s}, {1, u"Casual"_s}, {2, u"Very casual"_s}, {3, u"Excited"_s}}, ticker);
    control.resize(QuickSettingsView::cardWidth - 28, GlideChoice::height);
    control.setSelection(0);
    QImage image(control.size(), QImage::Format_ARGB32_Premultiplied);
    int target = 0;
    for (auto _ : state) {
        if (!control.isGliding()) {
            state.PauseTiming();
            target = target == 0 ? 3 : 0;
            click(control, control.segmentRect(target).center());
            state.ResumeTiming();
        }
        clock.advance(FrameTicker::period);
        image.fill(Qt::black);
        control.render(&image, {}, {}, QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_QuickSettingsGlideFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
