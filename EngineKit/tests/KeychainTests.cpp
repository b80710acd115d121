// The session store on a real Secret Service: gnome-keyring in a private D-Bus session
// (dbus-run-session), unlocked with a password, in a temporary home. The keychain calls run in
// a probe process inside that session (Testing/helpers/KeychainProbe.cpp); the test checks what
// they answer and what the keyring then holds. Also: without a keyring nothing is stored anywhere.
#include "EngineKit/TavloService.h"
#include "Testing/Network/FakeBackend.h"
#include "Testing/TaskRunner.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

const QString sessionService = QStringLiteral("app.tavlo.session");
const QString secrets = QStringLiteral("org.freedesktop.secrets");

// A D-Bus session of our own, started with dbus-run-session: no service activation (so nothing
// but what we start can answer for the keyring), and optionally gnome-keyring in it, whose login
// keyring is created and unlocked with a password on its standard input.
class PrivateSession {
public:
    // silent: a keyring that takes the bus name and every call, and never answers.
    enum class Keyring { none, unlocked, silent };

    PrivateSession() = default;
    PrivateSession(const PrivateSession &) = delete;
    PrivateSession &operator=(const PrivateSession &) = delete;

    // Empty when the session is up; otherwise why not.
    QString start(Keyring keyring) {
        if (!m_root.isValid())
            return QStringLiteral("no temporary folder");
        for (const char *program : {"dbus-run-session", "dbus-daemon", "gnome-keyring-daemon"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
        }
        const QString root = m_root.path();
        for (const char *folder :
             {"home", "home/.local/share", "home/.local/state", "home/.config", "home/.cache", "run"})
            QDir(root).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QFile config(root + QStringLiteral("/session.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the bus configuration");
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(root + QStringLiteral("/run"))
                .toUtf8());
        config.close();

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/.local/share"));
        m_env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/home/.local/state"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/home/.cache"));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        // nothing of the caller's desktop: no display to prompt on, no other keyring or wallet
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "GNOME_KEYRING_CONTROL",
                                 "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"})
            m_env.remove(QString::fromLatin1(name));

        // The inner shell reports its pid and the bus address, then becomes the session's one
        // program; when that ends, dbus-run-session stops the bus and exits.
        const QString inner =
            keyring == Keyring::unlocked
                ? QStringLiteral("exec gnome-keyring-daemon --foreground --unlock --components=secrets")
            : keyring == Keyring::silent ? QStringLiteral("ASAN_OPTIONS=detect_leaks=0 exec '%1' silent-keyring")
                                               .arg(QStringLiteral(TAVLO_KEYCHAIN_PROBE))
                                         : QStringLiteral("exec sleep 600");
        m_process.setProcessEnvironment(m_env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--"),
                         QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("echo \"$$ $DBUS_SESSION_BUS_ADDRESS\"; ") + inner});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("dbus-run-session did not start: ") + m_process.errorString();
        if (keyring == Keyring::unlocked)
            m_process.write("tavlo-test-password"); // the login keyring's password, to end of input
        m_process.closeWriteChannel();

        QByteArray line;
        const bool reported = Testing::waitUntil(
            [&] {
                line += m_process.readAllStandardOutput();
                return line.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(10));
        const QList<QByteArray> fields = line.left(line.indexOf('\n')).split(' ');
        if (!reported || fields.size() != 2)
            return QStringLiteral("the session did not come up: ") +
                   QString::fromLocal8Bit(m_process.readAllStandardError());
        m_innerPid = fields[0].toLongLong();
        m_address = QString::fromUtf8(fields[1]);
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);

        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, busName()));
        if (!m_bus->isConnected())
            return QStringLiteral("cannot connect to the private bus: ") + m_bus->lastError().message();
        if (keyring == Keyring::silent) {
            const bool owned = Testing::waitUntil(
                [&] { return m_bus->interface()->isServiceRegistered(secrets).value(); }, std::chrono::seconds(10));
            if (!owned)
                return QStringLiteral("the silent keyring did not take its name");
        }
        if (keyring == Keyring::unlocked) {
            const bool ready =
                Testing::waitUntil([&] { return defaultCollection() != u"/"; }, std::chrono::seconds(15));
            if (!ready)
                return QStringLiteral("gnome-keyring did not make its login keyring: ") +
                       QString::fromLocal8Bit(m_process.readAllStandardError());
        }
        return {};
    }

    ~PrivateSession() {
        if (m_bus) {
            m_bus.reset();
            QDBusConnection::disconnectFromBus(busName());
        }
        if (m_innerPid > 0)
            ::kill(pid_t(m_innerPid), SIGTERM); // the session's program; the bus goes with it
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    QString home() const { return m_root.path() + QStringLiteral("/home"); }
    const QProcessEnvironment &environment() const { return m_env; }
    void setEnvironment(const QString &name, const QString &value) { m_env.insert(name, value); }

    // Runs a program inside the session until it ends (serving our own event loop meanwhile, so
    // a fake backend in this process answers it); its standard output without the final newline.
    QString run(const QString &program, const QStringList &args) const {
        QProcess process;
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(env);
        process.start(program, args);
        if (!process.waitForStarted(5000)) {
            ADD_FAILURE() << program.toStdString() << " did not start";
            return {};
        }
        process.closeWriteChannel();
        QByteArray out;
        const bool ended = Testing::waitUntil(
            [&] {
                out += process.readAllStandardOutput();
                return process.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(30));
        out += process.readAllStandardOutput();
        EXPECT_TRUE(ended) << program.toStdString() << " " << args.join(u' ').toStdString() << " did not end";
        if (!ended) {
            process.kill();
            process.waitForFinished(3000);
        }
        EXPECT_EQ(process.exitCode(), 0) << QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
        if (out.endsWith('\n'))
            out.chop(1);
        return QString::fromUtf8(out);
    }

    QString probe(const QStringList &args) const { return run(QStringLiteral(TAVLO_KEYCHAIN_PROBE), args); }

    // Items of QtKeychain's schema for a service, locked or not (found without unlocking).
    int itemCount(const QString &service) const {
        static const bool registered = [] {
            qDBusRegisterMetaType<QMap<QString, QString>>();
            return true;
        }();
        (void)registered;
        QDBusMessage call = QDBusMessage::createMethodCall(secrets, QStringLiteral("/org/freedesktop/secrets"),
                                                           QStringLiteral("org.freedesktop.Secret.Service"),
                                                           QStringLiteral("SearchItems"));
        call << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), service}});
        const QDBusMessage reply = m_bus->call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return -1;
        int count = 0;
        for (const QVariant &list : reply.arguments())
            count += int(qdbus_cast<QList<QDBusObjectPath>>(list).size());
        return count;
    }

    QString defaultCollection() const {
        QDBusMessage call = QDBusMessage::createMethodCall(secrets, QStringLiteral("/org/freedesktop/secrets"),
                                                           QStringLiteral("org.freedesktop.Secret.Service"),
                                                           QStringLiteral("ReadAlias"));
        call << QStringLiteral("default");
        const QDBusMessage reply = m_bus->call(call, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QStringLiteral("/");
        return qdbus_cast<QDBusObjectPath>(reply.arguments().first()).path();
    }

    bool lockDefaultCollection() const {
        QDBusMessage call =
            QDBusMessage::createMethodCall(secrets, QStringLiteral("/org/freedesktop/secrets"),
                                           QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(defaultCollection())});
        return m_bus->call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    }

