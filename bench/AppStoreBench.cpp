#include "Base/Json.h"
#include "Tavlo/Store/AppStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// The store's folder in a fresh temporary XDG data home for the life of the object.
struct TempData {
    QTemporaryDir dir;
    TempData() { qputenv("XDG_DATA_HOME", dir.path().toUtf8()); }
    QString file(const char *name) const { return dir.filePath(QStringLiteral("Tavlo/") + QString::fromLatin1(name)); }
};

QList<AppStore::HistoryItem> history(int count) {
    QList<AppStore::HistoryItem> items;
    items.reserve(count);
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    for (int n = 0; n < count; ++n) {
        AppStore::HistoryItem item;
        item.id = QUuid::createUuid();
        item.date = start.addSecs(-60 * n);
        item.kind = n % 3 == 0 ? AppStore::HistoryItem::Kind::transform : AppStore::HistoryItem::Kind::dictation;
        item.text =
            QStringLiteral("Could you send me the report by Friday? I want to read it before the %1 meeting.").arg(n);
        item.original =
            QStringLiteral("can u send me the the report by friday i want to read it before the %1 meeting").arg(n);
        if (item.kind == AppStore::HistoryItem::Kind::transform)
            item.transform = QStringLiteral("Polish");
        item.app = QStringLiteral("Slack");
        item.seconds = 1.25 + n % 7;
        items.append(std::move(item));
    }
    return items;
}

} // namespace

// target: under 50 ms. The store keeps 50 items, but reads and checks every one of the file.
static void BM_Load10000ItemHistory(benchmark::State &state) {
    TempData data;
    QDir().mkpath(QFileInfo(data.file("history.json")).path());
    QFile file(data.file("history.json"));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(Json::toPrettyBytes(AppStore::historyToJson(history(10000)))) < 0)
        std::abort();
    file.close();
    for (auto _ : state) {
        AppStore store(Clock::system());
        benchmark::DoNotOptimize(store.history().size());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(data.file("history.json")).size());
}
BENCHMARK(BM_Load10000ItemHistory)->Unit(benchmark::kMillisecond);

// target: under 50 ms for both files, synced to disk.
static void BM_Save10000ItemHistory(benchmark::State &state) {
    TempData data;
    AppStore store(Clock::system());
    store.setHistory(history(10000));
    for (auto _ : state)
        store.saveNow();
    state.SetBytesProcessed(state.iterations() * QFileInfo(data.file("history.json")).size());
}
BENCHMARK(BM_Save10000ItemHistory)->Unit(benchmark::kMillisecond);
