#include "Testing/PulseServer.h"

#include "Testing/TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace Testing {

QString PulseServer::start() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty())
        return QStringLiteral("pulseaudio is not installed");
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    const QString root = m_dir.path();
    QDir(root).mkpath(QStringLiteral("home"));
    QDir(root).mkpath(QStringLiteral("run"));
    m_socket = root + QStringLiteral("/native");

    QFile script(root + QStringLiteral("/test.pa"));
    if (!script.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the server script");
    // the socket last: once it exists, the server is set up
    script.write(QStringLiteral("load-module module-sine-source source_name=%2 rate=44100 frequency=1000\n"
                                "set-default-source %2\n"
                                "load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n")
                     .arg(m_socket, toneSource)
                     .toUtf8());
    script.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/run"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program,
                    {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                     QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), script.fileName()});
    if (!m_process.waitForStarted(5000))
        return QStringLiteral("pulseaudio did not start: ") + m_process.errorString();
    const bool up =
        Testing::waitUntil([&] { return QFileInfo(m_socket).exists() || m_process.state() == QProcess::NotRunning; },
                           std::chrono::seconds(10));
    if (!up || m_process.state() == QProcess::NotRunning)
        return QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(m_process.readAll()).trimmed();
    return {};
}

PulseServer::~PulseServer() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

} // namespace Testing
