// What the user feels of the X11 desktop, in a private X desktop of its own: the time from letting
// go of the fn key to the text showing in the target field (p50, p95, p99; also to our paste, the
// local part), the longest stall of the main loop while an insertion meets a stopped application,
// a keyring that never answers or a hostile clipboard owner, and how often an idle, fully set-up
// desktop wakes the process. Where the loop was held is told by the longest event dispatch of
// each case: its receiver, and its time split into our own CPU time, the wait for a CPU and the
// time blocked in a system call (on the X server or another program).
//
// The latency runs time the user's release of the fn stand-in (T0, steady clock) to the helper's
// stamp of its field's change (T1, CLOCK_MONOTONIC, the same clock). Nothing on that path waits a
// fixed time once warm: the inserter's polls only watch what already happened. The target's part
// (from our chord) is split again at its clipboard requests: its time to ask, our time to answer,
// and its time from our last answer to the text; the plain paste of the floor is split the same
// way.
#include "DictationKit/PostProcessor.h"
#include "EngineKit/Keychain.h"
#include "EngineKit/TavloService.h"
#include "Platform/FnKeyMonitor.h"
#include "Platform/HotKey.h"
#include "Platform/KeyCodes.h"
#include "Platform/SecureInput.h"
#include "Platform/TextInserter.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11Input.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/Desktop/PrivateDesktop.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <csignal>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xtest.h>

using namespace Qt::StringLiterals;

namespace {

Testing::PrivateDesktop *g_session = nullptr;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The moment our paste chord's key goes out: every xcb_test_fake_input of this process passes
// through the definition below (it takes the library's place), which stamps the first press of
// `key` while armed and hands the request on. Stamped in the call, before the flush that follows
// it in the same turn: no round trip is added, and nothing of ours comes after the stamp but the
// write to the socket.
namespace ChordStamp {
std::atomic<int> key{-1}; // the keycode to stamp; -1: disarmed
std::atomic<double> at{0};
void arm(std::uint8_t keycode) {
    at = 0;
    key = keycode;
}
void disarm() { key = -1; }
} // namespace ChordStamp

} // namespace

extern "C" xcb_void_cookie_t xcb_test_fake_input(xcb_connection_t *c, uint8_t type, uint8_t detail,
                                                 xcb_timestamp_t time, xcb_window_t root, int16_t rootX, int16_t rootY,
                                                 uint8_t deviceid) {
    using Real = xcb_void_cookie_t (*)(xcb_connection_t *, uint8_t, uint8_t, xcb_timestamp_t, xcb_window_t, int16_t,
                                       int16_t, uint8_t);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "xcb_test_fake_input"));
    if (type == XCB_KEY_PRESS && int(detail) == ChordStamp::key.load() && ChordStamp::at.load() == 0)
        ChordStamp::at = steadySeconds();
    return real(c, type, detail, time, root, rootX, rootY, deviceid);
}

namespace {

// Our answers to the target's clipboard requests, in the same way: the first SelectionRequest
// our connection reads after the chord, and each SelectionNotify we send, stamped as it leaves
// our code. Splits the target's part into its own time to ask, our time to answer and its time
// from our last answer to the text.
namespace SelectionStamp {
std::atomic<bool> armed{false};
std::atomic<double> firstRequest{0}; // the first request read
std::atomic<double> lastRequest{0};
std::atomic<double> lastAnswer{0};
std::atomic<double> longestAnswer{0}; // the longest from a request's read to its answer, in seconds
void arm() {
    firstRequest = 0;
    lastRequest = 0;
    lastAnswer = 0;
    longestAnswer = 0;
    armed = true;
}
void disarm() { armed = false; }
void seen(const xcb_generic_event_t *event) {
    if (!event || !armed.load() || (event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return;
    const double now = steadySeconds();
    if (firstRequest.load() == 0)
        firstRequest = now;
    lastRequest = now;
}
} // namespace SelectionStamp

} // namespace

extern "C" xcb_generic_event_t *xcb_poll_for_event(xcb_connection_t *c) {
    using Real = xcb_generic_event_t *(*)(xcb_connection_t *);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "xcb_poll_for_event"));
    xcb_generic_event_t *event = real(c);
    SelectionStamp::seen(event);
    return event;
}

extern "C" xcb_generic_event_t *xcb_poll_for_queued_event(xcb_connection_t *c) {
    using Real = xcb_generic_event_t *(*)(xcb_connection_t *);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "xcb_poll_for_queued_event"));
    xcb_generic_event_t *event = real(c);
    SelectionStamp::seen(event);
    return event;
}

extern "C" xcb_void_cookie_t xcb_send_event(xcb_connection_t *c, uint8_t propagate, xcb_window_t destination,
                                            uint32_t eventMask, const char *event) {
    using Real = xcb_void_cookie_t (*)(xcb_connection_t *, uint8_t, xcb_window_t, uint32_t, const char *);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "xcb_send_event"));
    if (SelectionStamp::armed.load() && event && (event[0] & 0x7f) == XCB_SELECTION_NOTIFY &&
        SelectionStamp::lastRequest.load() > 0) {
        const double now = steadySeconds();
        SelectionStamp::lastAnswer = now;
        SelectionStamp::longestAnswer =
            std::max(SelectionStamp::longestAnswer.load(), now - SelectionStamp::lastRequest.load());
    }
    return real(c, propagate, destination, eventMask, event);
}

