#include "Tavlo/Decoders/AppCatalog.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Pages/Style/AbbreviationModel.h"
#include "Tavlo/UI/Pages/Style/AbbreviationsCard.h"
#include "Tavlo/UI/Pages/Style/StyleChoiceCard.h"
#include "Tavlo/UI/Pages/Style/StyleSamples.h"
#include "Tavlo/UI/Pages/Style/StyleView.h"
#include "Tavlo/UI/Shell/Popover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include "BenchPage.h"
#include "OffscreenBenchMain.h"
#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using BenchPage::paint;
using BenchPage::settle;

// The page's context in a home with `apps` desktop entries (the three personal messengers among
// them, each with a small icon).
struct Page : BenchPage::Context {
    explicit Page(int apps = 0) {
        const QString folder = home.dataHome() + u"/applications"_s;
        QDir().mkpath(folder);
        QImage icon(48, 48, QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        const QString iconPath = home.path() + u"/icon.png"_s;
        icon.save(iconPath);
        const QStringList known{u"TelegramDesktop"_s, u"discord"_s, u"Signal"_s};
        for (int i = 0; i < apps; ++i) {
            const QString id = i < known.size() ? known[i] : u"app%1"_s.arg(i);
            QFile f(folder + u"/"_s + id + u".desktop"_s);
            f.open(QIODevice::WriteOnly);
            f.write((u"[Desktop Entry]\nType=Application\nName=Application "_s + QString::number(i) +
                     u"\nName[de]=Anwendung\nExec=app %U\nIcon="_s + iconPath + u"\nStartupWMClass="_s + id +
                     u"\nCategories=Network;Chat;\n"_s)
                        .toUtf8());
        }
    }
    AppCatalog catalog() const { return AppCatalog::scan({home.dataHome()}, u"C"_s); }
};

} // namespace

// target: under 30 ms, reading 500 desktop entries
static void BM_StyleCatalogScan500(benchmark::State &state) {
    Page page(500);
    for (auto _ : state) {
        const AppCatalog catalog = page.catalog();
        benchmark::DoNotOptimize(catalog.entries().size());
    }
}
BENCHMARK(BM_StyleCatalogScan500)->Unit(benchmark::kMillisecond);

// target: under 40 ms, the page with its icons built, laid out and painted
static void BM_StylePageBuilt(benchmark::State &state) {
    Page page(8);
    const AppCatalog catalog = page.catalog();
    for (auto _ : state) {
        auto view = std::make_unique<StyleView>(page.store, page.context, catalog);
        view->resize(1000, 800);
        benchmark::DoNotOptimize(paint(*view).cacheKey());
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StylePageBuilt)->Unit(benchmark::kMillisecond);

// target: under 16 ms, one tab switch: the new tab's contents built, laid out and painted
static void BM_StyleTabSwitch(benchmark::State &state) {
    Page page(8);
    StyleView view(page.store, page.context, page.catalog());
    view.resize(1000, 800);
    view.show();
    settle();
    const auto tabs = allCases<StyleView::Tab>();
    std::size_t next = 1;
    for (auto _ : state) {
        view.setTab(tabs[next]);
        next = (next + 1) % tabs.size();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(paint(view).cacheKey());
    }
}
BENCHMARK(BM_StyleTabSwitch)->Unit(benchmark::kMillisecond);

// target: under 2 ms, one frame of a hover fade on the tone row: the two cards involved painted
static void BM_StyleToneRowHoverFrame(benchmark::State &state) {
    Page page;
    StyleView view(page.store, page.context, AppCatalog());
    view.resize(1000, 800);
    view.show();
    settle();
    const auto cards = view.choiceCards();
    QImage image(cards[0]->size(), QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        // the pointer moves from one card to the next every few frames, so the fade never settles
        if (frame++ % 4 == 0)
            view.setHoveredTone(frame % 8 == 1 ? WritingTone::formal : WritingTone::casual);
        page.clock.advanceSeconds(0.016);
        for (StyleChoiceCard *card : {cards[0], cards[1]})
            card->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_StyleToneRowHoverFrame)->Unit(benchmark::kMicrosecond);

// target: under 30 ms, the abbreviation list opened over 50 of the user's entries
static void BM_StyleAbbreviationListOpen50(benchmark::State &state) {
    Page page;
    AppStore::Settings settings = page.store.settings();
    for (int i = 0; i < 50; ++i)
        settings.customAbbreviations.append({u"X%1"_s.arg(i), {u"phrase number %1"_s.arg(i)}});
    page.store.setSettings(settings);
    QWidget window;
    AbbreviationDraft draft;
    auto *card =
        new AbbreviationsCard(page.store, StyleContext::personal, draft, page.ticker, page.appearance, &window);
    card->setGeometry(0, 0, 760, 220);
    window.resize(800, 800);
    window.show();
    settle();
    for (auto _ : state) {
        card->showList();
        Popover *popover = card->popover();
        benchmark::DoNotOptimize(paint(*popover).cacheKey());
        state.PauseTiming();
        popover->close();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StyleAbbreviationListOpen50)->Unit(benchmark::kMillisecond);

// target: under 20 µs, the short forms marked in the card's sample
static void BM_StyleAbbreviationMarking(benchmark::State &state) {
    AppStore::Settings settings;
    settings.tones[u"personal"_s] = WritingTone::formal;
    settings.abbreviations[u"personal"_s] = true;
    const QString sample = AbbreviationModel::sample(settings, StyleContext::personal);
    QStringList forms;
    for (const Abbreviations::Entry &entry : Abbreviations::merged(settings.customEntries()))
        forms.append(entry.shortForm);
    for (auto _ : state)
        benchmark::DoNotOptimize(AbbreviationModel::marking(forms, sample));
}
BENCHMARK(BM_StyleAbbreviationMarking)->Unit(benchmark::kMicrosecond);

// target: under 50 µs, the signature and the spans of a tone sample
static void BM_StyleToneSpans(benchmark::State &state) {
    const QString text = StyleSamples::formatted(StyleContext::other, WritingTone::formal);
    const QColor highlight = Theme::color(Theme::Role::highlight);
    for (auto _ : state)
        benchmark::DoNotOptimize(StyleSamples::toneSpans(text, WritingTone::formal, highlight));
}
BENCHMARK(BM_StyleToneSpans)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
