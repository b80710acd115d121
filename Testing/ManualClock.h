#pragma once

#include "Base/Clock.h"

#include <map>
#include <utility>

// A clock that moves only when the test says so. Timers fire in due order (ties in the order
// they were scheduled) while advance() walks time forward, each with now() at its due time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime wallOrigin = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));

    Duration now() const override { return m_now; }
    QDateTime wallNow() const override;
    TimerId schedule(Duration delay, std::function<void()> action) override;
    void cancel(TimerId id) override;

    // Moves time forward by `step`, firing every timer that falls due on the way
    // (also those scheduled by timers fired during this call).
    void advance(Duration step);
    void advanceSeconds(double s) { advance(seconds(s)); }
    // Fires timers already due (a zero-delay schedule) without moving time.
    void runDue() { advance(Duration::zero()); }

    std::size_t pendingTimers() const { return m_timers.size(); }

private:
    Duration m_now{0};
    QDateTime m_wallOrigin;
    TimerId m_lastId = 0;
    // keyed by (due time, id): ids grow, so equal due times keep scheduling order
    std::map<std::pair<Duration, TimerId>, std::function<void()>> m_timers;
};
