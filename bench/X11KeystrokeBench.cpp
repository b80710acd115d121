// What Tavlo costs another application's keystrokes, in a private X desktop of its own: the time
// from a key sent as a keyboard sends it (XTest, flushed, not waited for) to an accessible GTK
// entry's change (the helper's own CLOCK_MONOTONIC stamp), p50 and p95 of 300 keys, in three
// cases: no Tavlo at all; Tavlo's desktop idle as it ships (on the accessibility bus, the key tap
// on, registered for the focus events only while a dictation holds a lease); and idle but
// following the focus all the time (registered for its events), as it once did. Each case
// reports the load average it ran at.
#include "Platform/FnKeyMonitor.h"
#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11Desktop.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/Desktop/PrivateDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

Testing::PrivateDesktop *g_session = nullptr;
Testing::FieldsClient *g_gtk = nullptr;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool runUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(2);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void runFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    runUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

bool trusted(Desktop &desktop) {
    std::optional<bool> answer;
    const auto check = [](Desktop &d, std::optional<bool> &out) -> QCoro::Task<> {
        out = co_await d.accessibility().checkTrusted(true);
    };
    QCoro::Task<> checking = check(desktop, answer);
    runUntil([&] { return answer.has_value(); }, 5000);
    return answer.value_or(false);
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5));
    return values[index];
}

enum class Tavlo { absent, idle, following };

void keystroke(benchmark::State &state, Tavlo tavlo) {
    std::unique_ptr<X11Desktop> desktop;
    std::unique_ptr<FnKeyMonitor> monitor;
    if (tavlo != Tavlo::absent) {
        QString error;
        desktop = X11Desktop::create(Clock::system(), &error);
        if (!desktop || !trusted(*desktop)) {
            state.SkipWithError("our desktop or the accessibility bus did not start");
            return;
        }
        monitor = std::make_unique<FnKeyMonitor>(desktop->inputEvents(), Clock::system());
        monitor->start();
        if (tavlo == Tavlo::following) {
            if (auto *x11 = dynamic_cast<X11Accessibility *>(&desktop->accessibility()))
                x11->setFollowingWhileIdle(true);
            runUntil([&] { return desktop->accessibility().focusChanges().has_value(); }, 5000);
        }
    }
    Testing::FakeUser user(g_session->display());
    const std::optional<std::uint8_t> key = user.keycodeOf('a');
    if (!key || !user.activate(g_gtk->window()) || !g_gtk->focus(u"entry"_s)) {
        state.SkipWithError("no key, or the entry could not be focused");
        return;
    }
    // settle: whatever the backend asked for at its start has reached the applications
    runFor(500);

    std::vector<double> milliseconds;
    const int keys = 300;
    for (auto _ : state) {
        for (int run = 0; run < keys; ++run) {
            if (run % 50 == 0) {
                g_gtk->set(u"entry"_s, QString());
                runFor(20);
            }
            const double t0 = steadySeconds();
            user.sendKeycode(*key, true);
            user.sendKeycode(*key, false);
            std::optional<double> t1;
            runUntil(
                [&] {
                    t1 = g_gtk->changedAt(u"entry"_s);
                    return t1 && *t1 > t0;
                },
                2000);
            if (t1 && *t1 > t0)
                milliseconds.push_back((*t1 - t0) * 1000.0);
            runFor(5);
        }
    }
    if (milliseconds.empty()) {
        state.SkipWithError("no key reached the entry");
        return;
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p95_ms"] = percentile(milliseconds, 0.95);
    state.counters["keys"] = double(milliseconds.size());
    state.counters["load1"] = load[0];
}

} // namespace

int main(int argc, char **argv) {
    Testing::PrivateDesktop session;
    if (const std::optional<QString> failure = session.start()) {
        std::fprintf(stderr, "X11KeystrokeBench: the private X desktop did not start: %s\n",
                     failure->toLocal8Bit().constData());
        return 1;
    }
    session.exportEnvironment();
    qputenv("QT_QPA_PLATFORM", "xcb");
    g_session = &session;
    {
        QGuiApplication app(argc, argv);
        // Accessibility on before the helper starts, as a user's is; the desktop that switched it
        // on goes before any case runs.
        {
            QString error;
            std::unique_ptr<X11Desktop> first = X11Desktop::create(Clock::system(), &error);
            if (!first || !trusted(*first)) {
                std::fprintf(stderr, "X11KeystrokeBench: accessibility could not be switched on\n");
                return 1;
            }
        }
        std::unique_ptr<Testing::FieldsClient> gtk = session.startGtkFields();
        if (!gtk) {
            std::fprintf(stderr, "X11KeystrokeBench: the GTK helper did not start\n");
            return 1;
        }
        g_gtk = gtk.get();
        const std::pair<const char *, Tavlo> cases[] = {
            {"WithoutTavlo", Tavlo::absent},
            {"TavloIdle", Tavlo::idle},
            {"TavloIdleFollowingTheFocus", Tavlo::following},
        };
        for (const auto &[name, tavlo] : cases)
            benchmark::RegisterBenchmark((std::string("X11Keystroke/GtkEntry/") + name).c_str(),
                                         [tavlo = tavlo](benchmark::State &s) { keystroke(s, tavlo); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_gtk = nullptr;
    }
    g_session = nullptr;
    session.stop();
    return 0;
}
