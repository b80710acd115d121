#include "Testing/Desktop/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Testing {

namespace {

using Steady = std::chrono::steady_clock;

std::vector<QByteArray> toBytes(const QStringList &list) {
    std::vector<QByteArray> out;
    out.reserve(size_t(list.size()));
    for (const QString &s : list)
        out.push_back(s.toLocal8Bit());
    return out;
}

std::vector<char *> pointers(std::vector<QByteArray> &list) {
    std::vector<char *> out;
    for (QByteArray &b : list)
        out.push_back(b.data());
    out.push_back(nullptr);
    return out;
}

// Field 22 of /proc/<pid>/stat (after the parenthesised name, which may hold spaces).
QByteArray statField(pid_t pid, int field) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    // rest[0] is field 3 (state)
    const qsizetype index = field - 3;
    return index >= 0 && index < rest.size() ? rest[index] : QByteArray();
}

} // namespace

ChildProcess::~ChildProcess() { stop(); }

std::optional<QString> ChildProcess::start(const QString &program, const QStringList &arguments,
                                           const QProcessEnvironment &environment, Io io, const QString &logFile) {
    std::vector<QByteArray> argv = toBytes(QStringList{program} + arguments);
    std::vector<QByteArray> envp = toBytes(environment.toStringList());
    std::vector<char *> argvPointers = pointers(argv);
    std::vector<char *> envPointers = pointers(envp);
    const QByteArray path = program.toLocal8Bit();

    const int log = ::open(logFile.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0)
        return QStringLiteral("cannot open %1: %2").arg(logFile, QString::fromLocal8Bit(std::strerror(errno)));
    int pair[2] = {-1, -1};
    if (io == Io::lines && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ::close(log);
        return QStringLiteral("socketpair: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(log);
        if (io == Io::lines) {
            ::close(pair[0]);
            ::close(pair[1]);
        }
        return QStringLiteral("fork: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        if (io == Io::lines) {
            ::dup2(pair[1], 0);
            ::dup2(pair[1], 1);
        } else {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(log, 1);
        }
        ::dup2(log, 2);
        ::close_range(3, ~0U, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(path.constData(), argvPointers.data(), envPointers.data());
        ::_exit(127);
    }
    ::close(log);
    if (io == Io::lines) {
        ::close(pair[1]);
        m_io = pair[0];
        ::fcntl(m_io, F_SETFL, ::fcntl(m_io, F_GETFL) | O_NONBLOCK);
    }
    m_pid = pid;
    m_status.reset();
    m_eof = false;
    m_buffer.clear();
    m_scanned = 0;
    return std::nullopt;
}

bool ChildProcess::reap(bool block) {
    if (m_pid <= 0 || m_status)
        return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == m_pid || (r < 0 && errno == ECHILD)) {
        m_status = status;
        return true;
    }
    return false;
}

bool ChildProcess::isRunning() { return m_pid > 0 && !reap(false); }

bool ChildProcess::writeLine(const QByteArray &line) {
    if (m_io < 0)
        return false;
    QByteArray data = line + '\n';
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(m_io, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR))
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_io, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

std::optional<QByteArray> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = Steady::now() + timeout;
    for (;;) {
        // Only the bytes not looked at yet: a long line (a dump of a large document) comes in many
        // reads, and scanning it whole after each was quadratic.
        const qsizetype newline = m_buffer.indexOf('\n', m_scanned);
        if (newline >= 0) {
            QByteArray line = m_buffer.left(newline);
            m_buffer.remove(0, newline + 1);
            m_scanned = 0;
            return line;
        }
        m_scanned = m_buffer.size();
        if (m_io < 0 || m_eof || Steady::now() >= deadline)
            return std::nullopt;
        pollfd p{m_io, POLLIN, 0};
        // Short slices keep the event loop turning while we wait.
        const bool app = QCoreApplication::instance() != nullptr;
        const int r = ::poll(&p, 1, app ? 5 : 50);
        if (r > 0) {
            char chunk[65536];
            const ssize_t n = ::read(m_io, chunk, sizeof chunk);
            if (n > 0)
                m_buffer.append(chunk, n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                m_eof = true;
        }
        if (app)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (m_pid > 0 && !reap(false)) {
        ::kill(m_pid, SIGTERM);
        const auto deadline = Steady::now() + grace;
        while (!reap(false) && Steady::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!m_status) {
            ::kill(m_pid, SIGKILL);
            reap(true);
        }
    }
    if (m_io >= 0) {
        ::close(m_io);
        m_io = -1;
    }
}

void ChildProcess::kill() {
    if (m_pid > 0 && !reap(false)) {
        ::kill(m_pid, SIGKILL);
        reap(true);
    }
}

std::optional<QString> findProgram(const QString &program, const QProcessEnvironment &environment) {
    auto runnable = [](const QString &path) {
        const QFileInfo info(path);
        return info.isFile() && info.isExecutable();
    };
    if (program.contains(QLatin1Char('/')))
        return runnable(program) ? std::optional<QString>(program) : std::nullopt;
    const QStringList dirs = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &dir : dirs) {
        const QString candidate = QDir(dir).filePath(program);
        if (runnable(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<ForeignProcess> ForeignProcess::of(pid_t pid) {
    const QByteArray start = statField(pid, 22);
    if (start.isEmpty())
        return std::nullopt;
    return ForeignProcess{pid, start};
}

bool ForeignProcess::isAlive() const { return pid > 0 && processAlive(pid) && statField(pid, 22) == startTime; }

void ForeignProcess::stop(std::chrono::milliseconds grace) const {
    if (!isAlive())
        return;
    ::kill(pid, SIGTERM);
    const auto deadline = Steady::now() + grace;
    while (isAlive() && Steady::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (isAlive())
        ::kill(pid, SIGKILL);
    // Not our child: its parent (or init) reaps it. Wait until it has gone.
    const auto killed = Steady::now() + std::chrono::seconds(2);
    while (isAlive() && Steady::now() < killed)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

QList<pid_t> childrenOf(pid_t parent) {
    QList<pid_t> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        if (ok && statField(pid, 4).toInt() == parent)
            out.append(pid);
    }
    return out;
}

bool processAlive(pid_t pid) {
    const QByteArray state = statField(pid, 3);
    return !state.isEmpty() && state != "Z" && state != "X";
}

} // namespace Testing
