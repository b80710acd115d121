#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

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

} // namespace Testing
