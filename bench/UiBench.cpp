#include "Tavlo/Controllers/TransformController.h"
#include "Tavlo/Models/Navigation.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/Preview/PreviewPlan.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/FlowLayout.h"
#include "Tavlo/UI/Controls/HoverFade.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/KeyedRows.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Onboarding/OnboardingView.h"
#include "Tavlo/UI/Pages/MainPages.h"
#include "Tavlo/UI/Pages/Settings/LanguageCard.h"
#include "Tavlo/UI/Pages/Settings/PreferencesCard.h"
#include "Tavlo/UI/Pages/Settings/SettingsView.h"
#include "Tavlo/UI/Pages/Settings/ShortcutsCard.h"
#include "Tavlo/UI/Pages/Transforms/IconPicker.h"
#include "Tavlo/UI/Pages/Transforms/ShortcutRecorder.h"
#include "Tavlo/UI/Pages/Transforms/TransformEditor.h"
#include "Tavlo/UI/Shell/MainView.h"
#include "Testing/App/RecordingViews.h"
#include "Testing/App/ScriptedService.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QTextBrowser>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

#include "BenchPage.h"
#include "OffscreenBenchMain.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Counts the events delivered on the main thread while it is installed, and names the first few
// (event type and receiver's class) so a benchmark that leaves some behind can be found.
class EventCount final : public QObject {
public:
    int count = 0;
    std::string names;
    bool eventFilter(QObject *receiver, QEvent *event) override {
        if (++count <= 4)
            names.append(" ")
                .append(std::to_string(int(event->type())))
                .append(":")
                .append(receiver->metaObject()->className());
        return false;
    }
};

// After every benchmark: no event loop runs here, so what a benchmark posted (deferred deletes of
// the ticker's timers, say) would stay queued, and every later benchmark's posting and sending
// would walk that list. Delivers what is left and says so: a benchmark must clean up after itself.
void leaveNoEventQueued(const benchmark::State &) {
    EventCount events;
    QCoreApplication::instance()->installEventFilter(&events);
    for (int round = 0; round < 8; ++round) {
        const int before = events.count;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (events.count == before)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&events);
    if (events.count > 0)
        std::fprintf(stderr, "UiBench: a benchmark left %d queued events behind (type:receiver%s)\n", events.count,
                     events.names.c_str());
}

} // namespace

// target: under 50 ns
static void BM_ThemeColor(benchmark::State &state) {
    for (auto _ : state) {
        QColor color = Theme::color(Theme::Role::ink);
        benchmark::DoNotOptimize(color);
    }
}
BENCHMARK(BM_ThemeColor)->Teardown(leaveNoEventQueued);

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
BENCHMARK(BM_PaintCard300x120)->Teardown(leaveNoEventQueued)->Arg(0)->Arg(1);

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
BENCHMARK(BM_KeyCapsThreeCapsLayOutAndPaint)->Teardown(leaveNoEventQueued);

// target: under 0.5 ms
static void BM_FlowLayoutMeasureAndPlace1000Chips(benchmark::State &state) {
    QList<QSizeF> sizes;
    for (int i = 0; i < 1000; ++i)
        sizes.append(QSizeF(40 + (i * 37) % 90, 26));
    for (auto _ : state) {
        const QSizeF size = FlowLayout::measure(sizes, 640.0, 8);
        const QList<QPointF> points = FlowLayout::place(sizes, QRectF(QPointF(0, 0), size), 8);
        benchmark::DoNotOptimize(points.constData());
    }
}
BENCHMARK(BM_FlowLayoutMeasureAndPlace1000Chips)->Teardown(leaveNoEventQueued);