namespace {

// Runs the event loop, sleeping between events, until `done` or `timeoutMs`.
bool runUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
void runFor(int ms) {
    runUntil([] { return false; }, ms);
}

// Whether the desktop is trusted for accessibility (switched on if need be), once it has heard
// from the bus.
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

QByteArray imageBytes(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The user's clipboard as the GTK helper offers it: plain text and HTML, or one 1920x1080 image as
// PNG and as JPEG.
QList<std::pair<QString, QByteArray>> userClipboard(bool image) {
    if (!image)
        return {{u"text/plain"_s, "the user's copy"}, {u"text/html"_s, "<b>the user's</b> copy"}};
    static const QList<std::pair<QString, QByteArray>> images = [] {
        QImage picture(1920, 1080, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 1920, 1080);
        gradient.setColorAt(0, QColor(30, 60, 200));
        gradient.setColorAt(1, QColor(240, 180, 40));
        painter.fillRect(picture.rect(), gradient);
        painter.end();
        return QList<std::pair<QString, QByteArray>>{{u"image/png"_s, imageBytes(picture, "PNG")},
                                                     {u"image/jpeg"_s, imageBytes(picture, "JPEG")}};
    }();
    return images;
}

enum class Target { gtk, qt };

// The transcript cleaned as a dictation's is, then inserted (with what was prepared, if anything).
QCoro::Task<> insertHello(Desktop &desktop, std::int32_t pid, std::optional<TextInserter::Outcome> &outcome,
                          std::shared_ptr<const TextInserter::Preparation> prepared = nullptr) {
    const QString text = PostProcessor::clean(u"um hello"_s);
    outcome =
        co_await TextInserter::insert(desktop, Clock::system(), text, std::nullopt, pid, false, std::move(prepared));
}

// `thenUnfollow`: the lease on following the focus, given up once the preparation is done.
QCoro::Task<> prepareInto(Desktop &desktop, std::shared_ptr<std::shared_ptr<const TextInserter::Preparation>> into,
                          std::shared_ptr<void> *thenUnfollow = nullptr) {
    *into = co_await TextInserter::prepare(desktop, Clock::system());
    if (thenUnfollow)
        thenUnfollow->reset();
}

// Nanoseconds the calling thread has spent runnable but waiting for a CPU (the kernel's
// schedstat): on a loaded machine, the part of a gap that no code of ours caused.
qint64 runQueueWaitNs() {
    QFile file(u"/proc/thread-self/schedstat"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}

qint64 threadCpuNs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A stack of the main thread, taken once per dispatch that runs past sampleAfterNs: a watcher
// thread signals the main thread, whose handler records where it is.
namespace Sampler {
constexpr qint64 sampleAfterNs = 2'000'000;
std::atomic<qint64> dispatchStart{0}; // steady ns; 0 outside a dispatch
std::atomic<int> dispatchId{0};
std::atomic<int> sampledId{-1};
void *frames[48];
volatile int frameCount = 0;
volatile int frameId = -1;
pthread_t mainThread;
std::atomic<pid_t> samplerThread{0}; // the watcher's thread id, once it runs

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
void onSignal(int) {
    frameCount = ::backtrace(frames, 48);
    frameId = sampledId.load();
}
void start() {
    mainThread = ::pthread_self();
    ::backtrace(frames, 48); // loads the unwinder outside the handler
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPROF, &action, nullptr);
    std::thread([] {
        samplerThread = ::gettid();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            const qint64 began = dispatchStart.load();
            const int id = dispatchId.load();
            if (began && steadyNs() - began > sampleAfterNs && sampledId.load() != id) {
                sampledId = id;
                ::pthread_kill(mainThread, SIGPROF);
            }
        }
    }).detach();
}
// The frames taken during dispatch `id`, as "binary(+offset)" lines (addr2line -f -C -e gives
// the functions).
QStringList stackOf(int id) {
    QStringList lines;
    if (frameId != id || frameCount <= 0)
        return lines;
    char **symbols = ::backtrace_symbols(frames, frameCount);
    for (int i = 0; symbols && i < frameCount; ++i)
        lines.append(QString::fromLocal8Bit(symbols[i]));
    ::free(symbols);
    return lines;
}
} // namespace Sampler

// Where the main loop is held: while armed, the longest single event dispatch with what it was
// delivered to and how its time splits into the main thread's own CPU time, its wait for a CPU,
// and the rest: blocked in a system call (waiting on the X server or another program); with a
// stack taken a few milliseconds into it.
class TimedApplication final : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;

    struct Dispatch {
        double wallMs = 0, cpuMs = 0, cpuWaitMs = 0, blockedMs = 0;
        QString what;
        QStringList stack;
    };
    void reset() {
        m_longest = {};
        m_longestBlocked = {};
        m_printed = 0;
    }
    void setArmed(bool armed) { m_armed = armed; }
    const Dispatch &longest() const { return m_longest; }
    const Dispatch &longestBlocked() const { return m_longestBlocked; }

