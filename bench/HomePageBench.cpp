#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Pages/Home/HistoryModel.h"
#include "Tavlo/UI/Pages/Home/HistorySection.h"
#include "Tavlo/UI/Pages/Home/HomeModel.h"
#include "Tavlo/UI/Pages/Home/HomeView.h"

#include <QApplication>
#include <QImage>
#include <QTimeZone>

#include "BenchPage.h"
#include "OffscreenBenchMain.h"
#include <benchmark/benchmark.h>

namespace {

using namespace Qt::StringLiterals;
using HistoryItem = AppStore::HistoryItem;

using Page = BenchPage::Context;

// `count` items, newest first, one every 40 minutes; every fifth a transform with an original and
// an app, the others dictations of two sentences.
QList<HistoryItem> history(const QDateTime &now, int count) {
    QList<HistoryItem> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        HistoryItem item;
        item.id = QUuid::createUuid();
        item.date = now.addSecs(-qint64(i) * 2400);
        const bool transform = i % 5 == 4;
        item.kind = transform ? HistoryItem::Kind::transform : HistoryItem::Kind::dictation;
        item.text = u"Take %1: the quick brown fox jumps over the lazy dog. Then it rests a while."_s.arg(i);
        if (transform) {
            item.original = u"take %1 the quick brown fox"_s.arg(i);
            item.transform = u"Friendly"_s;
            item.app = u"Thunderbird"_s;
        }
        out.append(item);
    }
    return out;
}

// What a window of the image's size shows of the widget's top.
void paint(QWidget &widget, QImage &image) {
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(image.rect()));
    benchmark::DoNotOptimize(image.constBits());
}

// What the event loop does before the next paint: layouts, polish, queued updates.
void settleLayouts() { QCoreApplication::sendPostedEvents(); }

} // namespace

// target: under 20 µs
static void BM_HomeStatsCompute50(benchmark::State &state) {
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    const QList<HistoryItem> items = history(now, 50);
    for (auto _ : state) {
        HomeModel::HomeStats stats = HomeModel::HomeStats::compute(items, now);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_HomeStatsCompute50);

// target: under 15 ms for the header and the tiles (an empty history below them)
static void BM_HomePageBuildAndPaint(benchmark::State &state) {
    Page page;
    page.store.setHistory(history(page.clock.wallNow(), int(state.range(0))));
    QImage image(760, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        HomeView view(
            page.store, false, [] {}, page.context);
        view.resize(image.size());
        settleLayouts();
        paint(view, image);
    }
}
BENCHMARK(BM_HomePageBuildAndPaint)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);

// target: under 1 ms for the tiles; the history's new row is part of the figure
static void BM_HomePageAfterOneNewItem(benchmark::State &state) {
    Page page;
    page.store.setHistory(history(page.clock.wallNow(), int(AppStore::historyLimit)));
    HomeView view(
        page.store, true, [] {}, page.context);
    view.resize(760, 720);
    settleLayouts();
    const QList<HistoryItem> fresh = history(page.clock.wallNow(), 1);
    for (auto _ : state) {
        HistoryItem item = fresh.first();
        item.id = QUuid::createUuid();
        page.store.record(item);
        settleLayouts();
        // the row of the item that fell off the end goes later
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HomePageAfterOneNewItem)->Unit(benchmark::kMicrosecond);

// target: under 100 ms for 300 rows (the filter's bound)
static void BM_History300RowsBuildAndPaint(benchmark::State &state) {
    Page page;
    page.store.setHistory(history(page.clock.wallNow(), int(HistoryModel::maxShown)));
    QImage image(700, 1200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        HistorySection section(page.store, page.context);
        section.resize(700, section.heightForWidth(700));
        settleLayouts();
        paint(section, image);
    }
}
BENCHMARK(BM_History300RowsBuildAndPaint)->Unit(benchmark::kMillisecond);

// target: under 16 ms for one keystroke over 300 rows, laid out and painted. Arg 0: every row
// still matches; arg 1: the keystroke narrows 111 rows to 11 and the next one (a backspace)
// widens them again. Each iteration is two keystrokes.
static void BM_HistorySearchKeystroke300(benchmark::State &state) {
    Page page;
    page.store.setHistory(history(page.clock.wallNow(), int(HistoryModel::maxShown)));
    HistorySection section(page.store, page.context);
    section.resize(700, section.heightForWidth(700));
    settleLayouts();
    QImage image(700, 1200, QImage::Format_ARGB32_Premultiplied);
    TextField *field = section.searchField();
    const bool narrowing = state.range(0) != 0;
    const QString first = narrowing ? u"Take 2"_s : u"the quick"_s;
    const QString second = narrowing ? u"Take 29"_s : u"the quick "_s;
    for (auto _ : state) {
        field->setText(second);
        settleLayouts();
        paint(section, image);
        field->setText(first);
        settleLayouts();
        paint(section, image);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_HistorySearchKeystroke300)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// target: under 5 ms
static void BM_HistoryFilterAndGroup10000(benchmark::State &state) {
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    const QList<HistoryItem> items = history(now, 10000);
    const QTimeZone zone("Europe/Berlin");
    const QLocale locale(u"en_US"_s);
    for (auto _ : state) {
        const QList<HistoryItem> shown = HistoryModel::filterHistory(items, u" take "_s);
        QList<HistoryModel::DayGroup> groups = HistoryModel::groupByDay(shown, now, zone, locale);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_HistoryFilterAndGroup10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