// target: under 1 ms
static void BM_KeyedRowsInsertOneAtTopOf300(benchmark::State &state) {
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    KeyedRows<int> rows(layout, [](int) { return new QWidget; });
    QList<int> keys;
    for (int i = 0; i < 300; ++i)
        keys.append(i);
    rows.reconcile(keys);
    int next = -1;
    for (auto _ : state) {
        keys.prepend(next--);
        rows.reconcile(keys);
        state.PauseTiming();
        keys.removeFirst();
        rows.reconcile(keys);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeyedRowsInsertOneAtTopOf300)->Teardown(leaveNoEventQueued);

// One frame of a running fade, alone. The target flips every fourth frame, so the fade moves
// between a quarter and two thirds and never settles: the ticker subscription it holds is made
// once, outside the loop (a whole fade, subscription included, is the next benchmark).
// target: under 2 µs
static void BM_HoverFadeFrame(benchmark::State &state) {
    FrameTicker ticker(Clock::system());
    {
        HoverFade fade(ticker);
        double t = ticker.now();
        fade.setTarget(true);
        for (int i = 0; i < 2; ++i)
            fade.frame(t += 1.0 / 60);
        int frames = 0;
        for (auto _ : state) {
            if (++frames % 4 == 0)
                fade.setTarget(!fade.target());
            t += 1.0 / 60;
            fade.frame(t);
            benchmark::DoNotOptimize(fade.value());
        }
        if (!fade.isRunning())
            state.SkipWithError("the fade settled, so later frames measured no fade");
    }
    // the fade's end cancelled its ticker subscription, whose timer is deleted later
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_HoverFadeFrame)->Teardown(leaveNoEventQueued);

// A whole hover, in and out: each way subscribes to the ticker, runs its frames (0.15 s at
// 60 Hz) and unsubscribes when it settles; the ticker's cancelled timers are deleted as the event
// loop would. Reported per hover; no target of its own.
static void BM_HoverFadeInAndOut(benchmark::State &state) {
    FrameTicker ticker(Clock::system());
    std::int64_t frames = 0;
    {
        HoverFade fade(ticker);
        int hovers = 0;
        for (auto _ : state) {
            for (bool target : {true, false}) {
                double t = ticker.now();
                fade.setTarget(target);
                while (fade.isRunning()) {
                    t += 1.0 / 60;
                    fade.frame(t);
                    ++frames;
                }
                benchmark::DoNotOptimize(fade.value());
            }
            // (in batches: each call walks the whole posted-event list)
            if (++hovers % 64 == 0)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // the last batch too, the fade's own end included: nothing stays queued for the benchmarks
    // after this one
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HoverFadeInAndOut)->Teardown(leaveNoEventQueued);

namespace {

struct NoSignInWindow final : SignInPresenter {
    std::unique_ptr<Waiting> showWaiting(std::function<void()>) override { return std::make_unique<Waiting>(); }
};

// Everything the main window's content is handed, on the simulated desktop, in a fresh data home.
struct MainViewModels : BenchPage::Context {
    Testing::RecordingIndicator indicator{clock};
    Testing::RecordingChangesPanel changes{clock};
    Testing::ScriptedService service{clock};
    NoSignInWindow presenter;
    SettingsModel settings{service.client(), desktop, presenter, clock};
    TransformController transforms{store, indicator, changes, service, desktop, clock, notifications};
    Navigation navigation;
};

} // namespace

namespace {

// The window's content on the models, at a window's size.
std::unique_ptr<MainView> mainView(MainViewModels &models) {
    auto view = std::make_unique<MainView>(
        models.navigation, models.settings, models.context,
        MainPages::factories(models.navigation, models.store, models.settings, models.transforms, models.context));
    view->resize(1080, 720);
    return view;
}

// One change of section as the window goes through it: the new page shown, the old one deleted
// on the next turn of the loop, the window painted.
void showSection(MainViewModels &models, MainView &view, Navigation::Section section) {
    models.navigation.setSection(section);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QPixmap picture = view.grab();
    benchmark::DoNotOptimize(picture.cacheKey());
}

// Apart, so a profile can take the measured switch alone (and not the same code: the compiler
// would fold the two into one).
[[gnu::noinline]] void switchTo(MainViewModels &models, MainView &view, Navigation::Section section) {
    showSection(models, view, section);
}
[[gnu::noinline]] void switchBack(MainViewModels &models, MainView &view, Navigation::Section section) {
    showSection(models, view, section);
    benchmark::ClobberMemory();
}

} // namespace

// target: under 150 ms, from nothing to the first picture of the window's content at Home
static void BM_MainViewFirstPaint(benchmark::State &state) {
    MainViewModels models;
    for (auto _ : state) {
        auto view = mainView(models);
        const QPixmap picture = view->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
        // taking it down is not part of the first paint
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainViewFirstPaint)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMillisecond);

// target: under 50 ms, a change of section: the old page destroyed, the new one built and painted
static void BM_MainViewSwitchSection(benchmark::State &state) {
    MainViewModels models;
    const std::unique_ptr<MainView> view = mainView(models);
    benchmark::DoNotOptimize(view->grab().cacheKey());
    const auto sections = allCases<Navigation::Section>();
    std::size_t next = 1;
    for (auto _ : state) {
        showSection(models, *view, sections[next]);
        next = (next + 1) % sections.size();
    }
}
BENCHMARK(BM_MainViewSwitchSection)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMillisecond);

// target: under 16 ms (one frame), a change of section to the page of the argument (its index
// among the sections) from Home, or from Settings for Home itself: the old page put away, the new
// one shown and painted. Going back is not part of the figure, nor is the first visit, which
// loads the fonts and styles of the page once for the process.
static void BM_MainViewSwitchTo(benchmark::State &state) {
    MainViewModels models;
    const std::unique_ptr<MainView> shown = mainView(models);
    MainView &view = *shown;
    const auto sections = allCases<Navigation::Section>();
    const Navigation::Section to = sections[std::size_t(state.range(0))];
    const Navigation::Section from =
        to == Navigation::Section::home ? Navigation::Section::settings : Navigation::Section::home;
    switchBack(models, view, from);
    switchBack(models, view, to);
    switchBack(models, view, from);
    for (auto _ : state) {
        switchTo(models, view, to);
        state.PauseTiming();
        switchBack(models, view, from);
        state.ResumeTiming();
    }
    state.SetLabel(toString(to).toStdString());
}
BENCHMARK(BM_MainViewSwitchTo)
    ->Teardown(leaveNoEventQueued)
    ->DenseRange(0, int(allCases<Navigation::Section>().size()) - 1)
    ->Unit(benchmark::kMillisecond);

// ---- first visits -----------------------------------------------------------------------------
// A page's first visit after a launch also loads the fonts, styles and glyphs it is the first to
// use, once for the process: only a fresh process shows it. Each visit runs in a child of this
// program (`--first-visit=<section index>,<history items>,<idle first>`), which shows the
// window's content at Home (at Settings for Home itself), lets its loop run (with the third
// argument 1, also through the idle moment after the window opened, in which the view warms up
// the pages not yet seen), and times the one switch.

namespace {

constexpr char firstVisitFlag[] = "--first-visit=";

// `count` history items, newest first, one every 40 minutes; every fifth a transform.
QList<AppStore::HistoryItem> historyItems(const QDateTime &now, int count) {
    QList<AppStore::HistoryItem> out;
    for (int i = 0; i < count; ++i) {
        AppStore::HistoryItem item;
        item.id = QUuid::createUuid();
        item.date = now.addSecs(-qint64(i) * 2400);
        const bool transform = i % 5 == 4;
        item.kind = transform ? AppStore::HistoryItem::Kind::transform : AppStore::HistoryItem::Kind::dictation;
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

// The child's part: prints the switch's milliseconds, of the wall clock and of the main thread's
// own CPU time (on a loaded machine the wall clock also counts the waits for a CPU).
int firstVisit(const char *argument) {
    int index = 0, items = 0, warm = 0;
    if (std::sscanf(argument, "%d,%d,%d", &index, &items, &warm) != 3)
        return 2;
    const bool warmedUp = warm != 0;
    const auto sections = allCases<Navigation::Section>();
    if (index < 0 || std::size_t(index) >= sections.size())
        return 2;
    const Navigation::Section to = sections[std::size_t(index)];
    MainViewModels models;
    models.store.setHistory(historyItems(models.clock.wallNow(), items));
    models.navigation.setSection(to == Navigation::Section::home ? Navigation::Section::settings
                                                                 : Navigation::Section::home);
    const std::unique_ptr<MainView> view = mainView(models);
    benchmark::DoNotOptimize(view->grab().cacheKey());
    BenchPage::settle();
    if (warmedUp) // the window open a moment before the first click, as a user's is
        models.clock.advance(MainView::warmUpDelay + 10 * MainView::warmUpPause);
    BenchPage::settle();
    const auto cpu = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    };
    const double cpuBefore = cpu();
    const auto started = std::chrono::steady_clock::now();
    switchTo(models, *view, to);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    std::printf("%.3f %.3f\n", took.count(), cpu() - cpuBefore);
    return 0;
}

} // namespace

// target: under 16 ms (one frame), the first switch into the page of the first argument after a
// launch, with the second argument's number of history items in the store (50: the most it
// keeps), the third 1 when the window was idle a moment first; the median of the runs, with the
// slowest beside it, and the main thread's CPU time of the switch
static void BM_MainViewFirstVisit(benchmark::State &state) {
    const QString program = QCoreApplication::applicationFilePath();
    const QString argument =
        QString::fromLatin1(firstVisitFlag) + u"%1,%2,%3"_s.arg(state.range(0)).arg(state.range(1)).arg(state.range(2));
    std::vector<double> visits, cpu;
    for (auto _ : state) {
        QProcess child;
        child.start(program, {argument});
        const bool ran =
            child.waitForFinished(60'000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        const QStringList reported = QString::fromLatin1(child.readAllStandardOutput()).simplified().split(u' ');
        bool read = reported.size() == 2, readCpu = false;
        const double ms = read ? reported[0].toDouble(&read) : 0;
        const double cpuMs = reported.size() == 2 ? reported[1].toDouble(&readCpu) : 0;
        if (!ran || !read || !readCpu) {
            state.SkipWithError("the child did not report its visit");
            return;
        }
        state.SetIterationTime(ms / 1000);
        visits.push_back(ms);
        cpu.push_back(cpuMs);
    }
    std::sort(visits.begin(), visits.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["median_ms"] = visits[visits.size() / 2];
    state.counters["max_ms"] = visits.back();
    state.counters["cpu_median_ms"] = cpu[cpu.size() / 2];
    state.counters["cpu_max_ms"] = cpu.back();
    double load[1] = {0};
    state.counters["load_1min"] = ::getloadavg(load, 1) == 1 ? load[0] : -1;
    state.SetLabel(toString(allCases<Navigation::Section>()[std::size_t(state.range(0))]).toStdString());
}
BENCHMARK(BM_MainViewFirstVisit)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(allCases<Navigation::Section>().size()) - 1, 1), {0}, {0, 1}})
    ->Args({0, 50, 0})
    ->Args({0, 50, 1})
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// target: under 80 ms, the welcome window's content from nothing to its first picture
static void BM_OnboardingWelcomeFirstPaint(benchmark::State &state) {
    MainViewModels models;
    for (auto _ : state) {
        auto view = std::make_unique<OnboardingView>(
            models.settings, [] {}, OnboardingStep::welcome, models.context, std::nullopt);
        const QPixmap picture = view->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OnboardingWelcomeFirstPaint)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMillisecond);

// target: under 4 ms, one frame of the cross-fade between two steps: its step and the window
// painted again
static void BM_OnboardingCrossFadeFrame(benchmark::State &state) {
    MainViewModels models;
    OnboardingView view(
        models.settings, [] {}, OnboardingStep::welcome, models.context, std::nullopt);
    view.show();
    QCoreApplication::processEvents();
    view.setStep(OnboardingStep::account);
    // the virtual clock stands still, so the fade stays halfway for as long as this runs
    const double halfway = models.ticker.now() + Clock::toSeconds(OnboardingView::fadeTime) / 2;
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.fadeFrame(halfway);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!view.isFading())
        state.SkipWithError("the cross-fade ended");
}
BENCHMARK(BM_OnboardingCrossFadeFrame)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMillisecond);