private:
    QString busName() const { return QStringLiteral("tavlo-test-session-") + QString::number(quintptr(this)); }

    QTemporaryDir m_root;
    QProcess m_process;
    QProcessEnvironment m_env;
    qint64 m_innerPid = 0;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
};

// The text's bytes as another program sees them (libsecret's own tool).
QByteArray storedSecret(const PrivateSession &session, const QString &service) {
    return session.run(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), service})
        .toUtf8();
}

class RealKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString problem = session.start(PrivateSession::Keyring::unlocked);
        ASSERT_TRUE(problem.isEmpty()) << "no keyring for the test: " << problem.toStdString();
    }
    QString probe(const QStringList &args) { return session.probe(args); }

    PrivateSession session;
    const QString service = QStringLiteral("app.tavlo.test");
};

TEST_F(RealKeyringTest, SavesReplacesReadsAndDeletesOneItem) {
    EXPECT_EQ(probe({QStringLiteral("exists"), service}), QStringLiteral("false"));
    EXPECT_EQ(probe({QStringLiteral("read"), service}), QStringLiteral("none"));
    EXPECT_EQ(probe({QStringLiteral("delete"), service}), QStringLiteral("false")) << "nothing to delete";

    EXPECT_EQ(probe({QStringLiteral("save"), service, QStringLiteral("first")}), QStringLiteral("true"));
    EXPECT_EQ(probe({QStringLiteral("save"), service, QStringLiteral("sécond")}), QStringLiteral("true"));
    EXPECT_EQ(session.itemCount(service), 1) << "a save replaces the item";
    EXPECT_EQ(storedSecret(session, service), QStringLiteral("sécond").toUtf8())
        << "the text's UTF-8 bytes, nothing else";
    EXPECT_EQ(probe({QStringLiteral("exists"), service}), QStringLiteral("true"));
    EXPECT_EQ(probe({QStringLiteral("read"), service}), QStringLiteral("value:sécond"));

    EXPECT_EQ(probe({QStringLiteral("delete"), service}), QStringLiteral("true"));
    EXPECT_EQ(session.itemCount(service), 0);
    EXPECT_EQ(probe({QStringLiteral("exists"), service}), QStringLiteral("false"));
    EXPECT_EQ(probe({QStringLiteral("delete"), service}), QStringLiteral("false"));
}

TEST_F(RealKeyringTest, ReadsTrimTheTextAndABlankItemReadsAsNone) {
    EXPECT_EQ(probe({QStringLiteral("save"), service, QStringLiteral("token-1\n")}), QStringLiteral("true"));
    EXPECT_EQ(probe({QStringLiteral("read"), service}), QStringLiteral("value:token-1"));
    EXPECT_EQ(probe({QStringLiteral("save"), service, QStringLiteral(" \n\t ")}), QStringLiteral("true"));
    EXPECT_EQ(probe({QStringLiteral("read"), service}), QStringLiteral("none"));
    EXPECT_EQ(probe({QStringLiteral("exists"), service}), QStringLiteral("true"));
}