    bool notify(QObject *receiver, QEvent *event) override {
        if (!m_armed || m_depth > 0) {
            ++m_depth;
            const bool handled = QGuiApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        // named before the dispatch: the receiver may be gone after it
        QString what = QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            what += u" \""_s + receiver->objectName() + u"\""_s;
        what += u" event "_s + QString::number(int(event->type()));
        const qint64 wait = runQueueWaitNs();
        const qint64 cpu = threadCpuNs();
        QElapsedTimer wall;
        wall.start();
        const int id = ++Sampler::dispatchId;
        Sampler::dispatchStart = Sampler::steadyNs();
        ++m_depth;
        const bool handled = QGuiApplication::notify(receiver, event);
        --m_depth;
        Sampler::dispatchStart = 0;
        Dispatch d;
        d.wallMs = double(wall.nsecsElapsed()) / 1e6;
        d.cpuMs = double(threadCpuNs() - cpu) / 1e6;
        d.cpuWaitMs = double(runQueueWaitNs() - wait) / 1e6;
        d.blockedMs = std::max(0.0, d.wallMs - d.cpuMs - d.cpuWaitMs);
        d.what = std::move(what);
        if (d.wallMs > m_longest.wallMs || d.blockedMs > m_longestBlocked.blockedMs || d.blockedMs > 3.0)
            d.stack = Sampler::stackOf(id);
        // every markedly blocked dispatch's stack, the first ones of each case
        if (d.blockedMs > 3.0 && !d.stack.isEmpty() && m_printed++ < 40) {
            std::fprintf(stderr, "blocked %.2f ms in %.2f:", d.blockedMs, d.wallMs);
            for (qsizetype i = 0; i < std::min<qsizetype>(d.stack.size(), 14); ++i)
                std::fprintf(stderr, " %s", d.stack[i].section(u'(', 1).section(u')', 0, 0).toLocal8Bit().constData());
            std::fprintf(stderr, "\n");
        }
        if (d.wallMs > m_longest.wallMs)
            m_longest = d;
        if (d.blockedMs > m_longestBlocked.blockedMs)
            m_longestBlocked = d;
        return handled;
    }

private:
    bool m_armed = false;
    int m_depth = 0;
    int m_printed = 0;
    Dispatch m_longest, m_longestBlocked;
};

TimedApplication *timedApp() { return static_cast<TimedApplication *>(QCoreApplication::instance()); }

// Reports the longest dispatch of the armed span (its parts and receiver on standard error).
void reportDispatches(benchmark::State &state, const char *label) {
    const TimedApplication::Dispatch &longest = timedApp()->longest();
    const TimedApplication::Dispatch &blocked = timedApp()->longestBlocked();
    state.counters["longest_dispatch_ms"] = longest.wallMs;
    state.counters["longest_dispatch_own_cpu_ms"] = longest.cpuMs;
    state.counters["longest_dispatch_blocked_ms"] = longest.blockedMs;
    state.counters["most_blocked_dispatch_ms"] = blocked.blockedMs;
    std::fprintf(stderr,
                 "%s: longest dispatch %.2f ms (own CPU %.2f, CPU wait %.2f, blocked %.2f) to %s; most blocked %.2f "
                 "ms (of %.2f) to %s\n",
                 label, longest.wallMs, longest.cpuMs, longest.cpuWaitMs, longest.blockedMs,
                 longest.what.toLocal8Bit().constData(), blocked.blockedMs, blocked.wallMs,
                 blocked.what.toLocal8Bit().constData());
    for (const QString &frame : blocked.stack)
        std::fprintf(stderr, "  %s\n", frame.toLocal8Bit().constData());
}

// The longest gap between the fires of a 5 ms timer while it runs: how long the main loop was held.
// Also the longest gap less the time the main thread waited for a CPU meanwhile: what is left once
// the machine's load is taken out.
class StallMeter {
public:
    StallMeter() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 waited = runQueueWaitNs();
            m_longest = std::max(m_longest, now - m_last);
            m_longestLessWait = std::max(m_longestLessWait, now - m_last - (waited - m_lastWait));
            m_last = now;
            m_lastWait = waited;
        });
        m_lastWait = runQueueWaitNs();
        m_clock.start();
        m_timer.start(5);
    }
    double longestMs() const { return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }
    double longestLessWaitMs() const { return double(m_longestLessWait) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastWait = 0;
    qint64 m_longestLessWait = 0;
};

