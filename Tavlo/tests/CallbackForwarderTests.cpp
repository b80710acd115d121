#include "Tavlo/System/CallbackForwarder.h"

#include "Tavlo/System/Log.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"
#include "Testing/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>

namespace {

const QString signInCallback = QStringLiteral("tavlo://auth?state=abc_DEF-123&code=code-7");

class CallbackForwarderTest : public Testing::TempHomeTest {
protected:
    void SetUp() override { Log::resetForTesting(); }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Log::resetForTesting();
    }

    QString socketPath() const { return dir.filePath(QStringLiteral("tavlo.socket")); }

    // The running instance, recording what reaches it.
    std::unique_ptr<CallbackForwarder> running() {
        auto forwarder = std::make_unique<CallbackForwarder>(socketPath(), clock);
        EXPECT_EQ(forwarder->start({QStringLiteral("tavlo")}), CallbackForwarder::Start::listening);
        forwarder->onCallback = [this](const QUrl &url) { callbacks.append(url); };
        forwarder->onReopen = [this] { ++reopens; };
        return forwarder;
    }

    // Whether every connection the instance took has been dealt with.
    static bool idle(CallbackForwarder &forwarder) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return forwarder.findChildren<QLocalSocket *>().isEmpty();
    }

    // A peer that writes raw bytes and stays connected.
    std::unique_ptr<QLocalSocket> connectRaw(const QByteArray &bytes) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(socketPath());
        EXPECT_TRUE(socket->waitForConnected(2000));
        socket->write(bytes);
        socket->flush();
        return socket;
    }

    QTemporaryDir dir;
    ManualClock clock;
    QList<QUrl> callbacks;
    int reopens = 0;
};

