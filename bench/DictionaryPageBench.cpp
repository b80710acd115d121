#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryView.h"
#include "Tavlo/UI/Pages/Dictionary/EntrySection.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "BenchPage.h"
#include "OffscreenBenchMain.h"
#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using BenchPage::paint;
using BenchPage::settle;

// The page's context, with the words or the entries of a test.
struct Page : BenchPage::Context {
    void setWords(int count) {
        AppStore::Settings settings = store.settings();
        settings.dictionary.clear();
        for (int i = 0; i < count; ++i)
            settings.dictionary << u"word%1"_s.arg((i * 7919) % count); // stored out of order
        store.setSettings(settings);
    }

    void setEntries(int count) {
        AppStore::Settings settings = store.settings();
        for (int i = 0; i < count; ++i) {
            settings.replacements.append({u"spoken %1"_s.arg(i), u"written form number %1"_s.arg(i)});
            settings.snippets.append({u"cue %1"_s.arg(i), u"a saved text\nof two lines, %1"_s.arg(i)});
        }
        store.setSettings(settings);
    }
};

// The page over 1,000 words made, laid out in a 900 × 700 window and painted.
// target: under 60 ms
void BM_DictionaryPageThousandWords(benchmark::State &state) {
    Page page;
    page.setWords(1000);
    for (auto _ : state) {
        auto view = std::make_unique<DictionaryView>(page.store, page.context);
        view->resize(900, 700);
        view->show();
        settle();
        benchmark::DoNotOptimize(paint(*view));
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DictionaryPageThousandWords)->Unit(benchmark::kMillisecond);

// One keystroke in the search over 1,000 words, with the relayout and the repaint it causes.
// target: under 16 ms
void BM_DictionarySearchKeystroke(benchmark::State &state) {
    Page page;
    page.setWords(1000);
    DictionaryView view(page.store, page.context);
    view.resize(900, 700);
    view.show();
    settle();
    const QString searches[] = {u"word1"_s, u"word12"_s, u"word1"_s, QString()};
    int next = 0;
    for (auto _ : state) {
        view.searchField()->setText(searches[next++ % 4]);
        settle();
        benchmark::DoNotOptimize(paint(view));
    }
}
BENCHMARK(BM_DictionarySearchKeystroke)->Unit(benchmark::kMillisecond);

// One word added to 1,000 (store, chip reconcile, relayout), then taken away again untimed.
// target: under 5 ms
void BM_DictionaryAddOneWord(benchmark::State &state) {
    Page page;
    page.setWords(1000);
    DictionaryView view(page.store, page.context);
    view.resize(900, 700);
    view.show();
    settle();
    const AppStore::Settings before = page.store.settings();
    for (auto _ : state) {
        view.draftField()->setText(u"middle"_s);
        view.add();
        settle();
        state.PauseTiming();
        page.store.setSettings(before);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DictionaryAddOneWord)->Unit(benchmark::kMillisecond);

// One replacement saved into a list of 500: the store, the rows' reconcile, the relayout, and the
// window's repaint as the event loop makes it (of what changed: the panel's form and the rows in
// view). Not a render of the whole page besides, which a save never causes (it painted every
// widget of the page a second time, 32 where the event loop repaints 8 to 10).
// target: under 5 ms
void BM_DictionarySaveReplacement(benchmark::State &state) {
    Page page;
    AppStore::Settings settings = page.store.settings();
    for (int i = 0; i < 500; ++i)
        settings.replacements.append({u"spoken %1"_s.arg(i), u"written form number %1"_s.arg(i)});
    page.store.setSettings(settings);
    DictionaryView view(page.store, page.context);
    view.resize(900, 700);
    view.show();
    settle();
    ReplacementsSection &section = *view.replacements();
    int round = 0;
    for (auto _ : state) {
        // the same identity each time: the list stays 500 long, its first row moves to the top
        section.spokenField()->setText(u"spoken %1"_s.arg(round++ % 500));
        section.writtenField()->setText(u"rewritten"_s);
        section.save();
        settle();
    }
}
BENCHMARK(BM_DictionarySaveReplacement)->Unit(benchmark::kMillisecond);

// The page with 200 replacements and 200 snippets (no words) made, laid out in a 900 × 700
// window and painted.
// target: under 40 ms
void BM_DictionarySectionsTwoHundredEach(benchmark::State &state) {
    Page page;
    page.setEntries(200);
    for (auto _ : state) {
        auto view = std::make_unique<DictionaryView>(page.store, page.context);
        view->resize(900, 700);
        view->show();
        settle();
        benchmark::DoNotOptimize(paint(*view));
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DictionarySectionsTwoHundredEach)->Unit(benchmark::kMillisecond);

// The page with one snippet of 1 MB (lines of prose, a million characters), made, laid out in a
// 900 × 700 window and painted: a visit after the first, so nothing is measured for the first time.
// target: under 40 ms
void BM_DictionaryPageMegabyteSnippet(benchmark::State &state) {
    Page page;
    QString text;
    text.reserve(1 << 20);
    for (int line = 0; text.size() < (1 << 20); ++line)
        text += u"Line %1 of a long saved text: the quick brown fox jumps over the lazy dog.\n"_s.arg(line);
    text.truncate(1 << 20);
    AppStore::Settings settings = page.store.settings();
    settings.snippets.append({u"the long one"_s, text});
    page.store.setSettings(settings);
    const auto visit = [&] {
        auto view = std::make_unique<DictionaryView>(page.store, page.context);
        view->resize(900, 700);
        view->show();
        settle();
        benchmark::DoNotOptimize(paint(*view));
        return view;
    };
    visit().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto _ : state) {
        auto view = visit();
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DictionaryPageMegabyteSnippet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
