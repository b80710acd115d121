#include "Testing/ManualClock.h"

ManualClock::ManualClock(QDateTime wallOrigin) : m_wallOrigin(std::move(wallOrigin)) {}

QDateTime ManualClock::wallNow() const {
    return m_wallOrigin.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(m_now).count());
}

Clock::TimerId ManualClock::schedule(Duration delay, std::function<void()> action) {
    const TimerId id = ++m_lastId;
    m_timers.emplace(std::make_pair(m_now + std::max(delay, Duration::zero()), id), std::move(action));
    return id;
}

void ManualClock::cancel(TimerId id) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first.second == id) {
            m_timers.erase(it);
            return;
        }
    }
}

void ManualClock::advance(Duration step) {
    const Duration target = m_now + step;
    while (!m_timers.empty() && m_timers.begin()->first.first <= target) {
        auto node = m_timers.extract(m_timers.begin());
        m_now = node.key().first;
        node.mapped()();
    }
    m_now = target;
}