TEST(CallbackURLTest, AcceptsOnlyBoundedWellFormedTavloLinks) {
    struct Case {
        const char *name;
        QString text;
        bool accepted;
    };
    const Case cases[] = {
        {"sign-in callback", signInCallback, true},
        {"upper-case scheme", QStringLiteral("TAVLO://auth?code=1"), true},
        {"scheme only with a path", QStringLiteral("tavlo:auth"), true},
        {"another scheme", QStringLiteral("https://tavlo.app/auth?code=1"), false},
        {"a file", QStringLiteral("file:///etc/passwd"), false},
        {"no scheme", QStringLiteral("auth?code=1"), false},
        {"empty", QString(), false},
        {"space", QStringLiteral("tavlo://auth?code=1 2"), false},
        {"line break", QStringLiteral("tavlo://auth?code=1\ntavlo://auth?code=2"), false},
        {"control character", QStringLiteral("tavlo://auth?code=1") + QChar(0x7f), false},
        {"malformed", QStringLiteral("tavlo://auth:notaport/"), false},
        {"longest", QStringLiteral("tavlo:") + QString(CallbackForwarder::maxURLLength - 6, u'a'), true},
        {"too long", QStringLiteral("tavlo:") + QString(CallbackForwarder::maxURLLength - 5, u'a'), false},
        // measured encoded, as the line is sent: each \u00E9 is six bytes there
        {"longest encoded", QStringLiteral("tavlo:") + QString(681, u'\u00E9') + QStringLiteral("aaaa"), true},
        {"too long encoded", QStringLiteral("tavlo:") + QString(681, u'\u00E9') + QStringLiteral("aaaaa"), false},
        {"short but long encoded", QStringLiteral("tavlo:") + QString(1000, u'\u00E9'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QUrl> url = CallbackForwarder::callbackURL(c.text);
        EXPECT_EQ(url.has_value(), c.accepted);
        if (url) {
            EXPECT_EQ(url->scheme(), QStringLiteral("tavlo"));
        }
    }
}

TEST(CallbackURLTest, TheURLAmongTheArgumentsIsTheFirstCallbackAfterTheProgramName) {
    EXPECT_EQ(CallbackForwarder::callbackIn({QStringLiteral("tavlo://self")}), std::nullopt);
    EXPECT_EQ(CallbackForwarder::callbackIn({QStringLiteral("tavlo"), QStringLiteral("--verbose"), signInCallback,
                                             QStringLiteral("tavlo://second")}),
              QUrl(signInCallback));
    EXPECT_EQ(CallbackForwarder::callbackIn({QStringLiteral("tavlo"), QStringLiteral("https://example.com")}),
              std::nullopt);
}

TEST_F(CallbackForwarderTest, ASecondInstanceHandsItsCallbackToTheRunningOneAndQuits) {
    const auto first = running();

    CallbackForwarder second(socketPath(), clock);
    EXPECT_EQ(second.start({QStringLiteral("tavlo"), signInCallback}), CallbackForwarder::Start::forwarded);
    EXPECT_FALSE(second.isListening());

    ASSERT_TRUE(Testing::waitUntil([&] { return !callbacks.isEmpty(); }));
    EXPECT_EQ(callbacks, QList<QUrl>{QUrl(signInCallback)});
    EXPECT_EQ(reopens, 0);
}

TEST_F(CallbackForwarderTest, WhatTheSenderAcceptsTheRunningOneTakes) {
    const auto first = running();
    // the longest link the sender takes, nearly all of it non-ASCII
    const QString link = QStringLiteral("tavlo:") + QString(681, u'\u00E9') + QStringLiteral("aaaa");
    ASSERT_TRUE(CallbackForwarder::callbackURL(link));
    CallbackForwarder second(socketPath(), clock);
    EXPECT_EQ(second.start({QStringLiteral("tavlo"), link}), CallbackForwarder::Start::forwarded);
    ASSERT_TRUE(Testing::waitUntil([&] { return !callbacks.isEmpty(); }));
    EXPECT_EQ(callbacks, QList<QUrl>{QUrl(link)});
}

TEST_F(CallbackForwarderTest, APlainSecondLaunchAsksTheRunningOneToShowItself) {
    const auto first = running();
    CallbackForwarder second(socketPath(), clock);
    EXPECT_EQ(second.start({QStringLiteral("tavlo"), QStringLiteral("https://example.com")}),
              CallbackForwarder::Start::forwarded);
    ASSERT_TRUE(Testing::waitUntil([&] { return reopens == 1; }));
    EXPECT_TRUE(callbacks.isEmpty());
}

TEST_F(CallbackForwarderTest, TheSocketIsTheUsersOnlyAndNamedForTheUser) {
    const auto first = running();
    const QFileInfo info(socketPath());
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(info.ownerId(), geteuid());
    EXPECT_TRUE(CallbackForwarder::defaultSocketPath().endsWith(QStringLiteral("/tavlo-%1.socket").arg(geteuid())));
}

TEST_F(CallbackForwarderTest, ASocketLeftByAnInstanceThatDiedIsTakenOver) {
    // bound and abandoned: the file stays, nobody listens
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(socketPath()));

    const auto first = running();
    EXPECT_TRUE(first->isListening());
    EXPECT_EQ(CallbackForwarder::send(socketPath(), signInCallback), true);
    ASSERT_TRUE(Testing::waitUntil([&] { return !callbacks.isEmpty(); }));
}

TEST_F(CallbackForwarderTest, NobodyListeningIsToldApartFromADelivery) {
    EXPECT_EQ(CallbackForwarder::send(socketPath(), signInCallback), std::nullopt);
    {
        const auto first = running();
        EXPECT_EQ(CallbackForwarder::send(socketPath(), signInCallback), true);
    }
    // the instance that ended gave the socket up
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    EXPECT_EQ(CallbackForwarder::send(socketPath(), signInCallback), std::nullopt);
}

TEST_F(CallbackForwarderTest, MessagesThatAreNotOneCallbackLinkAreDropped) {
    const auto first = running();
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"another scheme", "https://example.com/?state=abc\n"},
        {"not UTF-8", "tavlo://auth?code=\xff\xfe\n"},
        {"two links on one line", "tavlo://a tavlo://b\n"},
        {"no line end before hanging up", "tavlo://auth?code=unfinished"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto peer = connectRaw(c.bytes);
        peer->disconnectFromServer();
    }
    // a good one after them, so the wait has an end
    EXPECT_EQ(CallbackForwarder::send(socketPath(), signInCallback), true);
    ASSERT_TRUE(Testing::waitUntil([&] { return !callbacks.isEmpty() && idle(*first); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(callbacks, QList<QUrl>{QUrl(signInCallback)});
    EXPECT_EQ(reopens, 0);
}

TEST_F(CallbackForwarderTest, AnOverlongMessageIsCutOffWithoutWaitingForItsEnd) {
    const auto first = running();
    auto peer = connectRaw(QByteArray(CallbackForwarder::maxURLLength + 64, 'a'));
    ASSERT_TRUE(Testing::waitUntil([&] { return peer->state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(clock.now(), Clock::Duration::zero());
    EXPECT_TRUE(callbacks.isEmpty());
}

TEST_F(CallbackForwarderTest, APeerThatSendsNothingIsDroppedAfterTheConnectionTimeout) {
    const auto first = running();
    auto peer = connectRaw("tavlo://auth?code=");
    ASSERT_TRUE(Testing::waitUntil([&] { return !first->findChildren<QLocalSocket *>().isEmpty(); }));

    clock.advance(CallbackForwarder::connectionTimeout - Clock::milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(peer->state(), QLocalSocket::ConnectedState);

    clock.advance(Clock::milliseconds(1));
    ASSERT_TRUE(Testing::waitUntil([&] { return peer->state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(callbacks.isEmpty());
}

// Another user's process listening at our socket's path (possible where the path is in a shared
// folder) must neither get the callback, which carries a one-time code, nor make us quit.
TEST_F(CallbackForwarderTest, AListenerOfAnotherUserGetsNothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QByteArray path = QFile::encodeName(socketPath());
    int ready[2];
    int received[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(received), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // system calls only from here on
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            ::_exit(3);
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        long total = 0;
        for (int connections = 0; connections < 2; ++connections) {
            pollfd waiting{fd, POLLIN, 0};
            if (::poll(&waiting, 1, 5000) <= 0)
                break;
            const int peer = ::accept(fd, nullptr, nullptr);
            char buffer[512];
            for (;;) {
                pollfd readable{peer, POLLIN, 0};
                if (::poll(&readable, 1, 3000) <= 0)
                    break;
                const ssize_t n = ::read(peer, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                total += n;
            }
            ::close(peer);
        }
        (void)!::write(received[1], &total, sizeof total);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user's listener didn't start";

    EXPECT_EQ(CallbackForwarder::send(socketPath(), signInCallback), false);
    CallbackForwarder second(socketPath(), clock);
    EXPECT_EQ(second.start({QStringLiteral("tavlo"), signInCallback}), CallbackForwarder::Start::failed);
    EXPECT_FALSE(second.isListening());

    long total = -1;
    EXPECT_EQ(::read(received[0], &total, sizeof total), ssize_t(sizeof total));
    EXPECT_EQ(total, 0) << "bytes reached the other user's listener";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {ready[0], ready[1], received[0], received[1]})
        ::close(fd);
}

// Sets an environment variable (or unsets it, for nothing) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, std::optional<QByteArray> value) : m_name(name) {
        if (qEnvironmentVariableIsSet(name))
            m_saved = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    std::optional<QByteArray> m_saved;
};

QString logText() {
    QFile file(Log::filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Where the socket goes: the runtime folder only when it is this user's alone, else Tavlo's own
// state folder, and nothing at all when that isn't the user's alone either.
TEST_F(CallbackForwarderTest, TheSocketIsOnlyEverInAFolderOfThisUserAlone) {
    const QString stateFolder = QDir(home.stateHome()).filePath(QStringLiteral("Tavlo"));
    const QString name = QStringLiteral("/tavlo-%1.socket").arg(geteuid());
    const QString privateRuntime = dir.filePath(QStringLiteral("runtime"));
    const QString openRuntime = dir.filePath(QStringLiteral("open"));
    const QString linkedRuntime = dir.filePath(QStringLiteral("link"));
    const QString othersRuntime = dir.filePath(QStringLiteral("others"));
    for (const QString &folder : {privateRuntime, openRuntime, othersRuntime})
        ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(openRuntime).constData(), 0777), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(privateRuntime).constData(), QFile::encodeName(linkedRuntime).constData()),
              0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(othersRuntime).constData(), 65534, 65534), 0);
    }

    struct Row {
        const char *situation;
        std::optional<QByteArray> runtime;
        QString expected;
    };
    const Row rows[] = {
        {"no runtime folder", std::nullopt, stateFolder + name},
        {"an empty runtime folder name", QByteArray(), stateFolder + name},
        {"a relative runtime folder", QByteArray("run/user"), stateFolder + name},
        {"a runtime folder anybody may write to", QFile::encodeName(openRuntime), stateFolder + name},
        {"a runtime folder that is a link", QFile::encodeName(linkedRuntime), stateFolder + name},
        {"a runtime folder of another user", QFile::encodeName(othersRuntime),
         (root ? stateFolder : othersRuntime) + name},
        {"a private runtime folder", QFile::encodeName(privateRuntime), privateRuntime + name},
    };
    for (const Row &row : rows) {
        const ScopedEnv runtime("XDG_RUNTIME_DIR", row.runtime);
        EXPECT_EQ(CallbackForwarder::defaultSocketPath(), row.expected) << row.situation;
    }
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(stateFolder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Tavlo's state folder replaced by a link, or (as root) given to another user: refused
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    ASSERT_TRUE(QDir(stateFolder).removeRecursively());
    ASSERT_EQ(::symlink(QFile::encodeName(privateRuntime).constData(), QFile::encodeName(stateFolder).constData()), 0);
    EXPECT_EQ(CallbackForwarder::defaultSocketPath(), QString()) << "a link";
    CallbackForwarder refused(CallbackForwarder::defaultSocketPath(), clock);
    EXPECT_EQ(refused.start({QStringLiteral("tavlo")}), CallbackForwarder::Start::failed);
    if (root) {
        ASSERT_EQ(::unlink(QFile::encodeName(stateFolder).constData()), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(stateFolder).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(stateFolder).constData(), 65534, 65534), 0);
        EXPECT_EQ(CallbackForwarder::defaultSocketPath(), QString()) << "another user's";
    }
}

// Whatever sits at the lock's path, start-up neither blocks nor follows it, and goes on.
TEST_F(CallbackForwarderTest, TheStartupLockIsOnlyARegularFileOfThisUser) {
    const QByteArray lock = QFile::encodeName(socketPath() + QStringLiteral(".lock"));
    const QByteArray target = QFile::encodeName(dir.filePath(QStringLiteral("elsewhere")));
    struct Row {
        const char *situation;
        std::function<void()> plant;
        bool refused;
    };
    const Row rows[] = {
        {"nothing", [] {}, false},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.constData(), 0600), 0); }, true},
        {"a link to another file", [&] { ASSERT_EQ(::symlink(target.constData(), lock.constData()), 0); }, true},
        {"a folder", [&] { ASSERT_EQ(::mkdir(lock.constData(), 0700), 0); }, true},
        {"a file of another user",
         [&] {
             if (geteuid() != 0)
                 return;
             const int fd = ::open(lock.constData(), O_CREAT | O_WRONLY, 0600);
             ASSERT_GE(fd, 0);
             ::close(fd);
             ASSERT_EQ(::chown(lock.constData(), 65534, 65534), 0);
         },
         geteuid() == 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        Log::resetForTesting();
        QFile::remove(Log::filePath());
        ::unlink(lock.constData());
        ::rmdir(lock.constData());
        row.plant();
        {
            CallbackForwarder forwarder(socketPath(), clock);
            EXPECT_EQ(forwarder.start({QStringLiteral("tavlo")}), CallbackForwarder::Start::listening);
        }
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(target))) << "the link was followed";
        const qsizetype lines = logText().count(QStringLiteral("no start-up lock"));
        EXPECT_EQ(lines, row.refused ? 1 : 0) << logText().toStdString();
    }
}

// Another user can plant anything in the shared temporary folder; with no runtime folder, what
// they plant there changes nothing.
TEST_F(CallbackForwarderTest, WhatAnotherUserPlantsInTheTemporaryFolderChangesNothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0); // the other user reaches tmp
    const QString shared = dir.filePath(QStringLiteral("tmp"));
    ASSERT_EQ(::mkdir(QFile::encodeName(shared).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const ScopedEnv tmp("TMPDIR", QFile::encodeName(shared));
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const QString name = QStringLiteral("tavlo-%1.socket").arg(geteuid());
    const QByteArray runtimeGuess = QFile::encodeName(shared + QStringLiteral("/runtime-root"));
    const QByteArray fifo = QFile::encodeName(shared + u'/' + name + QStringLiteral(".lock"));
    const QByteArray planted = QFile::encodeName(shared + u'/' + name);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // system calls only from here on
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        if (::mkdir(runtimeGuess.constData(), 0777) != 0 || ::mkfifo(fifo.constData(), 0666) != 0)
            ::_exit(3);
        const int fd = ::open(planted.constData(), O_CREAT | O_WRONLY, 0666);
        ::_exit(fd < 0 ? 4 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const QString path = CallbackForwarder::defaultSocketPath();
    EXPECT_FALSE(path.startsWith(shared)) << path.toStdString();
    CallbackForwarder first(path, clock);
    EXPECT_EQ(first.start({QStringLiteral("tavlo")}), CallbackForwarder::Start::listening);
    first.onCallback = [this](const QUrl &url) { callbacks.append(url); };
    EXPECT_EQ(CallbackForwarder::send(path, signInCallback), true);
    ASSERT_TRUE(Testing::waitUntil([&] { return !callbacks.isEmpty(); }));
}

TEST(DesktopEntryTest, RegistersTheCallbackSchemeAndPassesTheURL) {
    QFile file(QStringLiteral(TAVLO_TEST_DATA "/../../../packaging/tavlo.desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("MimeType=x-scheme-handler/tavlo;")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=tavlo %u")));
}

} // namespace
