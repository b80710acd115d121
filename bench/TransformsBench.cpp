#include "Tavlo/Controllers/TransformController.h"
#include "Tavlo/Decoders/RtfText.h"
#include "Tavlo/Decoders/SampleFile.h"
#include "Tavlo/Models/Navigation.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/AdaptiveGridLayout.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Pages/Transforms/TransformSections.h"
#include "Tavlo/UI/Pages/Transforms/TransformsView.h"
#include "Testing/App/RecordingViews.h"
#include "Testing/App/ScriptedService.h"

#include <QFile>
#include <QTemporaryDir>

#include "BenchPage.h"
#include "OffscreenBenchMain.h"
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A document of about `bytes` bytes the way word processors write one: tables first, then
// paragraphs with formatting, accents as hex escapes and a Unicode escape now and then.
QByteArray rtfDocument(qsizetype bytes) {
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Helvetica;}}"
                     "{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator Writer 1.0;}\\f0\\fs24 ";
    const QByteArray paragraph = "{\\b Caf\\'e9} notes: the launch moves to Thursday \\u8364? 20 "
                                 "so the team has time to test.\\par\n";
    while (out.size() < bytes)
        out += paragraph;
    out += '}';
    return out;
}

} // namespace

// target: under 20 ms
static void BM_RtfTextOneMebibyte(benchmark::State &state) {
    const QByteArray document = rtfDocument(1024 * 1024);
    for (auto _ : state) {
        std::optional<QString> text = RtfText::read(document);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_RtfTextOneMebibyte)->Unit(benchmark::kMillisecond);

// target: under 150 ms, a file at the size cap to its sample
static void BM_SampleFileSixteenMebibytes(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sample.txt"_s);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const QByteArray line = QStringLiteral("Thanks for the notes \u2014 caf\u00e9 at ten?\n").toUtf8();
        QByteArray bytes;
        while (bytes.size() + line.size() <= SampleFile::maxBytes)
            bytes += line;
        file.write(bytes);
    }
    for (auto _ : state) {
        std::optional<QString> sample = SampleFile::read(path);
        benchmark::DoNotOptimize(sample);
    }
}
BENCHMARK(BM_SampleFileSixteenMebibytes)->Unit(benchmark::kMillisecond);

// target: under 2 ms, a rule switched: the draft changed, the store updated, the column repainted
static void BM_RuleSwitched(benchmark::State &state) {
    BenchPage::Context page;
    TransformSections sections(
        page.store, Transform::polish(), [&](Transform draft) { page.store.update(draft); }, page.context);
    sections.resize(560, 900);
    benchmark::DoNotOptimize(sections.grab().cacheKey());
    Switch *tone = sections.ruleSwitches()[qsizetype(Polish::Rule::tone)];
    for (auto _ : state) {
        tone->click();
        const QPixmap picture = sections.grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
}
BENCHMARK(BM_RuleSwitched)->Unit(benchmark::kMillisecond);

namespace {

// What the page is handed, with 20 transforms in the store.
struct PageModels : BenchPage::Context {
    Testing::RecordingIndicator indicator{clock};
    Testing::RecordingChangesPanel changes{clock};
    Testing::ScriptedService service{clock};
    TransformController transforms{store, indicator, changes, service, desktop, clock, notifications};
    Navigation navigation;

    PageModels() {
        AppStore::Settings settings = store.settings();
        for (int i = int(settings.transforms.size()); i < 20; ++i) {
            Transform t = Transform::custom(u"Transform %1"_s.arg(i));
            t.instructions = u"Rewrite it as number %1 would."_s.arg(i);
            settings.transforms.append(t);
        }
        store.setSettings(settings);
    }
};

} // namespace

// target: under 50 ms, the page with 20 transforms built and painted
static void BM_TransformsPageBuiltAndPainted(benchmark::State &state) {
    PageModels models;
    for (auto _ : state) {
        auto page =
            std::make_unique<TransformsView>(models.store, models.transforms, models.navigation, models.context);
        page->resize(900, 720);
        const QPixmap picture = page->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
        state.PauseTiming();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TransformsPageBuiltAndPainted)->Unit(benchmark::kMillisecond);

// target: under 8 ms, the grid of 21 cards laid out again at another width
static void BM_TransformsGridRelayout(benchmark::State &state) {
    PageModels models;
    TransformsView page(models.store, models.transforms, models.navigation, models.context);
    page.resize(900, 720);
    benchmark::DoNotOptimize(page.grab().cacheKey());
    const int widths[] = {625, 836};
    std::size_t next = 0;
    for (auto _ : state) {
        page.gridLayout()->setGeometry(QRect(0, 0, widths[next], page.gridLayout()->heightForWidth(widths[next])));
        next = 1 - next;
        benchmark::DoNotOptimize(page.cards().first()->geometry());
    }
}
BENCHMARK(BM_TransformsGridRelayout)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
