#pragma once

#include "Base/Lifetime.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The one source of time for the whole system: "now", one-shot timers and an awaitable sleep.
// Logic takes a Clock& so tests can drive it with a manual clock in virtual time; nothing in
// the logic reads the wall clock or starts a QTimer of its own.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    // Monotonic time since an arbitrary origin.
    virtual Duration now() const = 0;
    // Wall-clock time, UTC.
    virtual QDateTime wallNow() const = 0;

    // Runs `action` once on the main thread after `delay`. Returns an id for cancel(); ids are never 0.
    virtual TimerId schedule(Duration delay, std::function<void()> action) = 0;
    // Drops a pending timer; unknown or already fired ids are ignored.
    virtual void cancel(TimerId id) = 0;
    // Gone once the clock is: a wait that may end after its clock (an answer from another program
    // coming in after a test's clock went) must not cancel its timer then.
    Lifetime::Watch watch() const { return m_lifetime.watch(); }

    // Resumes the awaiting coroutine after `delay` (at once for a non-positive delay).
    auto sleep(Duration delay) {
        struct Awaiter {
            Clock &clock;
            Duration delay;
            bool await_ready() const noexcept { return delay <= Duration::zero(); }
            void await_suspend(std::coroutine_handle<> handle) {
                clock.schedule(delay, [handle] { handle.resume(); });
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this, delay};
    }

    // Seconds as a duration, rounded to the nearest nanosecond: a decimal delay such as 0.15 s
    // has no exact double, and truncating would make it a nanosecond short, so a timer set to it
    // would fire before a check at exactly that time.
    static constexpr Duration seconds(double s) {
        return Duration(static_cast<std::int64_t>(s * 1e9 + (s >= 0 ? 0.5 : -0.5)));
    }
    static constexpr Duration milliseconds(std::int64_t ms) { return std::chrono::milliseconds(ms); }
    static double toSeconds(Duration d) { return std::chrono::duration<double>(d).count(); }
    // Whole milliseconds (truncated), for the Qt and D-Bus calls that take their time-outs so.
    static constexpr int toMilliseconds(Duration d) {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    }

    // The process's real clock (QTimer and the steady clock). Main thread only.
    static Clock &system();

private:
    Lifetime m_lifetime;
};

// RAII handle for a scheduled timer: cancels it when destroyed or reassigned.
class ScheduledTimer {
public:
    ScheduledTimer() = default;
    ~ScheduledTimer() { cancel(); }
    ScheduledTimer(const ScheduledTimer &) = delete;
    ScheduledTimer &operator=(const ScheduledTimer &) = delete;

    void start(Clock &clock, Clock::Duration delay, std::function<void()> action);
    void cancel();
    bool isActive() const { return m_clock != nullptr; }

private:
    Clock *m_clock = nullptr;
    Clock::TimerId m_id = 0;
};

// Waits that an object holds (sleeps on its clock, calls to other programs): each resumes its
// coroutine when it ends by itself, or early when the holder ends them, at the latest when it is
// destroyed, so no coroutine frame is left suspended on a timer or an answer meant for an object
// that has gone (at the process's exit such a frame would never be freed). A coroutine resumed
// early must test its Lifetime::Watch (or ended()) and end; once ended, every later wait on the
// holder ends at once. A holder destroyed with its object ends its Lifetime before its members go.
// Main thread only.
class HeldWaits {
public:
    using Id = std::uint64_t;

    explicit HeldWaits(Clock &clock) : m_clock(clock) {}
    ~HeldWaits() { end(); }
    HeldWaits(const HeldWaits &) = delete;
    HeldWaits &operator=(const HeldWaits &) = delete;

    Clock &clock() const { return m_clock; }
    // Resumes every wait still out, as ended early; each later one ends at once.
    void end();
    bool ended() const { return m_ended; }
    // Gone once the holder is: for a wait's own callbacks that may run after it.
    Lifetime::Watch watch() const { return m_lifetime.watch(); }

    // Resumes after `delay`, or early when the holder ends its waits.
    auto sleep(Clock::Duration delay) {
        struct Awaiter {
            HeldWaits &waits;
            Clock::Duration delay;
            bool await_ready() const noexcept { return delay <= Clock::Duration::zero() || waits.ended(); }
            void await_suspend(std::coroutine_handle<> handle) { waits.addSleep(delay, handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this, delay};
    }

    // For a wait of another kind, from its await_suspend (never once ended()): holds `handle`
    // until release(). `drop` lets go of what the wait holds (its timer, notifier or call) when
    // the holder ends it; the handle is resumed right after.
    Id hold(std::coroutine_handle<> handle, std::function<void()> drop);
    // The wait ended by itself: resuming its coroutine is now the caller's. False when it isn't
    // held (any more): the holder ended it.
    bool release(Id id);

private:
    struct Held {
        Id id;
        std::coroutine_handle<> handle;
        std::function<void()> drop;
    };
    void addSleep(Clock::Duration delay, std::coroutine_handle<> handle);

    Clock &m_clock;
    Id m_lastId = 0;
    bool m_ended = false;
    std::vector<Held> m_held;
    Lifetime m_lifetime;
};

// A timer that fires every `period` until cancelled: first at start + period, then at each
// further period counted from the due times, so a late fire doesn't push the later ones back.
// A fire so late that the next due time has passed too skips to the first one still ahead
// (no burst of catching up). Cancels when destroyed or restarted; the action may cancel or
// restart its own timer, or destroy it. A non-positive period starts nothing.
class RepeatingTimer {
public:
    RepeatingTimer() = default;
    ~RepeatingTimer() { cancel(); }
    RepeatingTimer(const RepeatingTimer &) = delete;
    RepeatingTimer &operator=(const RepeatingTimer &) = delete;

    void start(Clock &clock, Clock::Duration period, std::function<void()> action);
    void cancel();
    bool isActive() const { return m_clock != nullptr; }

private:
    void arm();
    void fire();

    Clock *m_clock = nullptr;
    Clock::TimerId m_id = 0;
    Clock::Duration m_period{0};
    Clock::Duration m_due{0};
    // shared, so an action that restarts its timer with a new action isn't destroyed while it runs
    std::shared_ptr<const std::function<void()>> m_action;
};
