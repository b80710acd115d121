#include "Tavlo/UI/KeyCaps.h"
#include "Tavlo/UI/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// target: under 50 ns
static void BM_ThemeColor(benchmark::State &state) {
    for (auto _ : state) {
        QColor color = Theme::color(Theme::Role::ink);
        benchmark::DoNotOptimize(color);
    }
}
BENCHMARK(BM_ThemeColor);

// target: under 20 µs
static void BM_PaintCard300x120(benchmark::State &state) {
    QImage image(300, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const bool hovered = state.range(0) != 0;
    for (auto _ : state) {
        QPainter painter(&image);
        Theme::paintCard(painter, QRectF(0, 0, 300, 120), hovered);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintCard300x120)->Arg(0)->Arg(1);

// target: under 0.1 ms
static void BM_KeyCapsThreeCapsLayOutAndPaint(benchmark::State &state) {
    KeyCaps caps;
    const Shortcut first{122, Shortcut::control | Shortcut::shift, u"F1"_s};
    const Shortcut second{18, Shortcut::control | Shortcut::option, u"1"_s};
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    bool flip = false;
    for (auto _ : state) {
        // a different shortcut each time, so nothing laid out before is reused
        caps.setShortcut(flip ? first : second);
        flip = !flip;
        caps.resize(caps.sizeHint());
        image.fill(Qt::transparent);
        caps.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KeyCapsThreeCapsLayOutAndPaint);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