namespace {

// Counts the paints a widget tree asks for.
struct PaintCounter final : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)
            ++paints;
        return false;
    }
};

void typeKey(QWidget *widget, Qt::Key key, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

AppStore::Settings translatingInto(AppStore::Settings settings, const QString &language) {
    settings.setSpoken(Spoken::translate);
    settings.writeIn = language;
    return settings;
}

} // namespace

// target: under 60 ms, the Settings page built and painted
static void BM_SettingsPageBuiltAndPainted(benchmark::State &state) {
    MainViewModels models;
    for (auto _ : state) {
        auto view =
            std::make_unique<SettingsView>(models.settings, models.store, models.context, SettingsView::Links{});
        view->resize(860, 720);
        const QPixmap picture = view->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsPageBuiltAndPainted)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMillisecond);

// target: under 0.2 ms, one tick of the shown page's refresh that changes nothing, and no repaint
static void BM_SettingsRefreshTickUnchanged(benchmark::State &state) {
    MainViewModels models;
    SettingsView view(models.settings, models.store, models.context, SettingsView::Links{});
    view.resize(860, 720);
    view.show();
    // the first picture and the first tick are not part of a quiet tick
    for (int tick = 0; tick < 5; ++tick) {
        models.clock.advanceSeconds(1.0);
        QCoreApplication::processEvents();
    }
    PaintCounter counter;
    for (QWidget *widget : view.findChildren<QWidget *>())
        widget->installEventFilter(&counter);
    view.installEventFilter(&counter);
    for (auto _ : state) {
        models.clock.advanceSeconds(1.0);
        QCoreApplication::processEvents();
    }
    state.counters["paints"] = benchmark::Counter(double(counter.paints));
}
BENCHMARK(BM_SettingsRefreshTickUnchanged)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMicrosecond);

