#pragma once

// Everything the tavlo program meets on a user's desktop, started by the caller and stopped by
// pid: a tray (trayer), the accessibility bus switched on, gnome-keyring on the desktop's session
// bus holding a signed-in session, a PulseAudio server whose microphone plays a 1 kHz tone, and
// local stand-ins for the backend and the live speech service in this process. Then the program
// itself, in a home of its own, and what can be seen of it: its log, its windows, its process.
//
// Header-only: the acceptance test and the run benchmark both build it.

#include "Platform/X11/X11Connection.h"
#include "Testing/Desktop/ChildProcess.h"
#include "Testing/Desktop/PrivateDesktop.h"
#include "Testing/Network/FakeBackend.h"
#include "Testing/Network/FakeLiveServer.h"
#include "Testing/PulseServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace Acceptance {

using namespace std::chrono_literals;

// Runs this process's event loop, sleeping between events, until `done` holds or `timeout`
// passes: the stand-ins here answer the program meanwhile. A 10 ms tick wakes it to look again.
inline bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs a program to its end (serving the event loop meanwhile); its standard output, or nothing
// when it did not start, did not end in `timeout` or exited with an error.
inline std::optional<QByteArray> runProgram(const QString &program, const QStringList &arguments,
                                            const QProcessEnvironment &environment,
                                            std::chrono::milliseconds timeout = 20s, const QByteArray &input = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    QByteArray out;
    const bool ended = waitFor(
        [&] {
            out += process.readAllStandardOutput();
            return process.state() == QProcess::NotRunning;
        },
        timeout);
    if (!ended) {
        process.kill();
        process.waitForFinished(3000);
        return std::nullopt;
    }
    out += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return out;
}

// gnome-keyring's secret service on a given session bus, its login keyring made and unlocked with
// a password fed on its standard input, as a desktop login does.
class SessionKeyring {
public:
    SessionKeyring() = default;
    SessionKeyring(const SessionKeyring &) = delete;
    SessionKeyring &operator=(const SessionKeyring &) = delete;
    ~SessionKeyring() { stop(); }

    std::optional<QString> start(const QProcessEnvironment &environment) {
        const std::optional<QString> program =
            Testing::findProgram(QStringLiteral("gnome-keyring-daemon"), environment);
        if (!program)
            return QStringLiteral("gnome-keyring-daemon is not installed");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(*program, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                   QStringLiteral("--components=secrets")});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("gnome-keyring-daemon did not start: ") + m_process.errorString();
        m_process.write("tavlo-acceptance-password"); // read to the end of input
        m_process.closeWriteChannel();

        m_busName = QStringLiteral("tavlo-acceptance-keyring-%1").arg(quintptr(this), 0, 16);
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), m_busName));
        if (!m_bus->isConnected())
            return QStringLiteral("cannot connect to the session bus");
        if (!waitFor([&] { return hasDefaultCollection() || m_process.state() == QProcess::NotRunning; }, 20s) ||
            m_process.state() == QProcess::NotRunning)
            return QStringLiteral("gnome-keyring did not make its login keyring: ") +
                   QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
        return std::nullopt;
    }

    void stop() {
        if (m_bus) {
            m_bus.reset();
            QDBusConnection::disconnectFromBus(m_busName);
        }
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

private:
    bool hasDefaultCollection() const {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        call << QStringLiteral("default");
        const QDBusMessage reply = m_bus->call(call, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        return qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path() != QStringLiteral("/");
    }

    QProcess m_process;
    QString m_busName;
    std::unique_ptr<QDBusConnection> m_bus;
};

// Switches the session's accessibility on, as the user's setting does: the IsEnabled property of
// org.a11y.Status on the bus launcher's object. Qt reads it once, when an application starts.
inline std::optional<QString> enableAccessibility(const QString &busAddress) {
    const QString name = QStringLiteral("tavlo-acceptance-a11y");
    std::optional<QString> failure;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress, name);
        QDBusMessage set =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage reply = bus.call(set, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            failure = QStringLiteral("cannot switch accessibility on: ") + reply.errorMessage();
    }
    QDBusConnection::disconnectFromBus(name);
    return failure;
}

// The session token the backend knows and the keyring holds: the program starts signed in.
inline const QString sessionToken = QStringLiteral("acceptance-session-token");
inline const QString sessionItem = QStringLiteral("app.tavlo.session");

