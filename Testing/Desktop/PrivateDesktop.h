#pragma once

#include "Testing/Desktop/ChildProcess.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Testing {

// A program started inside the private desktop, with its standard input and output as lines.
class DesktopClient {
public:
    explicit DesktopClient(std::shared_ptr<ChildProcess> process) : m_process(std::move(process)) {}
    ~DesktopClient() { stop(); }
    DesktopClient(const DesktopClient &) = delete;
    DesktopClient &operator=(const DesktopClient &) = delete;

    pid_t pid() const { return m_process->pid(); }
    // The X window it announced (helpers), or 0.
    std::uint32_t window() const { return m_window; }
    void setWindow(std::uint32_t window) { m_window = window; }

    bool isRunning() { return m_process->isRunning(); }
    bool writeLine(const QString &line) { return m_process->writeLine(line.toUtf8()); }
    std::optional<QString> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Writes `line` and answers the next line it prints.
    std::optional<QString> request(const QString &line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void stop() { m_process->stop(); }
    void kill() { m_process->kill(); }

private:
    std::shared_ptr<ChildProcess> m_process;
    std::uint32_t m_window = 0;
};

// One of the field helpers (GTK 3 through python3-gi, or Qt Widgets). Both speak the same line
// protocol; every command answers one line ("ok", "error ...", or the dump's JSON).
class FieldsClient : public DesktopClient {
public:
    using DesktopClient::DesktopClient;

    bool focus(const QString &field);
    bool set(const QString &field, const QString &text);
    // Offsets in characters (code points).
    bool select(const QString &field, int start, int end);
    // {"entry": {"value", "start", "end"}, "password": ..., "text": ..., "focus": name or ""}
    std::optional<QJsonObject> dump();
    // Reads the field's value until it is `expected` or `timeout` passed; answers the last value
    // read, nothing when the helper stopped answering. The helper may read our request before the
    // last key events the server already has, so a dump right after typing can miss keys. Our own
    // event loop doesn't run meanwhile: not for values that need this process (a paste from us).
    std::optional<QString> waitForValue(const QString &field, const QString &expected,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Owns the clipboard with these types and bytes.
    bool copy(const QList<std::pair<QString, QByteArray>> &items);
    // Owns the primary selection with these (the GTK helper only).
    bool copyPrimary(const QList<std::pair<QString, QByteArray>> &items);
    bool grab();
    bool ungrab();
    // Blocks the helper's main loop for `seconds` (it answers "ok" first).
    bool freeze(double seconds);
    // When the field's text last changed, in CLOCK_MONOTONIC seconds (std::chrono::steady_clock's
    // time); nothing when it never did.
    std::optional<double> changedAt(const QString &field);
    // The Qt helper only: blocks its main loop for `seconds` when the next press of a key other
    // than a modifier arrives, before handling it.
    bool stallNextKey(double seconds);

private:
    bool command(const QString &line);
};

// A terminal as it comes (no resources, no bindings) whose shell is a recorder: the tty in raw
// mode, every byte it receives appended to a file.
class XtermClient : public DesktopClient {
public:
    XtermClient(std::shared_ptr<ChildProcess> process, QString file)
        : DesktopClient(std::move(process)), m_file(std::move(file)) {}
    QString file() const { return m_file; }
    QByteArray received() const;
    // Waits until the file holds at least `size` bytes (or `timeout` passed); answers what it holds.
    QByteArray waitForBytes(qsizetype size, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    QString m_file;
};

// A whole X session private to the test: Xvfb, openbox, a session bus, the accessibility bus with
// its registry, and picom on request. Every program is ours, started in order and stopped in
// reverse by its own pid; the caller's DISPLAY and buses are never used.
class PrivateDesktop {
public:
    struct Options {
        bool windowManager = true;
        bool sessionBus = true;
        bool accessibility = true; // needs the session bus
    };

    PrivateDesktop();
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop &) = delete;
    PrivateDesktop &operator=(const PrivateDesktop &) = delete;

    // Starts everything asked for, or answers why not (a missing program is named). On failure
    // whatever had started is stopped again.
    std::optional<QString> start(Options options);
    std::optional<QString> start() { return start(Options{}); }
    void stop();

