#include "Testing/Desktop/PrivateDesktop.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <xcb/xcb.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifndef TAVLO_DESKTOP_HELPERS
#error "TAVLO_DESKTOP_HELPERS must name Testing/helpers"
#endif
#ifndef TAVLO_HOSTILE_OWNER
#error "TAVLO_HOSTILE_OWNER must name the HostileOwner program"
#endif
#ifndef TAVLO_QTFIELDS
#error "TAVLO_QTFIELDS must name the QtFields program"
#endif

namespace Testing {

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

QString helper(const char *name) { return QStringLiteral(TAVLO_DESKTOP_HELPERS "/") + QLatin1String(name); }

// Polls `ready` every few milliseconds until it holds, `alive` fails, or `timeout` passes.
bool waitUntil(const std::function<bool()> &ready, const std::function<bool()> &alive,
               std::chrono::milliseconds timeout) {
    const auto deadline = Steady::now() + timeout;
    for (;;) {
        if (ready())
            return true;
        if (!alive() || Steady::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

// A short-lived connection for the readiness checks.
class XProbe {
public:
    explicit XProbe(const QString &display) {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), &m_screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < m_screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            m_root = it.data->root;
    }
    ~XProbe() { xcb_disconnect(m_connection); }
    XProbe(const XProbe &) = delete;
    XProbe &operator=(const XProbe &) = delete;

    bool ok() const { return m_root != 0; }

    xcb_atom_t atom(const char *name) {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    // The window named by a WINDOW property of the root, or 0.
    xcb_window_t rootWindowProperty(const char *name) {
        const xcb_atom_t property = atom(name);
        auto *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t window = 0;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            window = *static_cast<xcb_window_t *>(xcb_get_property_value(reply));
        free(reply);
        return window;
    }

    xcb_window_t selectionOwner(const char *name) {
        auto *reply =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, atom(name)), nullptr);
        const xcb_window_t owner = reply ? reply->owner : 0;
        free(reply);
        return owner;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    int m_screenNumber = 0;
    xcb_window_t m_root = 0;
};

// Runs dbus-send and answers its printed reply's value ("string \"...\"", "boolean true").
std::optional<QString> dbusCall(const QProcessEnvironment &environment, const QString &log,
                                const QStringList &arguments) {
    const std::optional<QString> program = findProgram(QStringLiteral("dbus-send"), environment);
    if (!program)
        return std::nullopt;
    ChildProcess process;
    if (process.start(*program,
                      QStringList{QStringLiteral("--print-reply"), QStringLiteral("--reply-timeout=2000")} + arguments,
                      environment, ChildProcess::Io::lines, log))
        return std::nullopt;
    QString value;
    while (const std::optional<QByteArray> line = process.readLine(3s)) {
        const QString text = QString::fromUtf8(*line).trimmed();
        if (text.startsWith(QLatin1String("string \"")) && text.endsWith(QLatin1Char('"')))
            value = text.mid(8, text.size() - 9);
        else if (text.startsWith(QLatin1String("boolean ")))
            value = text.mid(8);
    }
    process.stop();
    const std::optional<int> status = process.waitStatus();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 || value.isEmpty())
        return std::nullopt;
    return value;
}

const char *const busConfig = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

} // namespace

// ---- clients

std::optional<QString> DesktopClient::readLine(std::chrono::milliseconds timeout) {
    const std::optional<QByteArray> line = m_process->readLine(timeout);
    if (!line)
        return std::nullopt;
    return QString::fromUtf8(*line);
}

std::optional<QString> DesktopClient::request(const QString &line, std::chrono::milliseconds timeout) {
    if (!writeLine(line))
        return std::nullopt;
    return readLine(timeout);
}

bool FieldsClient::command(const QString &line) { return request(line) == QStringLiteral("ok"); }

bool FieldsClient::focus(const QString &field) { return command(QStringLiteral("focus ") + field); }

bool FieldsClient::set(const QString &field, const QString &text) {
    return command(QStringLiteral("set %1 %2").arg(field, text));
}

bool FieldsClient::select(const QString &field, int start, int end) {
    return command(QStringLiteral("select %1 %2 %3").arg(field).arg(start).arg(end));
}

std::optional<QJsonObject> FieldsClient::dump() {
    const std::optional<QString> line = request(QStringLiteral("dump"));
    if (!line)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> FieldsClient::waitForValue(const QString &field, const QString &expected,
                                                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::optional<QJsonObject> fields = dump();
        if (!fields)
            return std::nullopt;
        const QString value = fields->value(field).toObject().value(QStringLiteral("value")).toString();
        if (value == expected || std::chrono::steady_clock::now() >= deadline)
            return value;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool FieldsClient::copy(const QList<std::pair<QString, QByteArray>> &items) {
    QString line = QStringLiteral("copy");
    for (const auto &[type, data] : items)
        line += QLatin1Char(' ') + type + QLatin1Char('=') + QString::fromLatin1(data.toPercentEncoding());
    return command(line);
}

bool FieldsClient::copyPrimary(const QList<std::pair<QString, QByteArray>> &items) {
    QString line = QStringLiteral("copy-primary");
    for (const auto &[type, data] : items)
        line += QLatin1Char(' ') + type + QLatin1Char('=') + QString::fromLatin1(data.toPercentEncoding());
    return command(line);
}

bool FieldsClient::grab() { return command(QStringLiteral("grab")); }
bool FieldsClient::ungrab() { return command(QStringLiteral("ungrab")); }
bool FieldsClient::freeze(double seconds) { return command(QStringLiteral("freeze %1").arg(seconds)); }
std::optional<double> FieldsClient::changedAt(const QString &field) {
    const std::optional<QString> line = request(QStringLiteral("changed ") + field);
    bool ok = false;
    const double seconds = line ? line->toDouble(&ok) : 0;
    return ok ? std::optional(seconds) : std::nullopt;
}
bool FieldsClient::stallNextKey(double seconds) { return command(QStringLiteral("stall %1").arg(seconds)); }

QByteArray XtermClient::received() const {
    QFile file(m_file);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray XtermClient::waitForBytes(qsizetype size, std::chrono::milliseconds timeout) const {
    const auto deadline = Steady::now() + timeout;
    QByteArray data = received();
    while (data.size() < size && Steady::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        data = received();
    }
    return data;
}

// ---- the desktop

PrivateDesktop::PrivateDesktop() : m_dir(QDir::tempPath() + QStringLiteral("/tavlo-desktop-XXXXXX")) {}

PrivateDesktop::~PrivateDesktop() { stop(); }

QString PrivateDesktop::logFile() const { return m_dir.filePath(QStringLiteral("desktop.log")); }

QStringList PrivateDesktop::requiredPrograms(Options options) {
    QStringList programs{QStringLiteral("Xvfb")};
    if (options.windowManager)
        programs << QStringLiteral("openbox");
    if (options.sessionBus || options.accessibility)
        programs << QStringLiteral("dbus-daemon");
    if (options.accessibility)
        programs << QStringLiteral("/usr/libexec/at-spi-bus-launcher")
                 << QStringLiteral("/usr/libexec/at-spi2-registryd") << QStringLiteral("dbus-send");
    return programs;
}

QString PrivateDesktop::failure(const QString &what) const {
    QFile log(logFile());
    QString tail;
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray all = log.readAll();
        tail = QString::fromUtf8(all.right(600)).trimmed();
    }
    return tail.isEmpty() ? what : what + QStringLiteral(" (log: ") + tail + QLatin1Char(')');
}

QProcessEnvironment PrivateDesktop::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "XAUTHORITY", "SESSION_MANAGER", "DISPLAY",
                             "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QLatin1String(name));
    if (!m_display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), m_display);
    if (!m_busAddress.isEmpty())
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    return env;
}

void PrivateDesktop::exportEnvironment() const {
    const QProcessEnvironment env = environment();
    for (const char *name : {"WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "XAUTHORITY", "SESSION_MANAGER"})
        qunsetenv(name);
    for (const QString &key : env.keys())
        qputenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit());
}

std::shared_ptr<ChildProcess> PrivateDesktop::launch(const QString &name, const QString &program,
                                                     const QStringList &arguments, ChildProcess::Io io, QString *error,
                                                     const QProcessEnvironment *environment) {
    const QProcessEnvironment env = environment ? *environment : this->environment();
    const std::optional<QString> path = findProgram(program, env);
    if (!path) {
        *error = program + QStringLiteral(" is not installed (not found in PATH)");
        return nullptr;
    }
    auto process = std::make_shared<ChildProcess>();
    if (const std::optional<QString> failed = process->start(*path, arguments, env, io, logFile())) {
        *error = program + QStringLiteral(": ") + *failed;
        return nullptr;
    }
    m_started.push_back(Started{name, process, {}});
    m_allPids.append(process->pid());
    return process;
}

std::optional<QString> PrivateDesktop::start(Options options) {
    stop();
    m_options = options;
    if (!m_dir.isValid())
        return QStringLiteral("cannot create a temporary folder: ") + m_dir.errorString();
    m_home = m_dir.filePath(QStringLiteral("home"));
    for (const char *sub : {".config", ".local/share", ".local/state", ".cache"})
        QDir().mkpath(m_home + QLatin1Char('/') + QLatin1String(sub));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    ::chmod(runtime.toLocal8Bit().constData(), 0700);

    // Name every missing program before starting anything.
    const QProcessEnvironment env = environment();
    for (const QString &program : requiredPrograms(options)) {
        if (!findProgram(program, env))
            return program + QStringLiteral(" is not installed (not found in PATH)");
    }

    std::optional<QString> error = startServer();
    if (!error && options.windowManager)
        error = startWindowManager();
    if (!error && (options.sessionBus || options.accessibility))
        error = startSessionBus();
    if (!error && options.accessibility)
        error = startAccessibility();
    if (error) {
        const QString message = failure(*error);
        stop();
        return message;
    }
    return std::nullopt;
}

std::optional<QString> PrivateDesktop::startServer() {
    QString error;
    const QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                QStringLiteral("-nolisten"),  QStringLiteral("tcp"),
                                QStringLiteral("-noreset"),   QStringLiteral("-screen"),
                                QStringLiteral("0"),          QStringLiteral("1920x1080x24")};
    m_server = launch(QStringLiteral("Xvfb"), QStringLiteral("Xvfb"), arguments, ChildProcess::Io::lines, &error);
    if (!m_server)
        return error;
    // Xvfb prints the display it chose once it accepts connections.
    const std::optional<QByteArray> line = m_server->readLine(20s);
    bool ok = false;
    const int number = line ? line->trimmed().toInt(&ok) : -1;
    if (!ok || number < 0)
        return QStringLiteral("Xvfb did not report a display");
    m_display = QStringLiteral(":%1").arg(number);
    return std::nullopt;
}

std::optional<QString> PrivateDesktop::startWindowManager() {
    const QString config = m_dir.filePath(QStringLiteral("openbox-rc.xml"));
    QFile::remove(config);
    if (!QFile::copy(helper("openbox-rc.xml"), config))
        return QStringLiteral("cannot copy the openbox configuration");
    QString error;
    auto openbox = launch(QStringLiteral("openbox"), QStringLiteral("openbox"),
                          {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), config},
                          ChildProcess::Io::none, &error);
    if (!openbox)
        return error;
    XProbe probe(m_display);
    if (!probe.ok())
        return QStringLiteral("cannot connect to ") + m_display;
    if (!waitUntil([&] { return probe.rootWindowProperty("_NET_SUPPORTING_WM_CHECK") != 0; },
                   [&] { return openbox->isRunning(); }, 20s))
        return QStringLiteral("openbox did not come up");
    return std::nullopt;
}

