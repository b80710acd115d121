#include "Tavlo/System/Log.h"

#include "Base/PrivateFolders.h"

#include "Base/Clock.h"
#include "Base/Diagnostics.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Created on first use and never destroyed, so a thread still logging while the process exits
// finds them intact.
struct State {
    std::mutex lock;
    bool opened = false; // an attempt was made; a failure is not retried during the run
    int fd = -1;
};

State &state() {
    static State *s = new State;
    return *s;
}

std::atomic<const Clock *> testClock{nullptr};

int openLog() {
    makePrivateFolders(Log::folderPath());
    // O_APPEND puts every line at the current end, also when another process appends too.
    return ::open(QFile::encodeName(Log::filePath()).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void writeAll(int fd, const QByteArray &bytes) {
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        left -= n;
    }
}

} // namespace

QString Log::folderPath() {
    // XDG: a relative or empty XDG_STATE_HOME is to be ignored
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/Tavlo"));
}

QString Log::filePath() { return folderPath() + QStringLiteral("/tavlo.log"); }

namespace {

// Names, texts and errors from outside reach the log inside messages: a control character in one
// (a NUL, a line break that forges a line, an escape sequence for the terminal that shows the
// log) is written as an escape, so each event stays one readable line.
QString escapedControls(const QString &message) {
    QString out;
    out.reserve(message.size());
    for (const QChar c : message) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

void Log::write(const QString &message) {
    const Clock *clock = testClock.load();
    const QDateTime now = clock ? clock->wallNow().toUTC() : QDateTime::currentDateTimeUtc();
    const QByteArray line =
        now.time().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8() + ' ' + escapedControls(message).toUtf8() + '\n';

    State &s = state();
    std::lock_guard guard(s.lock);
    if (!s.opened) {
        s.opened = true;
        s.fd = openLog();
    }
    if (s.fd >= 0)
        writeAll(s.fd, line);
}

void Log::installDiagnosticsSink() {
    Diagnostics::setSink([](const QString &line) { Log::write(line); });
}

void Log::resetForTesting(const Clock *clock) {
    State &s = state();
    std::lock_guard guard(s.lock);
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.opened = false;
    testClock.store(clock);
}
