#include "Base/Diagnostics.h"

#include <mutex>

namespace {
std::mutex &sinkMutex() {
    static std::mutex m;
    return m;
}
Diagnostics::Sink &sink() {
    static Diagnostics::Sink s;
    return s;
}
} // namespace

void Diagnostics::setSink(Sink newSink) {
    std::lock_guard lock(sinkMutex());
    sink() = std::move(newSink);
}

void Diagnostics::write(const QString &line) {
    Sink current;
    {
        std::lock_guard lock(sinkMutex());
        current = sink();
    }
    if (current)
        current(line);
}