// One insertion per hold of the fn stand-in, `runs` runs after one warm-up. Each run starts once
// the last one gave the clipboard back, as a user's next dictation would. The whole path, from
// the release to the text in the field, splits at our paste chord (its V going out): before it
// our part, after it the target's own paste (with our answer to its request); the release to our
// claim of the clipboard is told beside them. In the same run, as the floor, the same field takes
// `runs` plain XTest pastes of the same text served by us, with no Tavlo work before them: from
// the V going out to the text. Keys leave as a keyboard's do, not waited for, so the times start
// when they are sent.
// `way`: when the insertion is prepared and starts, and how long the focus is followed.
enum class Following {
    untilPrepared, // from the key's press until the preparation is done, as the dictation controller has it
    untilRelease,  // from the key's press to its release
    throughout,    // for the whole case, the floor's pastes too
};
struct Way {
    bool prepared = true;           // the field and the clipboard looked at before the insertion...
    bool preparedAtRelease = false; // ...from the release on, as a dictation does; else from the press
    Following following = Following::untilPrepared;
    // the insertion starts that long after the release, as a dictation's does once its transcript
    // is there, and the times start with it
    int insertAfterMs = 0;
};
// Unless followed throughout, the floor pastes with nobody registered for the focus.
void latency(benchmark::State &state, Target target, bool imageClipboard, int runs, Way way) {
    QString error;
    std::unique_ptr<X11Desktop> desktop = X11Desktop::create(Clock::system(), &error);
    if (!desktop) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    Testing::FakeUser user(g_session->display());
    // Accessibility on before the fields start, as a user's is: Qt's bridge looks only at start.
    const bool accessible = trusted(*desktop);
    // the focus followed, as the dictation controller has it from the key's press on
    std::shared_ptr<void> following;
    if (way.following == Following::throughout)
        following = desktop->accessibility().followFocus();
    std::unique_ptr<Testing::FieldsClient> gtk = g_session->startGtkFields();
    std::unique_ptr<Testing::FieldsClient> qt = target == Target::qt ? g_session->startQtFields() : nullptr;
    Testing::FieldsClient *field = target == Target::qt ? qt.get() : gtk.get();
    if (!gtk || !field || !accessible) {
        state.SkipWithError("the field helpers or the accessibility bus did not start");
        return;
    }
    const std::optional<std::uint8_t> fnKey = desktop->input().keycodeOf(desktop->input().fnKeysym());
    if (!fnKey) {
        state.SkipWithError("no key plays fn");
        return;
    }
    user.activate(field->window());
    field->focus(u"entry"_s);
    runUntil(
        [&] {
            const auto front = desktop->workspace().frontmostApplication();
            return front && front->pid == field->pid();
        },
        5000);

    FnKeyMonitor monitor(desktop->inputEvents(), Clock::system());
    std::optional<QCoro::Task<>> inserting;
    std::optional<QCoro::Task<>> preparing;
    std::optional<TextInserter::Outcome> outcome;
    auto preparation = std::make_shared<std::shared_ptr<const TextInserter::Preparation>>();
    std::shared_ptr<void> *const unfollowWhenPrepared =
        way.following == Following::untilPrepared ? &following : nullptr;
    monitor.onHoldStart = [&] {
        if (way.prepared && !way.preparedAtRelease)
            preparing.emplace(prepareInto(*desktop, preparation, unfollowWhenPrepared));
    };
    double insertedFrom = 0; // where the insertion started later than the release
    QObject later;
    monitor.onHoldEnd = [&] {
        if (way.following == Following::untilRelease)
            following.reset();
        if (way.prepared && way.preparedAtRelease)
            preparing.emplace(prepareInto(*desktop, preparation, unfollowWhenPrepared));
        if (way.insertAfterMs <= 0) {
            inserting.emplace(insertHello(*desktop, field->pid(), outcome, std::exchange(*preparation, nullptr)));
            return;
        }
        QTimer::singleShot(way.insertAfterMs, &later, [&] {
            insertedFrom = steadySeconds();
            inserting.emplace(insertHello(*desktop, field->pid(), outcome, std::exchange(*preparation, nullptr)));
        });
    };
    // our write of the text to the clipboard, right before the chord
    double lentAt = 0;
    QObject scope;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &scope, [&](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && lentAt == 0)
            lentAt = steadySeconds();
    });
    if (!monitor.start()) {
        state.SkipWithError("the fn monitor could not start");
        return;
    }
    if (!imageClipboard)
        gtk->copy(userClipboard(false));

    const std::optional<std::uint8_t> pasteKey = desktop->input().keycodeOf(0x76); // XK_v
    if (!pasteKey) {
        state.SkipWithError("no key gives v");
        return;
    }
    // the whole, ours to the claim, ours to the chord, the target's own paste
    std::vector<double> milliseconds, claimed, local, theirs;
    // the target's part split: the chord to its first request, our longest answer, our last
    // answer to the text
    std::vector<double> toRequest, answering, afterAnswer;
    const auto split = [](double from, double t1, std::vector<double> &asked, std::vector<double> &answered,
                          std::vector<double> &after) {
        const double first = SelectionStamp::firstRequest.load();
        const double last = SelectionStamp::lastAnswer.load();
        if (from <= 0 || first <= from || last <= first || t1 <= last)
            return;
        asked.push_back((first - from) * 1000.0);
        answered.push_back(SelectionStamp::longestAnswer.load() * 1000.0);
        after.push_back((t1 - last) * 1000.0);
    };
    int missed = 0; // not inserted
    timedApp()->reset();
    for (auto _ : state) {
        for (int run = 0; run <= runs; ++run) {
            field->set(u"entry"_s, u"Hello"_s);
            field->select(u"entry"_s, 5, 5);
            // every format of the image is read again from the helper each time
            if (imageClipboard)
                gtk->copy(userClipboard(true));
            runFor(30);
            inserting.reset();
            preparing.reset();
            outcome.reset();
            if (way.following != Following::throughout)
                following = desktop->accessibility().followFocus();
            user.pressKeycode(*fnKey);
            runFor(250);
            lentAt = 0;
            insertedFrom = 0;
            double t0 = steadySeconds();
            timedApp()->setArmed(run > 0);
            ChordStamp::arm(*pasteKey);
            SelectionStamp::arm();
            // as the keyboard lets go: not waited for
            user.sendKeycode(*fnKey, false);
            runUntil([&] { return outcome.has_value(); }, 5000);
            ChordStamp::disarm();
            SelectionStamp::disarm();
            if (way.insertAfterMs > 0)
                t0 = insertedFrom;
            timedApp()->setArmed(false);
            if (outcome != TextInserter::Outcome::inserted()) {
                ++missed;
                continue;
            }
            const std::optional<double> t1 = field->changedAt(u"entry"_s);
            if (run > 0 && t1 && *t1 > t0)
                milliseconds.push_back((*t1 - t0) * 1000.0);
            const double chordAt = ChordStamp::at.load();
            if (run > 0 && lentAt > t0)
                claimed.push_back((lentAt - t0) * 1000.0);
            if (run > 0 && chordAt > t0)
                local.push_back((chordAt - t0) * 1000.0);
            if (run > 0 && t1 && chordAt > t0 && *t1 > chordAt) {
                theirs.push_back((*t1 - chordAt) * 1000.0);
                split(chordAt, *t1, toRequest, answering, afterAnswer);
            }
            // the clipboard comes back restoreDelay after the paste
            const std::int64_t lent = desktop->pasteboard().changeCount();
            runUntil([&] { return desktop->pasteboard().changeCount() != lent; },
                     int(Clock::toSeconds(TextInserter::restoreDelay) * 1000) + 1000);
        }
    }
    // The last restore is still pending: let it run while this desktop is still here.
    runFor(int(Clock::toSeconds(TextInserter::restoreDelay) * 1000) + 100);

    // The floor: a plain Ctrl+V into the same field, the same text on the clipboard from us.
    std::vector<double> floor, floorToRequest, floorAnswering, floorAfterAnswer;
    const std::optional<std::uint8_t> control = user.keycodeOf(0xffe3); // XK_Control_L
    if (!imageClipboard && control) {
        const std::int64_t written =
            desktop->pasteboard().write({PasteboardItem::text(PostProcessor::clean(u"um hello"_s))});
        QCoro::Task<bool> landing = desktop->pasteboard().landed(written);
        runUntil([&] { return landing.isReady(); }, 5000);
        for (int run = 0; run <= runs; ++run) {
            field->set(u"entry"_s, u"Hello"_s);
            field->select(u"entry"_s, 5, 5);
            runFor(30);
            const std::int64_t fetched = desktop->pasteboard().fetchCount().value_or(0);
            user.sendKeycode(*control, true);
            SelectionStamp::arm();
            const double t0 = steadySeconds();
            user.sendKeycode(*pasteKey, true);
            user.sendKeycode(*pasteKey, false);
            user.sendKeycode(*control, false);
            // our loop answers the field's request; the field is asked only once it has pasted,
            // so no question to it holds that answer up
            const bool served =
                runUntil([&] { return desktop->pasteboard().fetchCount().value_or(0) > fetched; }, 5000);
            runFor(100);
            SelectionStamp::disarm();
            const std::optional<double> t1 = field->changedAt(u"entry"_s);
            if (run > 0 && served && t1 && *t1 > t0) {
                floor.push_back((*t1 - t0) * 1000.0);
                split(t0, *t1, floorToRequest, floorAnswering, floorAfterAnswer);
            }
        }
        desktop->pasteboard().write({});
    }

    if (milliseconds.empty()) {
        state.SkipWithError("no insertion was seen in the field");
        return;
    }
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p95_ms"] = percentile(milliseconds, 0.95);
    state.counters["p99_ms"] = percentile(milliseconds, 0.99);
    state.counters["runs"] = double(milliseconds.size());
    reportDispatches(state, "release to text");
    const auto report = [&](const char *name, const std::vector<double> &values) {
        if (values.empty())
            return;
        state.counters[std::string(name) + "_median_ms"] = percentile(values, 0.5);
        state.counters[std::string(name) + "_p95_ms"] = percentile(values, 0.95);
        state.counters[std::string(name) + "_p99_ms"] = percentile(values, 0.99);
    };
    report("to_claim", claimed);
    report("ours_to_chord", local);
    report("target_chord_to_text", theirs);
    report("floor_xtest_paste", floor);
    report("target_to_first_request", toRequest);
    report("our_longest_answer", answering);
    report("last_answer_to_text", afterAnswer);
    report("floor_to_first_request", floorToRequest);
    report("floor_our_longest_answer", floorAnswering);
    report("floor_last_answer_to_text", floorAfterAnswer);
    state.counters["load_average_1min"] = [] {
        double load[1] = {0};
        return ::getloadavg(load, 1) == 1 ? load[0] : -1;
    }();
    state.counters["missed"] = missed;
    if (!imageClipboard) {
        state.counters["target_p95_ms"] = 10;
        state.counters["target_p99_ms"] = 20;
    }
}