struct Programs {
    QString tavlo;         // the program under test
    QString keychainProbe; // writes the session item from a process of its own
};

class AppStack {
public:
    AppStack(Testing::PrivateDesktop &desktop, Programs programs)
        : m_desktop(desktop), m_programs(std::move(programs)) {}
    AppStack(const AppStack &) = delete;
    AppStack &operator=(const AppStack &) = delete;
    ~AppStack() {
        stopApp();
        m_trayer.reset();
        m_keyring.stop();
    }

    // Everything but the program, or why not (a missing program is named).
    std::optional<QString> start() {
        const QProcessEnvironment env = m_desktop.environment();
        for (const char *program : {"trayer", "pulseaudio", "gnome-keyring-daemon", "xclip"}) {
            if (!Testing::findProgram(QString::fromLatin1(program), env))
                return QString::fromLatin1(program) + QStringLiteral(" is not installed");
        }
        QString error;
        m_x11 = X11Connection::open(m_desktop.display(), &error);
        if (!m_x11)
            return QStringLiteral("cannot connect to the desktop: ") + error;

        if (const std::optional<QString> failure = enableAccessibility(m_desktop.busAddress()))
            return failure;
        if (const std::optional<QString> failure = m_keyring.start(env))
            return failure;
        const std::optional<QByteArray> saved =
            runProgram(m_programs.keychainProbe, {QStringLiteral("save"), sessionItem, sessionToken}, env);
        if (!saved || saved->trimmed() != "true")
            return QStringLiteral("the session could not be written to the keyring");
        backend.addSession(sessionToken, {QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"),
                                          QStringLiteral("google")});

        if (const QString failure = pulse.start(); !failure.isEmpty())
            return failure;

        m_trayer = m_desktop.spawn(QStringLiteral("trayer"),
                                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                    QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                    QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--heighttype"),
                                    QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32"),
                                    QStringLiteral("--transparent"), QStringLiteral("false")});
        if (!m_trayer)
            return QStringLiteral("trayer did not start: ") + m_desktop.lastError();
        if (!waitFor([&] { return trayOwner() != 0; }, 20s))
            return QStringLiteral("trayer never took the tray");
        if (!QFile::exists(m_programs.tavlo))
            return QStringLiteral("the tavlo program is not built: ") + m_programs.tavlo;
        return std::nullopt;
    }

    // A fresh home for the program (its settings, history and log), under the desktop's folder:
    // never one an earlier stack on the same desktop used (its log would answer for the new one).
    QString makeHome() {
        static int homes = 0;
        const QString home = m_desktop.dataDir() + QStringLiteral("/app-home-%1").arg(++homes);
        for (const char *sub : {".config/Tavlo", ".local/share", ".local/state", ".cache"})
            QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
        // the user defaults: the backend to use, and a finished onboarding
        QSettings defaults(home + QStringLiteral("/.config/Tavlo/Tavlo.conf"), QSettings::IniFormat);
        defaults.setValue(QStringLiteral("apiURL"), backend.url().toString());
        defaults.setValue(QStringLiteral("onboarded"), true);
        defaults.sync();
        return home;
    }

    QProcessEnvironment appEnvironment(const QString &home) const {
        QProcessEnvironment env = m_desktop.environment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("PULSE_SERVER"), pulse.serverAddress());
        env.insert(QStringLiteral("TAVLO_LIVE_ORIGIN"), live.origin());
        env.remove(QStringLiteral("TAVLO_FN_KEY")); // the stand-in's default, Control_R

        return env;
    }

    // Starts the program in `home` (from makeHome()) with `arguments`, or answers why it could not.
    std::optional<QString> launch(const QString &home, const QStringList &arguments = {}) {
        stopApp();
        m_home = home;
        m_app = std::make_unique<Testing::ChildProcess>();
        return m_app->start(m_programs.tavlo, arguments, appEnvironment(home), Testing::ChildProcess::Io::none,
                            home + QStringLiteral("/tavlo.stderr"));
    }

    void stopApp() {
        if (m_app)
            m_app->stop(10s);
        m_app.reset();
    }

    pid_t appPid() const { return m_app ? m_app->pid() : -1; }
    bool appRunning() { return m_app && m_app->isRunning(); }
    pid_t trayerPid() const { return m_trayer ? m_trayer->pid() : -1; }

    QString logPath() const { return m_home + QStringLiteral("/.local/state/Tavlo/tavlo.log"); }
    QString log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The log's lines without their time of day.
    QStringList logMessages() const {
        QStringList out;
        for (const QString &line : log().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype blank = line.indexOf(QLatin1Char(' '));
            out << (blank < 0 ? line : line.mid(blank + 1));
        }
        return out;
    }
    // The last lines of the log and of the program's standard error, for failure messages.
    QString tail(int lines = 30) const {
        QStringList all = log().split(QLatin1Char('\n'));
        QString text =
            QStringLiteral("--- tavlo.log (last lines):\n") + all.mid(qMax(0, all.size() - lines)).join(u'\n');
        QFile err(m_home + QStringLiteral("/tavlo.stderr"));
        if (err.open(QIODevice::ReadOnly)) {
            const QStringList errs = QString::fromUtf8(err.readAll()).split(QLatin1Char('\n'));
            text += QStringLiteral("\n--- standard error (last lines):\n") +
                    errs.mid(qMax(0, errs.size() - 15)).join(u'\n');
        }
        return text;
    }

    X11Connection &x11() { return *m_x11; }

    xcb_window_t trayOwner() {
        const auto reply = m_x11->reply(xcb_get_selection_owner_reply,
                                        xcb_get_selection_owner(m_x11->xcb(), m_x11->atom("_NET_SYSTEM_TRAY_S0")));
        return reply ? reply->owner : 0;
    }

    std::optional<std::uint32_t> pidOf(xcb_window_t window) {
        const auto reply =
            m_x11->reply(xcb_get_property_reply,
                         xcb_get_property(m_x11->xcb(), 0, window, m_x11->atom(X11Connection::Atom::netWmPid),
                                          XCB_ATOM_CARDINAL, 0, 1));
        if (!reply || xcb_get_property_value_length(reply.get()) != 4)
            return std::nullopt;
        return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    }

    xcb_window_t parentOf(xcb_window_t window) {
        const auto tree = m_x11->reply(xcb_query_tree_reply, xcb_query_tree(m_x11->xcb(), window));
        return tree ? tree->parent : 0;
    }

    // Whether `window` sits inside one of trayer's windows.
    bool insideTray(xcb_window_t window) {
        for (xcb_window_t w = parentOf(window); w != 0 && w != m_x11->root(); w = parentOf(w)) {
            if (pidOf(w) == std::uint32_t(trayerPid()))
                return true;
        }
        return false;
    }

    // Every window of the program's process, mapped or not, in the whole tree.
    std::vector<xcb_window_t> appWindows() {
        std::vector<xcb_window_t> found;
        const std::uint32_t pid = std::uint32_t(appPid());
        std::vector<xcb_window_t> pending{m_x11->root()};
        while (!pending.empty()) {
            const xcb_window_t window = pending.back();
            pending.pop_back();
            const auto tree = m_x11->reply(xcb_query_tree_reply, xcb_query_tree(m_x11->xcb(), window));
            if (!tree)
                continue;
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                pending.push_back(children[i]);
                if (pidOf(children[i]) == pid)
                    found.push_back(children[i]);
            }
        }
        return found;
    }

    bool viewable(xcb_window_t window) {
        const auto attributes =
            m_x11->reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(m_x11->xcb(), window));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The program's icon sits in the tray.
    bool iconDocked() {
        for (const xcb_window_t window : appWindows()) {
            if (insideTray(window))
                return true;
        }
        return false;
    }

    // The program's windows that are on screen, the tray icon left out.
    std::vector<xcb_window_t> mappedWindowsOutsideTray() {
        std::vector<xcb_window_t> out;
        for (const xcb_window_t window : appWindows()) {
            if (viewable(window) && !insideTray(window))
                out.push_back(window);
        }
        return out;
    }

    Testing::FakeBackend backend;
    Testing::FakeLiveServer live;
    Testing::PulseServer pulse;

private:
    Testing::PrivateDesktop &m_desktop;
    Programs m_programs;
    std::unique_ptr<X11Connection> m_x11;
    SessionKeyring m_keyring;
    std::unique_ptr<Testing::DesktopClient> m_trayer;
    std::unique_ptr<Testing::ChildProcess> m_app;
    QString m_home;
};

} // namespace Acceptance