std::optional<QString> PrivateDesktop::startCompositor() {
    if (!m_server)
        return QStringLiteral("the desktop is not running");
    const QString config = m_dir.filePath(QStringLiteral("picom.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write the picom configuration");
    file.close();
    QString error;
    auto picom = launch(QStringLiteral("picom"), QStringLiteral("picom"),
                        {QStringLiteral("--config"), config, QStringLiteral("--backend"), QStringLiteral("xrender")},
                        ChildProcess::Io::none, &error);
    if (!picom)
        return error;
    XProbe probe(m_display);
    if (!waitUntil([&] { return probe.ok() && probe.selectionOwner("_NET_WM_CM_S0") != 0; },
                   [&] { return picom->isRunning(); }, 20s))
        return failure(QStringLiteral("picom did not come up"));
    return std::nullopt;
}

std::optional<QString> PrivateDesktop::startSessionBus() {
    const QString socketDir = m_dir.filePath(QStringLiteral("bus"));
    QDir().mkpath(socketDir);
    const QString config = m_dir.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write the bus configuration");
    const QString text = QString::fromLatin1(busConfig).arg(socketDir.toHtmlEscaped());
    file.write(text.toUtf8());
    file.close();
    QString error;
    auto bus = launch(
        QStringLiteral("dbus-daemon"), QStringLiteral("dbus-daemon"),
        {QStringLiteral("--nofork"), QStringLiteral("--print-address"), QStringLiteral("--config-file=") + config},
        ChildProcess::Io::lines, &error);
    if (!bus)
        return error;
    const std::optional<QByteArray> address = bus->readLine(20s);
    if (!address || address->trimmed().isEmpty())
        return QStringLiteral("dbus-daemon did not report its address");
    m_busAddress = QString::fromUtf8(address->trimmed());
    return std::nullopt;
}

std::optional<QString> PrivateDesktop::startAccessibility(bool keepsSettings) {
    QString error;
    QProcessEnvironment launcherEnvironment = environment();
    if (!keepsSettings)
        launcherEnvironment.remove(QStringLiteral("GSETTINGS_BACKEND"));
    auto launcher =
        launch(QStringLiteral("accessibility"), QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
               {QStringLiteral("--launch-immediately")}, ChildProcess::Io::none, &error, &launcherEnvironment);
    if (!launcher)
        return error;
    const QProcessEnvironment env = environment();
    const QStringList getAddress{QStringLiteral("--session"), QStringLiteral("--dest=org.a11y.Bus"),
                                 QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")};
    std::optional<QString> address;
    if (!waitUntil([&] { return (address = dbusCall(env, logFile(), getAddress)).has_value(); },
                   [&] { return launcher->isRunning(); }, 20s))
        return QStringLiteral("at-spi-bus-launcher did not come up");
    m_a11yAddress = *address;
    // The bus daemon is the launcher's child, not ours: keep its pid to stop it ourselves.
    for (const pid_t child : childrenOf(launcher->pid())) {
        if (const std::optional<ForeignProcess> foreign = ForeignProcess::of(child)) {
            m_started.back().descendants.push_back(*foreign);
            m_allPids.append(child);
        }
    }

    // Started by us: left to activation, the registry would outlive everything here.
    auto registry = launch(QStringLiteral("accessibility"), QStringLiteral("/usr/libexec/at-spi2-registryd"), {},
                           ChildProcess::Io::none, &error);
    if (!registry)
        return error;
    const QStringList hasOwner{QStringLiteral("--bus=") + m_a11yAddress, QStringLiteral("--dest=org.freedesktop.DBus"),
                               QStringLiteral("/org/freedesktop/DBus"),
                               QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                               QStringLiteral("string:org.a11y.atspi.Registry")};
    if (!waitUntil([&] { return dbusCall(env, logFile(), hasOwner) == QStringLiteral("true"); },
                   [&] { return registry->isRunning(); }, 20s))
        return QStringLiteral("at-spi2-registryd did not come up");
    return std::nullopt;
}

void PrivateDesktop::stopNamed(const QString &name) {
    for (auto it = m_started.rbegin(); it != m_started.rend(); ++it) {
        if (it->name != name)
            continue;
        it->process->stop();
        for (const ForeignProcess &descendant : it->descendants)
            descendant.stop();
    }
    std::erase_if(m_started, [&](const Started &s) { return s.name == name; });
}

void PrivateDesktop::stopAccessibility() {
    stopNamed(QStringLiteral("accessibility"));
    m_a11yAddress.clear();
}

void PrivateDesktop::stopCompositor() { stopNamed(QStringLiteral("picom")); }

void PrivateDesktop::stopWindowManager() { stopNamed(QStringLiteral("openbox")); }

bool PrivateDesktop::pauseWindowManager(bool paused) {
    for (const Started &started : m_started)
        if (started.name == QLatin1String("openbox") && started.process->isRunning())
            return ::kill(started.process->pid(), paused ? SIGSTOP : SIGCONT) == 0;
    return false;
}

void PrivateDesktop::killServer() {
    if (m_server)
        m_server->kill();
}

void PrivateDesktop::stop() {
    while (!m_started.empty()) {
        Started last = std::move(m_started.back());
        m_started.pop_back();
        last.process->stop();
        for (const ForeignProcess &descendant : last.descendants)
            descendant.stop();
    }
    m_server.reset();
    m_display.clear();
    m_busAddress.clear();
    m_a11yAddress.clear();
}

QList<pid_t> PrivateDesktop::startedPids() const { return m_allPids; }

std::unique_ptr<DesktopClient> PrivateDesktop::spawn(const QString &program, const QStringList &arguments) {
    QString error;
    auto process = launch(QStringLiteral("client"), program, arguments, ChildProcess::Io::lines, &error);
    if (!process) {
        m_lastError = error;
        return nullptr;
    }
    return std::make_unique<DesktopClient>(process);
}

std::unique_ptr<FieldsClient> PrivateDesktop::startFields(const QString &program, const QStringList &arguments,
                                                          const QStringList &extraEnvironment) {
    QProcessEnvironment env = environment();
    for (const QString &assignment : extraEnvironment) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        if (eq > 0)
            env.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    QString error;
    auto process = launch(QStringLiteral("client"), program, arguments, ChildProcess::Io::lines, &error, &env);
    if (!process) {
        m_lastError = error;
        return nullptr;
    }
    auto client = std::make_unique<FieldsClient>(process);
    static const QRegularExpression readyLine(QStringLiteral("^ready (\\d+) (\\d+)$"));
    while (const std::optional<QString> line = client->readLine(20s)) {
        const QRegularExpressionMatch match = readyLine.match(*line);
        if (match.hasMatch()) {
            client->setWindow(match.captured(2).toUInt());
            return client;
        }
    }
    m_lastError = failure(program + QStringLiteral(" did not report ready"));
    return nullptr;
}

std::unique_ptr<FieldsClient> PrivateDesktop::startGtkFields(const QStringList &extraEnvironment,
                                                             const QStringList &arguments) {
    // The system interpreter: a pyenv python3 first in PATH has no gi.
    return startFields(QStringLiteral("/usr/bin/python3"), QStringList{helper("fields.py")} + arguments,
                       extraEnvironment);
}

std::unique_ptr<FieldsClient> PrivateDesktop::startQtFields(const QStringList &extraEnvironment) {
    return startFields(QStringLiteral(TAVLO_QTFIELDS), {}, extraEnvironment);
}

std::unique_ptr<DesktopClient> PrivateDesktop::startHostileOwner(const QStringList &arguments) {
    QString error;
    auto process = launch(QStringLiteral("client"), QStringLiteral(TAVLO_HOSTILE_OWNER), arguments,
                          ChildProcess::Io::lines, &error);
    if (!process) {
        m_lastError = error;
        return nullptr;
    }
    auto client = std::make_unique<DesktopClient>(process);
    if (const std::optional<QString> line = client->readLine(10s); line && line->startsWith(QStringLiteral("ready ")))
        return client;
    m_lastError = failure(QStringLiteral("HostileOwner did not report ready"));
    return nullptr;
}

std::unique_ptr<DesktopClient> PrivateDesktop::startClipboardManager() {
    QString error;
    auto process = launch(QStringLiteral("client"), QStringLiteral("/usr/bin/python3"), {helper("clipman.py")},
                          ChildProcess::Io::lines, &error);
    if (!process) {
        m_lastError = error;
        return nullptr;
    }
    auto client = std::make_unique<DesktopClient>(process);
    if (const std::optional<QString> line = client->readLine(20s); line && line->startsWith(QStringLiteral("ready ")))
        return client;
    m_lastError = failure(QStringLiteral("clipman.py did not report ready"));
    return nullptr;
}

std::unique_ptr<XtermClient> PrivateDesktop::startTerminal(Terminal terminal, const QString &shown) {
    static int count = 0;
    const QString name = terminal == Terminal::xterm ? QStringLiteral("xterm")
                         : terminal == Terminal::st  ? QStringLiteral("st")
                                                     : QStringLiteral("xfce4-terminal");
    const QString file = m_dir.filePath(QStringLiteral("%1-%2.bytes").arg(name).arg(++count));
    const QString readyFile = file + QStringLiteral(".ready");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QStringList arguments;
    if (terminal == Terminal::xterm)
        arguments << QStringLiteral("-u8");
    if (terminal == Terminal::xfce)
        arguments << QStringLiteral("--disable-server") << QStringLiteral("-x");
    else
        arguments << QStringLiteral("-e");
    arguments << QStringLiteral("/usr/bin/python3") << helper("ttyrecord.py") << file;
    if (!shown.isEmpty())
        arguments << shown;
    QString error;
    auto process = launch(QStringLiteral("client"), name, arguments, ChildProcess::Io::lines, &error, &env);
    if (!process) {
        m_lastError = error;
        return nullptr;
    }
    auto client = std::make_unique<XtermClient>(process, file);
    QByteArray ready;
    waitUntil(
        [&] {
            QFile f(readyFile);
            ready = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            return ready.endsWith('\n');
        },
        [&] { return process->isRunning(); }, 20s);
    const QList<QByteArray> parts = ready.trimmed().split(' ');
    if (parts.size() != 3 || parts[0] != "ready") {
        m_lastError = failure(name + QStringLiteral(" did not report ready"));
        return nullptr;
    }
    client->setWindow(parts[2].toUInt());
    return client;
}

} // namespace Testing
