#pragma once

#include "Base/Clock.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace Testing {

// Nanoseconds the calling thread has spent runnable but waiting for a CPU, from the kernel's
// schedstat (0 where it doesn't tell). On a loaded machine that is the part of a main-loop gap
// that no code of ours caused; a thread waiting on another program sleeps instead, which counts.
inline std::int64_t runQueueWaitNs() {
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readLine().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}

// The longest gap between the fires of a timer due every `period`, less the time the main thread
// waited for a CPU meanwhile: a loaded machine's share of a gap is no stall of ours.
class StallWatch {
public:
    StallWatch(Clock::Duration period, Clock &clock)
        : m_clock(clock), m_last(clock.now()), m_lastWait(runQueueWaitNs()) {
        m_ticker.start(m_clock, period, [this] { note(); });
    }
    // The gap still open counts too.
    Clock::Duration longest() {
        note();
        return m_longest;
    }

private:
    void note() {
        const Clock::Duration now = m_clock.now();
        const std::int64_t waited = runQueueWaitNs();
        m_longest = std::max(m_longest, now - m_last - std::chrono::nanoseconds(waited - m_lastWait));
        m_last = now;
        m_lastWait = waited;
    }

    Clock &m_clock;
    RepeatingTimer m_ticker;
    Clock::Duration m_last;
    std::int64_t m_lastWait;
    Clock::Duration m_longest{0};
};

} // namespace Testing