// A desktop of our own and the GTK field helper with its entry focused and frontmost; none (the
// benchmark skipped with the reason) when either could not start.
struct FocusedEntry {
    std::unique_ptr<X11Desktop> desktop;
    std::unique_ptr<Testing::FieldsClient> gtk;
};

std::optional<FocusedEntry> focusedGtkEntry(benchmark::State &state) {
    QString error;
    FocusedEntry made{X11Desktop::create(Clock::system(), &error), nullptr};
    if (!made.desktop) {
        state.SkipWithError(error.toStdString().c_str());
        return std::nullopt;
    }
    Testing::FakeUser user(g_session->display());
    made.gtk = g_session->startGtkFields();
    if (!made.gtk || !trusted(*made.desktop)) {
        state.SkipWithError("the field helper or the accessibility bus did not start");
        return std::nullopt;
    }
    user.activate(made.gtk->window());
    made.gtk->focus(u"entry"_s);
    runUntil(
        [&] {
            const auto front = made.desktop->workspace().frontmostApplication();
            return front && front->pid == made.gtk->pid();
        },
        5000);
    return made;
}

// One insertion into a GTK entry whose application was stopped (SIGSTOP) after it took the focus:
// the insertion ends with the text on the clipboard, and the main loop must never be held long.
void stoppedApplicationStall(benchmark::State &state) {
    std::optional<FocusedEntry> entry = focusedGtkEntry(state);
    if (!entry)
        return;
    std::unique_ptr<X11Desktop> desktop = std::move(entry->desktop);
    std::unique_ptr<Testing::FieldsClient> gtk = std::move(entry->gtk);
    std::vector<double> stalls, stallsLessWait;
    timedApp()->reset();
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            ::kill(pid_t(gtk->pid()), SIGSTOP);
            std::optional<TextInserter::Outcome> outcome;
            std::optional<QCoro::Task<>> inserting;
            StallMeter meter;
            timedApp()->setArmed(true);
            inserting.emplace(insertHello(*desktop, std::int32_t(gtk->pid()), outcome));
            runUntil([&] { return outcome.has_value(); }, 10000);
            timedApp()->setArmed(false);
            stalls.push_back(meter.longestMs());
            stallsLessWait.push_back(meter.longestLessWaitMs());
            ::kill(pid_t(gtk->pid()), SIGCONT);
            runFor(int(Clock::toSeconds(TextInserter::restoreDelay) * 1000) + 100);
        }
    }
    state.counters["max_stall_ms"] = percentile(stalls, 1.0);
    state.counters["max_stall_less_cpu_wait_ms"] = percentile(stallsLessWait, 1.0);
    state.counters["target_ms"] = 50;
    reportDispatches(state, "stopped application");
}

