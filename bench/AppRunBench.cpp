// Three figures of the running tavlo program, on a private X desktop of its own with the stack the
// acceptance test uses (tray, keyring with a signed-in session, a tone for a microphone, local
// backend and live server), without the helper applications:
// - cold start: from the fork to the moment a window of the program is reparented into the tray,
//   a fresh home each launch, median of 10 (target: at most 250 ms);
// - idle: user plus system time of the process over 60 s, from 5 s after the tray is ready with
//   nothing pressed (target: under 30 ms, i.e. 0 %), with the voluntary context switches of that
//   minute (the 5 s secure-input tick alone should explain them);
// - memory: VmRSS at the end of that minute (target: at most 60 MB).
// Measure a Release build (make bench). It exits non-zero only when the stack can't start.
#include "Acceptance/AppStack.h"

#include <QDir>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <poll.h>
#include <unistd.h>

#ifndef TAVLO_PROGRAM
#define TAVLO_PROGRAM ""
#endif
#ifndef TAVLO_KEYCHAIN_PROBE
#define TAVLO_KEYCHAIN_PROBE ""
#endif

using namespace Acceptance;

namespace {

Acceptance::AppStack *g_stack = nullptr;
Testing::PrivateDesktop *g_desktop = nullptr;

using Steady = std::chrono::steady_clock;

// A connection that hears every window leave the root: the icon's reparenting into the tray is
// one such event.
class ReparentWatch {
public:
    explicit ReparentWatch(const QString &display) {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~ReparentWatch() { xcb_disconnect(m_connection); }
    ReparentWatch(const ReparentWatch &) = delete;
    ReparentWatch &operator=(const ReparentWatch &) = delete;

    bool ok() const { return m_root != 0; }

    // Waits for a window of `pid` to be reparented into the tray; the moment it was seen, or
    // nothing after `timeout`. Serves this process's events meanwhile (the backend stand-in).
    std::optional<Steady::time_point> waitForDock(AppStack &stack, std::uint32_t pid,
                                                  std::chrono::milliseconds timeout) {
        const auto deadline = Steady::now() + timeout;
        while (Steady::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const auto seen = Steady::now();
                const bool reparent = (event->response_type & 0x7f) == XCB_REPARENT_NOTIFY;
                const xcb_window_t window =
                    reparent ? reinterpret_cast<xcb_reparent_notify_event_t *>(event)->window : 0;
                free(event);
                if (reparent && stack.pidOf(window) == pid && stack.insideTray(window))
                    return seen;
            }
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, 1);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return std::nullopt;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

double milliseconds(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Fields 14 and 15 of /proc/<pid>/stat, user and system time of all threads, in milliseconds.
std::optional<double> cpuMilliseconds(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> rest = stat.mid(close + 2).split(' '); // rest[0] is field 3
    if (rest.size() < 13)
        return std::nullopt;
    const double ticks = rest[11].toDouble() + rest[12].toDouble();
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// A "Name:  value" line of a status file, as a number.
std::optional<double> statusValue(const QString &path, const QByteArray &name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(name + ':')) {
            const QList<QByteArray> parts = line.mid(name.size() + 1).simplified().split(' ');
            return parts.value(0).toDouble();
        }
    }
    return std::nullopt;
}

// Context switches by thread ("name/tid"), every thread of the process: the voluntary ones, or
// with `involuntary` both kinds.
std::map<QString, double> switchesByThread(pid_t pid, bool involuntary = false) {
    std::map<QString, double> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
        const QString status = tasks.filePath(task) + QStringLiteral("/status");
        out[name + u'/' + task] = statusValue(status, "voluntary_ctxt_switches").value_or(0) +
                                  (involuntary ? statusValue(status, "nonvoluntary_ctxt_switches").value_or(0) : 0);
    }
    return out;
}

double total(const std::map<QString, double> &byThread) {
    double sum = 0;
    for (const auto &[thread, count] : byThread)
        sum += count;
    return sum;
}

void coldStart(benchmark::State &state) {
    ReparentWatch watch(g_desktop->display());
    if (!watch.ok()) {
        state.SkipWithError("cannot watch the desktop");
        return;
    }
    std::vector<double> times;
    int missed = 0;
    for (auto _ : state) {
        for (int launch = 0; launch < 10; ++launch) {
            const QString home = g_stack->makeHome();
            const auto forked = Steady::now();
            if (g_stack->launch(home)) {
                ++missed;
                continue;
            }
            const std::optional<Steady::time_point> docked =
                watch.waitForDock(*g_stack, std::uint32_t(g_stack->appPid()), std::chrono::seconds(20));
            if (docked)
                times.push_back(milliseconds(*docked - forked));
            else
                ++missed;
            g_stack->stopApp();
        }
    }
    state.counters["median_ms"] = median(times);
    state.counters["max_ms"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    state.counters["missed"] = missed;
    state.counters["target_ms"] = 250;
}

void idle(benchmark::State &state) {
    ReparentWatch watch(g_desktop->display());
    for (auto _ : state) {
        if (g_stack->launch(g_stack->makeHome()) ||
            !watch.waitForDock(*g_stack, std::uint32_t(g_stack->appPid()), std::chrono::seconds(20))) {
            state.SkipWithError("the program did not reach the tray");
            return;
        }
        const pid_t pid = g_stack->appPid();
        waitFor([] { return false; }, std::chrono::seconds(5));
        const std::optional<double> cpuBefore = cpuMilliseconds(pid);
        const std::map<QString, double> switchesBefore = switchesByThread(pid);
        waitFor([] { return false; }, std::chrono::seconds(60));
        const std::optional<double> cpuAfter = cpuMilliseconds(pid);
        const std::map<QString, double> switchesAfter = switchesByThread(pid);
        const std::optional<double> rssKb = statusValue(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS");
        g_stack->stopApp();
        if (!cpuBefore || !cpuAfter || !rssKb) {
            state.SkipWithError("the program's figures could not be read");
            return;
        }
        state.counters["cpu_ms_per_minute"] = *cpuAfter - *cpuBefore;
        state.counters["cpu_target_ms"] = 30;
        state.counters["voluntary_switches"] = total(switchesAfter) - total(switchesBefore);
        // which threads woke, for the reader of the figure
        for (const auto &[thread, count] : switchesAfter) {
            const auto before = switchesBefore.find(thread);
            const double woke = count - (before == switchesBefore.end() ? 0 : before->second);
            if (woke > 0)
                std::fprintf(stderr, "AppRunBench: idle minute: thread %s: %.0f voluntary switches\n",
                             thread.toLocal8Bit().constData(), woke);
        }
        state.counters["rss_mb"] = *rssKb / 1024.0;
        state.counters["rss_target_mb"] = 60;
    }
}

// The listening pill's preview animating (the orb at every frame of the ticker) on the private X
// desktop: context switches of every thread of the program over 5 s, per second.
void listening(benchmark::State &state) {
    for (auto _ : state) {
        const QStringList arguments{QStringLiteral("--desktop=sim"), QStringLiteral("-previewPill"),
                                    QStringLiteral("listening")};
        if (const std::optional<QString> failure = g_stack->launch(g_stack->makeHome(), arguments)) {
            state.SkipWithError(failure->toLocal8Bit().constData());
            return;
        }
        const pid_t pid = g_stack->appPid();
        // The pill is up once the program has a mapped window; then a second for it to settle.
        const bool shown = waitFor(
            [] {
                for (const xcb_window_t window : g_stack->appWindows()) {
                    const auto attributes = g_stack->x11().reply(
                        xcb_get_window_attributes_reply, xcb_get_window_attributes(g_stack->x11().xcb(), window));
                    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                        return true;
                }
                return false;
            },
            std::chrono::seconds(20));
        if (!shown) {
            g_stack->stopApp();
            state.SkipWithError("the pill did not show");
            return;
        }
        waitFor([] { return false; }, std::chrono::seconds(1));
        const std::map<QString, double> before = switchesByThread(pid, true);
        const std::map<QString, double> voluntaryBefore = switchesByThread(pid);
        const auto started = Steady::now();
        waitFor([] { return false; }, std::chrono::seconds(5));
        const std::map<QString, double> after = switchesByThread(pid, true);
        const std::map<QString, double> voluntaryAfter = switchesByThread(pid);
        const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
        const bool running = g_stack->appRunning();
        g_stack->stopApp();
        if (!running) {
            state.SkipWithError("the program ended while listening");
            return;
        }
        state.counters["switches_per_second"] = (total(after) - total(before)) / seconds;
        state.counters["voluntary_per_second"] = (total(voluntaryAfter) - total(voluntaryBefore)) / seconds;
        state.counters["target_per_second"] = 200;
        const auto grown = [](const std::map<QString, double> &from, const std::map<QString, double> &to,
                              const QString &thread) {
            const auto was = from.find(thread), is = to.find(thread);
            return (is == to.end() ? 0 : is->second) - (was == from.end() ? 0 : was->second);
        };
        for (const auto &[thread, count] : after) {
            const double all = grown(before, after, thread);
            if (all > 0)
                std::fprintf(stderr, "AppRunBench: listening: thread %s: %.0f switches a second, %.0f voluntary\n",
                             thread.toLocal8Bit().constData(), all / seconds,
                             grown(voluntaryBefore, voluntaryAfter, thread) / seconds);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    Testing::PrivateDesktop desktop;
    if (const std::optional<QString> failure = desktop.start()) {
        std::fprintf(stderr, "AppRunBench: the private X desktop did not start: %s\n",
                     failure->toLocal8Bit().constData());
        return 1;
    }
    desktop.exportEnvironment();
    qputenv("QT_QPA_PLATFORM", "xcb");
    g_desktop = &desktop;
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        AppStack stack(desktop, Programs{QStringLiteral(TAVLO_PROGRAM), QStringLiteral(TAVLO_KEYCHAIN_PROBE)});
        if (const std::optional<QString> failure = stack.start()) {
            std::fprintf(stderr, "AppRunBench: the stack did not start: %s\n", failure->toLocal8Bit().constData());
            result = 1;
        } else {
            g_stack = &stack;
            benchmark::RegisterBenchmark("AppRun/ColdStartToTray", coldStart)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("AppRun/IdleMinute", idle)->Iterations(1)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("AppRun/Listening5s", listening)->Iterations(1)->Unit(benchmark::kMillisecond);
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            g_stack = nullptr;
        }
    }
    g_desktop = nullptr;
    desktop.stop();
    return result;
}
