#include "Platform/Sim/SimDesktop.h"
#include "Tavlo/UI/Surfaces/DiffPanel.h"
#include "Testing/ManualClock.h"

#include <QApplication>

#include "OffscreenBenchMain.h"
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A 1,000-word original and a result with every tenth word replaced.
AppStore::Change thousandWordChange() {
    static const QStringList words{u"the"_s,   u"quick"_s, u"brown"_s, u"fox"_s,  u"jumps"_s,
                                   u"over"_s,  u"a"_s,     u"lazy"_s,  u"dog"_s,  u"while"_s,
                                   u"birds"_s, u"sing"_s,  u"in"_s,    u"tall"_s, u"trees"_s};
    QStringList original;
    QStringList result;
    for (int i = 0; i < 1000; ++i) {
        const QString &word = words[i % words.size()];
        original << word;
        result << (i % 10 == 3 ? word.toUpper() + u"ly"_s : word);
    }
    AppStore::Change change;
    change.transformID = u"polish"_s;
    change.transform = u"Polish"_s;
    change.original = original.join(u' ');
    change.result = result.join(u' ');
    return change;
}

// show() of a long change without a notch: the word diff, the card and the floating window.
// target: under 20 ms
void BM_ChangesPanelShowThousandWords(benchmark::State &state) {
    ManualClock clock;
    SimDesktop desktop(clock);
    Screen screen;
    screen.frame = QRectF(0, 0, 1512, 982);
    screen.visibleFrame = QRectF(0, 0, 1512, 944);
    desktop.setScreens({screen});
    DiffPanel panel(desktop, ScreenSpace(QRectF(0, 0, 1512, 982)));
    const AppStore::Change change = thousandWordChange();
    for (auto _ : state) {
        panel.show(change);
        state.PauseTiming();
        panel.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChangesPanelShowThousandWords)->Unit(benchmark::kMillisecond);

// Its parts: the word diff of the change alone, and the body (diff text and buttons) built
// without a window.
void BM_ChangesPanelDiffThousandWords(benchmark::State &state) {
    const AppStore::Change change = thousandWordChange();
    for (auto _ : state)
        benchmark::DoNotOptimize(WordDiff::diff(change.original, change.result));
}
BENCHMARK(BM_ChangesPanelDiffThousandWords)->Unit(benchmark::kMillisecond);

void BM_ChangesBodyThousandWords(benchmark::State &state) {
    ManualClock clock;
    SimDesktop desktop(clock);
    const AppStore::Change change = thousandWordChange();
    for (auto _ : state) {
        // the floating card's body: the card's 460 less its padding
        ChangesBody body(desktop.pasteboard(), change, false, {}, {}, 428, {});
        benchmark::DoNotOptimize(body.sizeHint());
    }
}
BENCHMARK(BM_ChangesBodyThousandWords)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