// target: under 2 ms, one keystroke in "Write in" that names a new language: the match, the
// commit, the store's assignment and the detail
static void BM_WriteInKeystroke(benchmark::State &state) {
    MainViewModels models;
    models.store.setSettings(translatingInto(models.store.settings(), u"English"_s));
    QString draft;
    LanguageCard card(models.store, draft, models.appearance);
    card.resize(700, 120);
    card.show();
    TextField *field = card.field();
    field->setText(u"Ta"_s);
    for (auto _ : state) {
        typeKey(field, Qt::Key_M, u"m"_s); // "Tam": Tamil stored
        state.PauseTiming();
        typeKey(field, Qt::Key_Backspace, QString());
        models.store.setSettings(translatingInto(models.store.settings(), u"English"_s));
        state.ResumeTiming();
    }
    if (models.store.settings().writeIn != u"English"_s || draft != u"Ta"_s)
        state.SkipWithError("the keystroke did not commit as expected");
}
BENCHMARK(BM_WriteInKeystroke)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMicrosecond);

// target: under 16 ms, one keystroke at the end of 5,000 letters pasted into "Write in" (no
// language by that name: nothing is stored, the detail says the language is kept)
static void BM_WriteInKeystrokeAfterLongPaste(benchmark::State &state) {
    MainViewModels models;
    models.store.setSettings(translatingInto(models.store.settings(), u"English"_s));
    QString draft;
    LanguageCard card(models.store, draft, models.appearance);
    card.resize(700, 120);
    card.show();
    TextField *field = card.field();
    QString pasted;
    for (int i = 0; i < 5000; ++i)
        pasted += QChar(u'a' + (i * 7) % 26);
    field->setText(pasted);
    field->setCursorPosition(int(pasted.size()));
    for (auto _ : state) {
        typeKey(field, Qt::Key_X, u"x"_s);
        state.PauseTiming();
        typeKey(field, Qt::Key_Backspace, QString());
        state.ResumeTiming();
    }
    if (models.store.settings().writeIn != u"English"_s || draft != pasted)
        state.SkipWithError("the keystrokes did not leave the draft as expected");
}
BENCHMARK(BM_WriteInKeystrokeAfterLongPaste)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMillisecond);

