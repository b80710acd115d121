#pragma once

#include <QString>
#include <QStringList>

namespace Testing {

// One list of lines that several fakes append to, so a test can check the order of calls across
// them ("indicator.show listening", "sounds.play start", ...).
class CallTrace {
public:
    void add(const QString &line) { m_lines.append(line); }
    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

// Appends to a trace when there is one.
inline void traceTo(CallTrace *trace, const QString &line) {
    if (trace)
        trace->add(line);
}

// A call record of a fake (a struct with a `name`) with only its name set.
template <typename Call> Call named(const QString &name) {
    Call call;
    call.name = name;
    return call;
}

} // namespace Testing
