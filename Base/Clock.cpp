#include "Base/Clock.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

class SystemClock final : public Clock {
public:
    Duration now() const override {
        return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
    }

    QDateTime wallNow() const override { return QDateTime::currentDateTimeUtc(); }

    TimerId schedule(Duration delay, std::function<void()> action) override {
        const TimerId id = ++m_lastId;
        // Timers still waiting when the event loop ends go with the application, not leak.
        QCoreApplication *app = QCoreApplication::instance();
        auto *timer = new QTimer(app && app->thread() == QThread::currentThread() ? app : nullptr);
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
        return id;
    }

    void cancel(TimerId id) override {
        if (QTimer *timer = m_timers.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    TimerId m_lastId = 0;
    QHash<TimerId, QPointer<QTimer>> m_timers;
};

} // namespace

Clock &Clock::system() {
    static SystemClock clock;
    return clock;
}

void ScheduledTimer::start(Clock &clock, Clock::Duration delay, std::function<void()> action) {
    cancel();
    m_clock = &clock;
    m_id = clock.schedule(delay, [this, action = std::move(action)] {
        m_clock = nullptr;
        m_id = 0;
        action();
    });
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