// target: under 20 ms, the Another language, Preferences and Shortcuts cards built
static void BM_LastThreeSettingsCardsBuilt(benchmark::State &state) {
    MainViewModels models;
    models.store.setSettings(translatingInto(models.store.settings(), u"Kannada"_s));
    QString draft;
    for (auto _ : state) {
        auto column = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(column.get());
        layout->addWidget(new LanguageCard(models.store, draft, models.appearance));
        layout->addWidget(new PreferencesCard(models.settings, models.store, models.context, [] {}));
        layout->addWidget(new ShortcutsCard(models.store, models.context));
        column->resize(800, 600);
        layout->activate();
        benchmark::DoNotOptimize(column->sizeHint());
    }
}
BENCHMARK(BM_LastThreeSettingsCardsBuilt)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMillisecond);

// What the start's preview check costs a launch without preview arguments: the arguments read
// into a plan that stages nothing.
// target: under 50 µs
static void BM_ShowPreviewWithoutPreviewArguments(benchmark::State &state) {
    const QStringList arguments{u"/usr/bin/tavlo"_s, u"--desktop=x11"_s};
    for (auto _ : state) {
        const bool staged = PreviewPlan::from(LaunchArgs(arguments)) != PreviewPlan();
        benchmark::DoNotOptimize(staged);
    }
}
BENCHMARK(BM_ShowPreviewWithoutPreviewArguments)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMicrosecond);

namespace {

// A paragraph of about `length` characters, different for each seed.
QString sampleOf(int length, int seed) {
    QString text;
    int i = seed;
    while (text.size() < length) {
        text += u"word"_s + QString::number(i % 97) + u' ';
        ++i;
    }
    text.truncate(length);
    return text;
}

} // namespace