TEST_F(RealKeyringTest, ExistenceIsKnownWithoutUnlocking) {
    ASSERT_EQ(probe({QStringLiteral("save"), service, QStringLiteral("token-1")}), QStringLiteral("true"));
    ASSERT_TRUE(session.lockDefaultCollection());
    // reading would need the password (and there is no one to ask); the item search does not
    EXPECT_EQ(probe({QStringLiteral("exists"), service}), QStringLiteral("true"));
    EXPECT_EQ(probe({QStringLiteral("read"), service}), QStringLiteral("none"));
    EXPECT_EQ(probe({QStringLiteral("exists"), QStringLiteral("app.tavlo.other")}), QStringLiteral("false"));
}

TEST_F(RealKeyringTest, ABrowserSignInIsKeptForTheNextLaunchUntilSignOut) {
    Testing::FakeBackend backend;
    const QString base = backend.url().toString();
    EXPECT_EQ(probe({QStringLiteral("signin"), base}), QStringLiteral("account:google:ada@example.com"));
    ASSERT_EQ(backend.issuedSessions().size(), 1);
    EXPECT_EQ(storedSecret(session, sessionService), backend.issuedSessions().first().toUtf8());

    // a new process reads the session from the keyring
    EXPECT_EQ(probe({QStringLiteral("status"), base}), QStringLiteral("account:google:ada@example.com"));
    EXPECT_EQ(backend.requestsTo(QStringLiteral("v1/me")).last().header("Authorization"),
              "Bearer " + backend.issuedSessions().first().toUtf8());

    EXPECT_EQ(probe({QStringLiteral("signout"), base}), QStringLiteral("signed out"));
    EXPECT_EQ(session.itemCount(sessionService), 0);
    EXPECT_EQ(probe({QStringLiteral("status"), base}), QStringLiteral("error:sign in to Tavlo in Settings"));
}

// --- a keyring that never answers --------------------------------------------------------------

// The keyring takes the search and never answers: the check gives up at its deadline with nothing
// known, and the event loop ran all along (a 50 ms timer kept firing; a blocking call would have
// held it for the whole wait).
TEST(SilentKeyringTest, TheSessionCheckEndsAtItsDeadlineWithoutHoldingTheEventLoop) {
    PrivateSession session;
    const QString problem = session.start(PrivateSession::Keyring::silent);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QString outcome = session.probe({QStringLiteral("check"), QStringLiteral("http://127.0.0.1:9")});
    const QStringList fields = outcome.split(u' ');
    ASSERT_EQ(fields.size(), 3) << outcome.toStdString();
    EXPECT_EQ(fields[0], QStringLiteral("session=false"));
    EXPECT_EQ(fields[1], QStringLiteral("known=false"));
    const int ticks = fields[2].mid(6).toInt();
    const int wait = int(Clock::toSeconds(TavloService::keyringAnswerLimit) * 1000) / 50;
    EXPECT_GE(ticks, wait / 3) << outcome.toStdString() << ": the event loop was held";
}

// --- no keyring ------------------------------------------------------------------------------

enum class Missing { keyringDaemon, sessionBus };

class NoKeyringTest : public ::testing::TestWithParam<Missing> {};

TEST_P(NoKeyringTest, NothingIsStoredAndTheSignInFailsWithTheKeychainMessage) {
    PrivateSession session;
    const QString problem = session.start(PrivateSession::Keyring::none);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    if (GetParam() == Missing::sessionBus)
        session.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=/nonexistent/tavlo-bus"));

    const QString token = QStringLiteral("token-that-must-not-be-written");
    EXPECT_EQ(session.probe({QStringLiteral("save"), sessionService, token}), QStringLiteral("false"));
    EXPECT_EQ(session.probe({QStringLiteral("read"), sessionService}), QStringLiteral("none"));
    EXPECT_EQ(session.probe({QStringLiteral("exists"), sessionService}), QStringLiteral("false"));

    Testing::FakeBackend backend;
    EXPECT_EQ(session.probe({QStringLiteral("signin"), backend.url().toString()}),
              QStringLiteral("error:couldn't save the sign-in to the Keychain"));
    ASSERT_EQ(backend.issuedSessions().size(), 1);

    // no plain-text fallback anywhere in the home folder
    QDirIterator files(session.home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray content = file.readAll();
        EXPECT_FALSE(content.contains(token.toUtf8())) << file.fileName().toStdString();
        EXPECT_FALSE(content.contains(backend.issuedSessions().first().toUtf8())) << file.fileName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, NoKeyringTest, ::testing::Values(Missing::keyringDaemon, Missing::sessionBus),
                         [](const auto &row) {
                             return std::string(row.param == Missing::keyringDaemon ? "busWithoutKeyring" : "noBus");
                         });

} // namespace