// Takes a bus name and never answers what it is asked.
class SilentObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override {
        ++taken;
        return true;
    }
    std::atomic<int> taken{0};
};

// Insertions into the GTK entry while the session check waits on a keyring that takes the call and
// never answers: the check ends at the keyring's deadline, the insertions go on meanwhile, and the
// main loop is never held long.
void silentKeyringStall(benchmark::State &state) {
    std::optional<FocusedEntry> entry = focusedGtkEntry(state);
    if (!entry)
        return;
    std::unique_ptr<X11Desktop> desktop = std::move(entry->desktop);
    std::unique_ptr<Testing::FieldsClient> gtk = std::move(entry->gtk);
    gtk->set(u"entry"_s, u"Hello"_s);
    gtk->select(u"entry"_s, 5, 5);
    SilentObject silent;
    QDBusConnection keyring = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"silent-keyring"_s);
    keyring.registerVirtualObject(u"/"_s, &silent, QDBusConnection::SubPath);
    if (!keyring.registerService(u"org.freedesktop.secrets"_s)) {
        state.SkipWithError("the keyring's name is taken");
    } else {
        std::vector<double> stalls, stallsLessWait;
        int inserted = 0, missed = 0;
        timedApp()->reset();
        for (auto _ : state) {
            TavloService service(std::nullopt, KeychainSecret::system(), Clock::system());
            std::optional<QCoro::Task<bool>> checking;
            StallMeter meter;
            timedApp()->setArmed(true);
            checking.emplace(service.checkSession());
            // one after the other into the same entry (the helper's own calls would block the loop)
            while (!checking->isReady()) {
                std::optional<TextInserter::Outcome> outcome;
                QCoro::Task<> inserting = insertHello(*desktop, gtk->pid(), outcome);
                runUntil([&] { return outcome.has_value(); }, 5000);
                outcome == TextInserter::Outcome::inserted() ? ++inserted : ++missed;
                runFor(int(Clock::toSeconds(TextInserter::restoreDelay) * 1000) + 100);
            }
            timedApp()->setArmed(false);
            stalls.push_back(meter.longestMs());
            stallsLessWait.push_back(meter.longestLessWaitMs());
        }
        state.counters["max_stall_ms"] = percentile(stalls, 1.0);
        state.counters["max_stall_less_cpu_wait_ms"] = percentile(stallsLessWait, 1.0);
        state.counters["target_ms"] = 50;
        state.counters["inserted"] = inserted;
        state.counters["missed"] = missed;
        reportDispatches(state, "silent keyring");
        keyring.unregisterService(u"org.freedesktop.secrets"_s);
    }
    keyring.unregisterObject(u"/"_s, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(u"silent-keyring"_s);
}

// An insertion while the clipboard belongs to an owner that is slow, hung, gone or hostile
// (helpers/HostileOwner.cpp, started afresh for each run): the main loop's longest stall from the
// start of the insertion until its clipboard is given back (a 5 ms timer's longest gap, also less
// the main thread's wait for a CPU), and the time until the text is in the field.
void hostileOwner(benchmark::State &state, QStringList owner) {
    std::optional<FocusedEntry> entry = focusedGtkEntry(state);
    if (!entry)
        return;
    std::unique_ptr<X11Desktop> desktop = std::move(entry->desktop);
    std::unique_ptr<Testing::FieldsClient> gtk = std::move(entry->gtk);

    constexpr int runs = 10;
    std::vector<double> stalls, stallsLessWait, toText;
    int missed = 0; // not inserted
    timedApp()->reset();
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            gtk->set(u"entry"_s, u"Hello"_s);
            gtk->select(u"entry"_s, 5, 5);
            const std::int64_t before = desktop->pasteboard().changeCount();
            std::unique_ptr<Testing::DesktopClient> hostile = g_session->startHostileOwner(owner);
            if (!hostile || !runUntil([&] { return desktop->pasteboard().changeCount() > before; }, 5000)) {
                state.SkipWithError("the hostile owner did not take the clipboard");
                return;
            }
            runFor(30);

            std::optional<TextInserter::Outcome> outcome;
            const double t0 = steadySeconds();
            std::optional<StallMeter> meter;
            meter.emplace();
            timedApp()->setArmed(true);
            QCoro::Task<> inserting = insertHello(*desktop, gtk->pid(), outcome);
            runUntil([&] { return outcome.has_value(); }, 10000);
            // the clipboard is given back (or left with the text) within the restore delay
            runFor(int(Clock::toSeconds(TextInserter::restoreDelay) * 1000) + 100);
            timedApp()->setArmed(false);
            stalls.push_back(meter->longestMs());
            stallsLessWait.push_back(meter->longestLessWaitMs());
            meter.reset();
            const std::optional<double> t1 = gtk->changedAt(u"entry"_s);
            if (outcome != TextInserter::Outcome::inserted() || !t1 || *t1 < t0)
                ++missed;
            else
                toText.push_back((*t1 - t0) * 1000.0);
        }
    }
    state.counters["max_stall_ms"] = percentile(stalls, 1.0);
    state.counters["median_stall_ms"] = percentile(stalls, 0.5);
    state.counters["max_stall_less_cpu_wait_ms"] = percentile(stallsLessWait, 1.0);
    state.counters["stall_target_ms"] = 50;
    if (!toText.empty()) {
        state.counters["text_median_ms"] = percentile(toText, 0.5);
        state.counters["text_max_ms"] = percentile(toText, 1.0);
    }
    state.counters["text_target_ms"] = 1000;
    state.counters["missed"] = missed;
    reportDispatches(state, "hostile owner");
}

