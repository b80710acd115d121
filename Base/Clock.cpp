#include "Base/Clock.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

class SystemClock final : public Clock {
public:
    Duration now() const override {
        return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
    }

    QDateTime wallNow() const override { return QDateTime::currentDateTimeUtc(); }

    TimerId schedule(Duration delay, std::function<void()> action) override {
        const TimerId id = ++m_lastId;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        m_timers.insert(id, timer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, action = std::move(action)] {
            m_timers.remove(id);
            timer->deleteLater();
            action();
        });
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
        timer->start(ms);
        // Timers still waiting when the application ends go with it instead of leaking.
        if (!m_cleanupRegistered && QCoreApplication::instance()) {
            m_cleanupRegistered = true;
            qAddPostRoutine(&SystemClock::deletePending);
        }
        return id;
    }

    void cancel(TimerId id) override {
        if (QTimer *timer = m_timers.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    static void deletePending();

    bool m_cleanupRegistered = false;
    TimerId m_lastId = 0;
    QHash<TimerId, QPointer<QTimer>> m_timers;
};

SystemClock &systemClock() {
    static SystemClock clock;
    return clock;
}

void SystemClock::deletePending() {
    SystemClock &clock = systemClock();
    clock.m_cleanupRegistered = false;
    for (QTimer *timer : std::exchange(clock.m_timers, {}))
        delete timer;
}

} // namespace

Clock &Clock::system() { return systemClock(); }

void ScheduledTimer::start(Clock &clock, Clock::Duration delay, std::function<void()> action) {
    cancel();
    m_clock = &clock;
    m_id = clock.schedule(delay, [this, action = std::move(action)] {
        m_clock = nullptr;
        m_id = 0;
        action();
    });
}

void HeldWaits::end() {
    m_ended = true;
    // a resumed coroutine may end others of ours: take them one at a time
    while (!m_held.empty()) {
        Held held = std::move(m_held.front());
        m_held.erase(m_held.begin());
        if (held.drop)
            held.drop();
        held.handle.resume();
    }
}

HeldWaits::Id HeldWaits::hold(std::coroutine_handle<> handle, std::function<void()> drop) {
    const Id id = ++m_lastId;
    m_held.push_back({id, handle, std::move(drop)});
    return id;
}

bool HeldWaits::release(Id id) {
    const auto it = std::find_if(m_held.begin(), m_held.end(), [id](const Held &h) { return h.id == id; });
    if (it == m_held.end())
        return false;
    m_held.erase(it);
    return true;
}

void HeldWaits::addSleep(Clock::Duration delay, std::coroutine_handle<> handle) {
    // the timer's id is known only once scheduled; a clock fires no timer within schedule()
    const Id id = hold(handle, {});
    const Clock::TimerId timer = m_clock.schedule(delay, [this, id, handle] {
        if (release(id))
            handle.resume();
    });
    m_held.back().drop = [this, timer, clockAlive = m_clock.watch()] {
        if (clockAlive)
            m_clock.cancel(timer);
    };
}

void ScheduledTimer::cancel() {
    if (m_clock) {
        m_clock->cancel(m_id);
        m_clock = nullptr;
        m_id = 0;
    }
}

void RepeatingTimer::start(Clock &clock, Clock::Duration period, std::function<void()> action) {
    cancel();
    if (period <= Clock::Duration::zero())
        return;
    m_clock = &clock;
    m_period = period;
    m_due = clock.now() + period;
    m_action = std::make_shared<const std::function<void()>>(std::move(action));
    arm();
}

void RepeatingTimer::cancel() {
    if (m_clock) {
        m_clock->cancel(m_id);
        m_clock = nullptr;
        m_id = 0;
        m_action.reset();
    }
}

void RepeatingTimer::arm() {
    m_id = m_clock->schedule(m_due - m_clock->now(), [this] { fire(); });
}

void RepeatingTimer::fire() {
    const Clock::Duration now = m_clock->now();
    do
        m_due += m_period;
    while (m_due <= now);
    // the next fire is set before the action runs: cancelling, restarting or destroying the timer
    // inside the action then simply drops it
    arm();
    const std::shared_ptr<const std::function<void()>> action = m_action;
    (*action)();
}
