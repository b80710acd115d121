#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace Testing {

// One program started by the test desktop: fork and exec without Qt's process machinery (the
// desktop starts before any QCoreApplication exists), stopped by its own pid only.
//
// With `io`, the child's standard input and output are one end of a socket pair, read and written
// line by line; without, it reads /dev/null and writes to the log. Its standard error always goes
// to the log file. A child also gets SIGTERM when the test process dies, so a crashed test leaves
// no X server behind.
class ChildProcess {
public:
    enum class Io { none, lines };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts `program` (an absolute path) or answers why it could not.
    std::optional<QString> start(const QString &program, const QStringList &arguments,
                                 const QProcessEnvironment &environment, Io io, const QString &logFile);

    pid_t pid() const { return m_pid; }
    bool isRunning();
    // The exit status once it has ended (as waitpid gives it), else nullopt.
    std::optional<int> waitStatus() const { return m_status; }

    // Writes one line (a newline is added). False when the child is gone.
    bool writeLine(const QByteArray &line);
    // The next line without its newline, or nullopt once `timeout` has passed or the child closed
    // its output. While waiting, the Qt event loop keeps running (when there is one), so a client
    // that asks this process something before it answers is not kept waiting.
    std::optional<QByteArray> readLine(std::chrono::milliseconds timeout);

    // SIGTERM, then SIGKILL when it has not ended after `grace`; waits for it. Idempotent.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
    // SIGKILL at once (a server dying under its clients).
    void kill();

private:
    bool reap(bool block);

    pid_t m_pid = -1;
    int m_io = -1;
    QByteArray m_buffer;
    // how much of m_buffer holds no newline
    qsizetype m_scanned = 0;
    bool m_eof = false;
    std::optional<int> m_status;
};

// Finds `program` in PATH (or takes it as given when it holds a slash and is executable).
std::optional<QString> findProgram(const QString &program, const QProcessEnvironment &environment);

// Stops a process that is not our child (one a started program started itself), by its pid, as
// long as it is still the process recorded (same start time): SIGTERM, SIGKILL after `grace`.
struct ForeignProcess {
    pid_t pid = -1;
    QByteArray startTime;

    static std::optional<ForeignProcess> of(pid_t pid);
    bool isAlive() const;
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(3)) const;
};

// The pids whose parent is `parent`, read from /proc.
QList<pid_t> childrenOf(pid_t parent);

// True while /proc/<pid> exists and the process is not a zombie.
bool processAlive(pid_t pid);

} // namespace Testing