// The clipboard snapshot alone (what an insertion takes before its paste) with the same owners:
// the main loop's longest stall while it is taken, and how long it takes. Apart from the
// insertion's other calls (the focused field's, over the accessibility bus), this is the part
// the clipboard's owner and the X server could hold up.
void hostileOwnerSnapshot(benchmark::State &state, QStringList owner) {
    QString error;
    std::unique_ptr<X11Desktop> desktop = X11Desktop::create(Clock::system(), &error);
    if (!desktop) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    constexpr int runs = 10;
    std::vector<double> stalls, stallsLessWait, took;
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            const std::int64_t before = desktop->pasteboard().changeCount();
            std::unique_ptr<Testing::DesktopClient> hostile = g_session->startHostileOwner(owner);
            if (!hostile || !runUntil([&] { return desktop->pasteboard().changeCount() > before; }, 5000)) {
                state.SkipWithError("the hostile owner did not take the clipboard");
                return;
            }
            runFor(30);
            QElapsedTimer timer;
            timer.start();
            StallMeter meter;
            QCoro::Task<Pasteboard::Contents> snapshot = desktop->pasteboard().contents();
            runUntil([&] { return snapshot.isReady(); }, 5000);
            stalls.push_back(meter.longestMs());
            stallsLessWait.push_back(meter.longestLessWaitMs());
            took.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["max_stall_ms"] = percentile(stalls, 1.0);
    state.counters["median_stall_ms"] = percentile(stalls, 0.5);
    state.counters["max_stall_less_cpu_wait_ms"] = percentile(stallsLessWait, 1.0);
    state.counters["stall_target_ms"] = 50;
    state.counters["snapshot_max_ms"] = percentile(took, 1.0);
}

// Voluntary context switches (wake-ups after a wait) of the calling thread, or of the whole
// process: the kernel's own sums, which keep the counts of threads that ended meanwhile (a sum
// over /proc/self/task loses them, and went below zero).
long voluntarySwitches(int who) {
    rusage usage{};
    return ::getrusage(who, &usage) == 0 ? usage.ru_nvcsw : 0;
}
// The bench's own sampler thread wakes every 500 µs: its wake-ups are the bench's, not ours.
long samplerSwitches() {
    const pid_t tid = Sampler::samplerThread.load();
    if (tid == 0)
        return 0;
    QFile status(u"/proc/self/task/%1/status"_s.arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(int(std::strlen("voluntary_ctxt_switches:"))).trimmed().toLong();
    return 0;
}
long processSwitches() { return voluntarySwitches(RUSAGE_SELF) - samplerSwitches(); }
// Called on the main thread.
long mainThreadSwitches() { return voluntarySwitches(RUSAGE_THREAD); }

// The desktop as the application sets it up, then 10 s with no input. The one timer that ends the
// wait is the only wake-up of ours on the main thread; the process's count leaves out the bench's
// own sampler thread.
void idle(benchmark::State &state) {
    QString error;
    std::unique_ptr<X11Desktop> desktop = X11Desktop::create(Clock::system(), &error);
    if (!desktop) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    FnKeyMonitor monitor(desktop->inputEvents(), Clock::system());
    if (!monitor.start()) {
        state.SkipWithError("the fn monitor could not start");
        return;
    }
    HotKey::Context context(desktop->hotKeys());
    std::vector<std::unique_ptr<HotKey>> keys;
    for (const std::uint32_t digit : {0x31u, 0x32u, 0x33u}) {
        keys.push_back(
            HotKey::create(context, KeyCodes::byKeysym(digit).value().keyCode, HotKeyModifier::option, [] {}));
        keys.back()->registerKey();
    }
    trusted(*desktop);
    std::optional<QCoro::Task<std::optional<FocusedText>>> lookup;
    lookup.emplace(FocusedText::current(*desktop, Clock::system()));
    runUntil([&] { return lookup->isReady(); }, 5000);
    runFor(500); // let the set-up's own traffic settle

    for (auto _ : state) {
        const long mainBefore = mainThreadSwitches();
        const long processBefore = processSwitches();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const long mainWakeups = mainThreadSwitches() - mainBefore - 1;
        const long processWakeups = processSwitches() - processBefore - 1;
        if (mainWakeups < 0 || processWakeups < mainWakeups) {
            state.SkipWithError("the wake-up counts are inconsistent");
            return;
        }
        state.counters["main_wakeups"] = double(mainWakeups);
        state.counters["process_wakeups"] = double(processWakeups);
        state.counters["main_target"] = 0;
    }
}

// A bus standing in for the system bus, with a session bus's policy.
const char *const systemBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

// How long the screen-lock query takes while logind has taken the desktop's call and never
// answers it: the query answers from what is followed, so it costs what reading a value does.
void screenLockBound(benchmark::State &state) {
    const QString config = g_session->dataDir() + u"/system-bus.conf"_s;
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        state.SkipWithError("no bus configuration");
        return;
    }
    file.write(QString::fromLatin1(systemBusConfig).arg(g_session->dataDir().toHtmlEscaped()).toUtf8());
    file.close();
    std::unique_ptr<Testing::DesktopClient> bus =
        g_session->spawn(u"dbus-daemon"_s, {u"--nofork"_s, u"--print-address"_s, u"--config-file="_s + config});
    const std::optional<QString> address = bus ? bus->readLine(std::chrono::seconds(10)) : std::nullopt;
    if (!address || address->trimmed().isEmpty()) {
        state.SkipWithError("the system bus stand-in did not start");
        return;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address->trimmed().toUtf8());
    {
        SilentObject silent;
        QDBusConnection logind = QDBusConnection::connectToBus(address->trimmed(), u"silent-logind"_s);
        logind.registerVirtualObject(u"/org/freedesktop/login1"_s, &silent, QDBusConnection::SubPath);
        logind.registerService(u"org.freedesktop.login1"_s);
        QString error;
        std::unique_ptr<X11Desktop> desktop = X11Desktop::create(Clock::system(), &error);
        if (!desktop) {
            state.SkipWithError(error.toStdString().c_str());
        } else if (!runUntil([&] { return silent.taken.load() > 0; }, 5000)) {
            state.SkipWithError("logind was never asked");
        } else {
            std::vector<double> microseconds;
            for (auto _ : state) {
                for (int run = 0; run < 1000; ++run) {
                    QElapsedTimer timer;
                    timer.start();
                    benchmark::DoNotOptimize(SecureInput::screenIsLocked(*desktop));
                    microseconds.push_back(double(timer.nsecsElapsed()) / 1e3);
                }
            }
            state.counters["median_us"] = percentile(microseconds, 0.5);
            state.counters["max_us"] = percentile(microseconds, 1.0);
        }
        logind.unregisterService(u"org.freedesktop.login1"_s);
        logind.unregisterObject(u"/org/freedesktop/login1"_s, QDBusConnection::UnregisterTree);
    }
    QDBusConnection::disconnectFromBus(u"silent-logind"_s);
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

} // namespace