    std::optional<QString> startCompositor();
    void stopCompositor();
    void stopAccessibility();
    // The accessibility bus and its registry (again, after stopAccessibility()); a new bus
    // address. Needs the session bus. Without `keepsSettings` the bus launcher has no settings
    // backend that keeps a value (GSETTINGS_BACKEND unset, and no dconf service on this bus): it
    // answers a switch of IsEnabled and falls back to off, as on a desktop without dconf.
    std::optional<QString> startAccessibility(bool keepsSettings = true);
    void stopWindowManager();
    // Stops the window manager's process where it is, or lets it go on: it then handles what
    // came meanwhile, in order, as a window manager lagging behind on a busy machine. False
    // when it is not running.
    bool pauseWindowManager(bool paused);
    // Kills the X server at once, leaving its clients to find out (the connection tests).
    void killServer();

    bool isRunning() const { return m_server != nullptr; }
    QString display() const { return m_display; }
    QString busAddress() const { return m_busAddress; }
    QString accessibilityBusAddress() const { return m_a11yAddress; }
    QString home() const { return m_home; }
    QString dataDir() const { return m_dir.path(); }
    QString logFile() const;

    // The variables children run with.
    QProcessEnvironment environment() const;
    // Puts the same variables into this process's environment.
    void exportEnvironment() const;

    // Every pid this desktop started itself and those its programs started for it (the
    // accessibility bus daemon), whether still running or not.
    QList<pid_t> startedPids() const;

    std::unique_ptr<DesktopClient> spawn(const QString &program, const QStringList &arguments);
    // The helpers wait for their "ready <pid> <window>" line; nullptr when they don't come up.
    // `arguments`: the GTK helper's (--popup: a window the window manager doesn't manage).
    std::unique_ptr<FieldsClient> startGtkFields(const QStringList &extraEnvironment = {},
                                                 const QStringList &arguments = {});
    std::unique_ptr<FieldsClient> startQtFields(const QStringList &extraEnvironment = {});
    // xterm, which pastes the primary selection; st, which pastes the clipboard with Ctrl+Shift+V;
    // Xfce Terminal, which does too and shows its screen on the accessibility bus.
    enum class Terminal { xterm, st, xfce };
    // `shown`: a line the recorder prints before it listens (something to highlight).
    std::unique_ptr<XtermClient> startTerminal(Terminal terminal, const QString &shown = {});
    std::unique_ptr<XtermClient> startXterm() { return startTerminal(Terminal::xterm); }
    // A clipboard owner that misbehaves as `arguments` say (helpers/HostileOwner.cpp), once it
    // owns the selection; nullptr when it doesn't come up.
    std::unique_ptr<DesktopClient> startHostileOwner(const QStringList &arguments);
    // A clipboard-history manager (helpers/clipman.py) that fetches every new clipboard owner's
    // text at once and prints "fetched <percent-encoded text>"; nullptr when it doesn't come up.
    std::unique_ptr<DesktopClient> startClipboardManager();
    // The last reason a start* call gave nullptr.
    QString lastError() const { return m_lastError; }

    // The X11 programs a desktop needs, in the order they are checked.
    static QStringList requiredPrograms(Options options);

private:
    struct Started {
        QString name;
        std::shared_ptr<ChildProcess> process;
        // What the program started itself and may leave behind (the accessibility bus daemon).
        std::vector<ForeignProcess> descendants;
    };

    std::shared_ptr<ChildProcess> launch(const QString &name, const QString &program, const QStringList &arguments,
                                         ChildProcess::Io io, QString *error,
                                         const QProcessEnvironment *environment = nullptr);
    std::optional<QString> startServer();
    std::optional<QString> startWindowManager();
    std::optional<QString> startSessionBus();
    std::unique_ptr<FieldsClient> startFields(const QString &program, const QStringList &arguments,
                                              const QStringList &extraEnvironment);
    void stopNamed(const QString &name);
    QString failure(const QString &what) const;

    Options m_options;
    QTemporaryDir m_dir;
    QString m_home;
    QString m_display;
    QString m_busAddress;
    QString m_a11yAddress;
    std::shared_ptr<ChildProcess> m_server;
    std::vector<Started> m_started;
    QList<pid_t> m_allPids;
    QString m_lastError;
};

} // namespace Testing