// target: under 2 ms, one keystroke's auto-save with 20 transforms of four 4,000-character samples
static void BM_TransformEditorKeystrokeAutoSave(benchmark::State &state) {
    MainViewModels models;
    AppStore::Settings settings = models.store.settings();
    for (int i = 0; i < 20; ++i) {
        Transform t = Transform::custom(u"Transform "_s + QString::number(i));
        t.instructions = u"Make it warmer"_s;
        for (int j = 0; j < 4; ++j)
            t.examples.append(sampleOf(4000, i * 4 + j));
        settings.transforms.append(t);
    }
    models.store.setSettings(settings);
    const Transform draft = models.store.settings().transforms.last();
    TransformEditor editor(
        models.store, models.transforms, draft, [] {}, models.context);
    Transform typed = draft;
    for (auto _ : state) {
        typed.instructions += u'x';
        editor.setDraft(typed);
        benchmark::DoNotOptimize(models.store.settings().transforms.size());
    }
}
BENCHMARK(BM_TransformEditorKeystrokeAutoSave)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMicrosecond);

// target: under 50 ms, the editor built, laid out and painted
static void BM_TransformEditorOpen(benchmark::State &state) {
    MainViewModels models;
    const Transform polish = *models.store.transform(Transform::polish().id);
    for (auto _ : state) {
        auto editor = std::make_unique<TransformEditor>(
            models.store, models.transforms, polish, [] {}, models.context);
        const QPixmap picture = editor->grab();
        benchmark::DoNotOptimize(picture.cacheKey());
        state.PauseTiming();
        editor.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TransformEditorOpen)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMillisecond);

// target: under 10 ms, the highlighted result of a 1,000-word reply laid out
static void BM_TransformEditorResult1000Words(benchmark::State &state) {
    MainViewModels models;
    const Transform polish = *models.store.transform(Transform::polish().id);
    TransformEditor editor(
        models.store, models.transforms, polish, [] {}, models.context);
    QString sample, reply;
    for (int i = 0; i < 1000; ++i) {
        sample += u"word"_s + QString::number(i) + u' ';
        reply += (i % 7 == 0 ? u"new"_s : u"word"_s) + QString::number(i) + u' ';
    }
    editor.setSample(sample);
    models.service.standingTransform = Testing::Answer<QString>::with(reply);
    QTextBrowser &view = *editor.resultView();
    view.resize(TransformEditor::leftWidth - 2 * TransformEditor::leftPadding, 400);
    for (auto _ : state) {
        // the reply arrives on the next clock turn: diffed, filled in and laid out
        editor.editSample();
        editor.previewButton()->click();
        models.clock.runDue();
        benchmark::DoNotOptimize(view.document()->size());
    }
}
BENCHMARK(BM_TransformEditorResult1000Words)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMillisecond);

// target: under 0.1 ms, one key press handled while recording (here refused, so it goes on)
static void BM_ShortcutRecorderKeyPressWhileRecording(benchmark::State &state) {
    MainViewModels models;
    QWidget window;
    auto *recorder = new ShortcutRecorder(
        std::nullopt, [](const Shortcut &) -> std::optional<QString> { return u"Used by View changes"_s; },
        models.context, &window);
    window.resize(320, 80);
    window.show();
    recorder->start();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_O, Qt::AltModifier, u"o"_s);
        QCoreApplication::sendEvent(&window, &press);
        benchmark::DoNotOptimize(recorder->message());
    }
    recorder->stop();
}
BENCHMARK(BM_ShortcutRecorderKeyPressWhileRecording)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMicrosecond);

// target: under 10 ms, the icon picker built and painted
static void BM_IconPickerBuildAndPaint(benchmark::State &state) {
    MainViewModels models;
    for (auto _ : state) {
        IconPicker picker(
            u"pencil"_s, [](QString) {}, models.context);
        picker.resize(picker.sizeHint());
        const QPixmap picture = picker.grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
}
BENCHMARK(BM_IconPickerBuildAndPaint)->Teardown(leaveNoEventQueued)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (argc == 2 && std::strncmp(argv[1], firstVisitFlag, std::strlen(firstVisitFlag)) == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return firstVisit(argv[1] + std::strlen(firstVisitFlag));
    }
    return runOffscreenBenchmarks(argc, argv);
}