int main(int argc, char **argv) {
    Testing::PrivateDesktop session;
    if (const std::optional<QString> failure = session.start()) {
        std::fprintf(stderr, "X11DesktopBench: the private X desktop did not start: %s\n",
                     failure->toLocal8Bit().constData());
        return 1;
    }
    session.exportEnvironment();
    qputenv("QT_QPA_PLATFORM", "xcb");
    g_session = &session;
    {
        TimedApplication app(argc, argv);
        Sampler::start();
        // prepared while held, the focus followed as the controller does or throughout (what the
        // registration costs the target); all after the release, followed throughout
        const std::pair<const char *, Way> ways[] = {
            {"PreparedWhileHeld", Way{}},
            {"PreparedFollowedThroughout", Way{.following = Following::throughout}},
            {"AllAfterRelease", Way{.prepared = false, .following = Following::throughout}},
        };
        for (const auto &[how, way] : ways)
            for (const Target target : {Target::gtk, Target::qt})
                benchmark::RegisterBenchmark(
                    (std::string("X11Desktop/ReleaseToText/") + (target == Target::qt ? "QtLineEdit/" : "GtkEntry/") +
                     how)
                        .c_str(),
                    [target, way](benchmark::State &s) { latency(s, target, false, 200, way); })
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
        // as a dictation has it: prepared from the release on, the focus followed until then, the
        // insertion a transcript's wait after the release
        for (const Target target : {Target::gtk, Target::qt})
            benchmark::RegisterBenchmark((std::string("X11Desktop/InsertionToText/") +
                                          (target == Target::qt ? "QtLineEdit" : "GtkEntry") + "/PreparedAtRelease")
                                             .c_str(),
                                         [target](benchmark::State &s) {
                                             latency(s, target, false, 120,
                                                     Way{.preparedAtRelease = true, .insertAfterMs = 300});
                                         })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("X11Desktop/ReleaseToText/GtkEntryImageOnClipboard",
                                     [](benchmark::State &s) { latency(s, Target::gtk, true, 50, Way{}); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("X11Desktop/InsertionStall/StoppedApplication", stoppedApplicationStall)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("X11Desktop/InsertionStall/SilentKeyring", silentKeyringStall)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        const std::pair<const char *, QStringList> owners[] = {
            {"Normal", {u"normal"_s}},
            {"NeverAnswers", {u"silent"_s}},
            {"SlowTargets600ms", {u"slow-targets"_s, u"600"_s}},
            {"TargetsNoData5", {u"no-data"_s, u"5"_s}},
            {"TargetsNoData12", {u"no-data"_s, u"12"_s}},
            {"DiesAtFirstData", {u"dies"_s}},
            {"Incr200MB", {u"huge"_s, u"200000000"_s}},
        };
        for (const auto &[name, arguments] : owners)
            benchmark::RegisterBenchmark((std::string("X11Desktop/InsertWithHostileOwner/") + name).c_str(),
                                         [arguments = arguments](benchmark::State &s) { hostileOwner(s, arguments); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        for (const auto &[name, arguments] : owners)
            benchmark::RegisterBenchmark(
                (std::string("X11Desktop/SnapshotWithHostileOwner/") + name).c_str(),
                [arguments = arguments](benchmark::State &s) { hostileOwnerSnapshot(s, arguments); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("X11Desktop/ScreenIsLockedLogindSilent", screenLockBound)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("X11Desktop/Idle10s", idle)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    g_session = nullptr;
    session.stop();
    return 0;
}
