// The X11 system state through the services that read it (SecureInput, Permissions): the screen
// lock from stand-ins for logind and the screen saver, secure input from real keyboard grabs,
// the microphone from a private sound server, and reduced motion from a stand-in settings portal.
#include "Platform/Permissions.h"
#include "Platform/SecureInput.h"

#include "BusStandIn.h"
#include "X11StateDesktop.h"
#include "X11TestSupport.h"

#include "Testing/Desktop/FakeUser.h"
#include "Testing/PulseServer.h"
#include "Testing/TaskRunner.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QJsonObject>
#include <QMutex>
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>
#include <thread>

using namespace Testing;
using namespace std::chrono_literals;

namespace {

// ---- stand-ins for the session's D-Bus services

class Login1Session : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)

public:
    bool lockedHint() const { return locked; }
    std::atomic<bool> locked{false};
};

class Login1Manager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    enum class Answer { session, noSession, never };
    std::atomic<Answer> answer{Answer::session};
    std::atomic<qint64> askedPid{0};

public slots:
    QDBusObjectPath GetSessionByPID(uint pid) {
        askedPid = pid;
        switch (answer.load()) {
        case Answer::session:
            break;
        case Answer::noSession:
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                           QStringLiteral("PID does not belong to any known session"));
            return {};
        case Answer::never: {
            // Taken and kept: the caller waits for an answer that never comes.
            setDelayedReply(true);
            const QMutexLocker lock(&m_mutex);
            m_unanswered.append(message());
            return {};
        }
        }
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_32"));
    }

private:
    QMutex m_mutex;
    QList<QDBusMessage> m_unanswered;
};

class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    std::atomic<bool> active{false};

public slots:
    bool GetActive() { return active; }
};

// logind, as far as our questions go: the manager and our session.
struct FakeLogind {
    explicit FakeLogind(const QString &address) : service(address, QStringLiteral("org.freedesktop.login1")) {
        ok = service.serve(QStringLiteral("/org/freedesktop/login1"), manager) &&
             service.serve(QStringLiteral("/org/freedesktop/login1/session/_32"), session) && service.publish();
    }
    Login1Manager *manager = new Login1Manager;
    Login1Session *session = new Login1Session;
    BusService service;
    bool ok = false;
};

struct FakeScreenSaver {
    FakeScreenSaver(const QString &address, bool active)
        : service(address, QStringLiteral("org.freedesktop.ScreenSaver")) {
        saver->active = active;
        ok = service.serve(QStringLiteral("/org/freedesktop/ScreenSaver"), saver) && service.publish();
    }
    ScreenSaver *saver = new ScreenSaver;
    BusService service;
    bool ok = false;
};

// A bus standing in for the system bus, started inside the desktop. Its type and policy are a
// session bus's: a system bus's default policy drops the replies our stand-ins send.
const char *const systemBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
    "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

class X11ScreenLock : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        const QString config = desktop().dataDir() + QStringLiteral("/system-bus.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QString::fromLatin1(systemBusConfig).arg(desktop().dataDir().toHtmlEscaped()).toUtf8());
        file.close();
        m_bus = desktop().spawn(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--nofork"), QStringLiteral("--print-address"), QStringLiteral("--config-file=") + config});
        ASSERT_TRUE(m_bus);
        const std::optional<QString> address = m_bus->readLine(10s);
        ASSERT_TRUE(address && !address->trimmed().isEmpty()) << "the system bus stand-in did not start";
        m_systemBus = address->trimmed();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_systemBus.toUtf8());
        m_x11 = openBackendConnection(desktop());
        ASSERT_TRUE(m_x11);
    }
    void TearDown() override {
        m_x11.reset();
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        m_bus.reset();
    }

    QString m_systemBus;
    std::unique_ptr<DesktopClient> m_bus;
    std::unique_ptr<X11Connection> m_x11;
};

} // namespace

TEST_F(X11ScreenLock, ComesFromLogindElseTheScreenSaverElseReadsAsUnlocked) {
    enum class Logind { absent, locked, unlocked, noSession, silent };
    struct Case {
        const char *name;
        Logind logind;
        std::optional<bool> screenSaver; // nothing: no screen saver on the session bus
        bool locked;
    };
    const Case cases[] = {
        {"logind says locked", Logind::locked, std::nullopt, true},
        {"logind says unlocked, and it comes first", Logind::unlocked, true, false},
        {"no logind, the screen saver is active", Logind::absent, true, true},
        {"no logind, the screen saver is inactive", Logind::absent, false, false},
        {"logind knows no session of ours", Logind::noSession, true, true},
        {"neither answers", Logind::absent, std::nullopt, false},
        {"logind never answers", Logind::silent, std::nullopt, false},
        {"logind never answers, the screen saver does", Logind::silent, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeLogind> logind;
        if (c.logind != Logind::absent) {
            logind = std::make_unique<FakeLogind>(m_systemBus);
            ASSERT_TRUE(logind->ok);
            logind->session->locked = c.logind == Logind::locked;
            logind->manager->answer = c.logind == Logind::noSession ? Login1Manager::Answer::noSession
                                      : c.logind == Logind::silent  ? Login1Manager::Answer::never
                                                                    : Login1Manager::Answer::session;
        }
        std::unique_ptr<FakeScreenSaver> saver;
        if (c.screenSaver) {
            saver = std::make_unique<FakeScreenSaver>(desktop().busAddress(), *c.screenSaver);
            ASSERT_TRUE(saver->ok);
        }
        X11StateDesktop state(*m_x11);
        EXPECT_EQ(SecureInput::screenIsLocked(state), c.locked);
        if (logind) {
            EXPECT_EQ(logind->manager->askedPid.load(), QCoreApplication::applicationPid());
        }
    }
}

TEST_F(X11ScreenLock, FollowsTheHintAsItChanges) {
    FakeLogind logind(m_systemBus);
    ASSERT_TRUE(logind.ok);
    X11StateDesktop state(*m_x11);
    logind.session->locked = true;
    EXPECT_TRUE(SecureInput::screenIsLocked(state));
    logind.session->locked = false;
    EXPECT_FALSE(SecureInput::screenIsLocked(state));
}

// ---- reduced motion: the desktop settings portal

namespace {

// The portal's settings, as far as our one question goes. Like the real portal, Read wraps the
// value in one more variant than its signature says.
class PortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    std::atomic<bool> animations{true};
    std::atomic<bool> knowsTheKey{true};
    std::atomic<int> reads{0};

public slots:
    QDBusVariant Read(const QString &nameSpace, const QString &key) {
        ++reads;
        if (!knowsTheKey || nameSpace != QStringLiteral("org.gnome.desktop.interface") ||
            key != QStringLiteral("enable-animations")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(bool(animations))));
    }
};

struct FakePortal {
    explicit FakePortal(const QString &address) : service(address, QStringLiteral("org.freedesktop.portal.Desktop")) {
        ok = service.serve(QStringLiteral("/org/freedesktop/portal/desktop"), settings) && service.publish();
    }
    PortalSettings *settings = new PortalSettings;
    BusService service;
    bool ok = false;
};

using X11ReducedMotion = OwnConnectionDesktopTest;

} // namespace

TEST_F(X11ReducedMotion, IsAnimationsTurnedOffInThePortal) {
    enum class Portal { absent, animations, noAnimations, unknownKey };
    struct Case {
        const char *name;
        Portal portal;
        bool reduce;
    };
    const Case cases[] = {
        {"animations turned off", Portal::noAnimations, true},
        {"animations on", Portal::animations, false},
        {"the portal knows no such setting", Portal::unknownKey, false},
        {"no portal on the bus", Portal::absent, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakePortal> portal;
        if (c.portal != Portal::absent) {
            portal = std::make_unique<FakePortal>(desktop().busAddress());
            ASSERT_TRUE(portal->ok);
            portal->settings->animations = c.portal != Portal::noAnimations;
            portal->settings->knowsTheKey = c.portal != Portal::unknownKey;
        }
        X11StateDesktop state(*m_x11);
        EXPECT_EQ(state.system().prefersReducedMotion(), c.reduce);
    }
}

TEST_F(X11ReducedMotion, IsReadOnce) {
    FakePortal portal(desktop().busAddress());
    ASSERT_TRUE(portal.ok);
    portal.settings->animations = false;
    X11StateDesktop state(*m_x11);
    EXPECT_TRUE(state.system().prefersReducedMotion());
    portal.settings->animations = true;
    EXPECT_TRUE(state.system().prefersReducedMotion());
    EXPECT_EQ(portal.settings->reads.load(), 1);
}

// ---- secure input: another client's keyboard grab

namespace {

class X11SecureInput : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        m_x11 = openBackendConnection(desktop());
        ASSERT_TRUE(m_x11);
        m_fields = desktop().startGtkFields();
        ASSERT_TRUE(m_fields) << desktop().lastError().toStdString();
        m_user = std::make_unique<FakeUser>(desktop().display());
        ASSERT_TRUE(m_user->activate(m_fields->window()));
        ASSERT_TRUE(m_fields->focus(QStringLiteral("entry")));
    }
    void TearDown() override {
        m_user.reset();
        m_fields.reset();
        m_x11.reset();
    }

    std::unique_ptr<X11Connection> m_x11;
    std::unique_ptr<FieldsClient> m_fields;
    std::unique_ptr<FakeUser> m_user;
};

} // namespace

TEST_F(X11SecureInput, IsOnWhileAnotherClientHoldsTheKeyboard) {
    X11StateDesktop state(*m_x11);
    EXPECT_FALSE(SecureInput::isOn(state));
    ASSERT_TRUE(m_fields->grab());
    EXPECT_TRUE(SecureInput::isOn(state));
    // Probing leaves the other client's grab where it was.
    EXPECT_TRUE(SecureInput::isOn(state));
    ASSERT_TRUE(m_fields->ungrab());
    EXPECT_FALSE(SecureInput::isOn(state));
    // Nobody knows who held it.
    EXPECT_EQ(SecureInput::ownerPID(state), std::nullopt);
}

TEST_F(X11SecureInput, ProbingWhileTheUserTypesLosesNoKeyAndNoFocus) {
    X11StateDesktop state(*m_x11);
    QString text;
    for (int i = 0; i < 200; ++i)
        text.append(QChar(u"abcdefghijklmnopqrstuvwxyz0123456789"[i % 36]));
    ASSERT_EQ(text.size(), 200);

    std::atomic<bool> typed{false};
    std::atomic<bool> typedOk{false};
    std::atomic<int> probes{0};
    FakeUser &user = *m_user;
    // Each key waits for a probe after the one before it, so the probes overlap the whole typing
    // however the two threads are scheduled.
    std::thread typist([&] {
        bool ok = true;
        for (qsizetype i = 0; i < text.size() && ok; ++i) {
            while (probes.load() <= i)
                std::this_thread::yield();
            ok = user.type(text.mid(i, 1));
        }
        typedOk = ok;
        typed = true;
    });
    while (!typed) {
        EXPECT_FALSE(SecureInput::isOn(state));
        ++probes;
        QCoreApplication::processEvents();
    }
    typist.join();
    ASSERT_TRUE(typedOk);

    std::optional<QJsonObject> dump;
    const bool arrived = processEventsUntil([&] {
        dump = m_fields->dump();
        return dump && (*dump)[QStringLiteral("entry")].toObject()[QStringLiteral("value")].toString() == text;
    });
    ASSERT_TRUE(dump);
    EXPECT_TRUE(arrived)
        << "the entry holds: "
        << (*dump)[QStringLiteral("entry")].toObject()[QStringLiteral("value")].toString().toStdString();
    EXPECT_EQ((*dump)[QStringLiteral("focus")].toString(), QStringLiteral("entry"));
}

// ---- permissions

namespace {

class X11Permissions : public DesktopTest {};

} // namespace

TEST_F(X11Permissions, AnswerFromTheSessionWithoutPrompts) {
    auto x11 = openBackendConnection(desktop());
    ASSERT_TRUE(x11);
    X11StateDesktop state(*x11);
    // Nothing on X claims the key that plays fn.
    EXPECT_EQ(Permissions::globeKeyAction(state), Permissions::GlobeKeyAction::doNothing);
    // XInput 2.1 is all listening needs; asking changes nothing.
    EXPECT_TRUE(Permissions::inputMonitoring(state));
    Permissions::requestInputMonitoring(state);
    EXPECT_TRUE(Permissions::inputMonitoring(state));
}

TEST_F(X11Permissions, TheKeyThatPlaysFnIsInUseWhileAnotherClientGrabsIt) {
    constexpr std::uint32_t controlR = 0xffe4, superR = 0xffec;
    auto x11 = openBackendConnection(desktop());
    auto other = openBackendConnection(desktop());
    ASSERT_TRUE(x11 && other);
    X11StateDesktop state(*x11);
    state.input().setFnKeysym(controlR);
    const std::optional<std::uint8_t> keycode = state.input().keycodeOf(controlR);
    ASSERT_TRUE(keycode);
    EXPECT_EQ(Permissions::globeKeyAction(state), Permissions::GlobeKeyAction::doNothing);
    // Probing twice: the first probe released what it grabbed, so the second finds the key free.
    EXPECT_EQ(Permissions::globeKeyAction(state), Permissions::GlobeKeyAction::doNothing);

    // A global shortcut on Right Ctrl alone, as a hot-key tool registers it.
    ASSERT_TRUE(other->check(
        xcb_grab_key_checked(other->xcb(), 1, other->root(), 0, *keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    EXPECT_NE(Permissions::globeKeyAction(state), Permissions::GlobeKeyAction::doNothing);
    EXPECT_NE(Permissions::globeKeyAction(state), Permissions::GlobeKeyAction::unknown);
    // The other client's grab is where it was, and another key is free.
    std::uint8_t error = 0;
    EXPECT_FALSE(x11->check(
        xcb_grab_key_checked(x11->xcb(), 1, x11->root(), 0, *keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        &error));
    EXPECT_EQ(error, XCB_ACCESS);
    state.input().setFnKeysym(superR);
    EXPECT_EQ(Permissions::globeKeyAction(state), Permissions::GlobeKeyAction::doNothing);

    state.input().setFnKeysym(controlR);
    xcb_ungrab_key(other->xcb(), *keycode, other->root(), 0);
    other->sync(); // the server has let it go before the next probe
    EXPECT_EQ(Permissions::globeKeyAction(state), Permissions::GlobeKeyAction::doNothing);
}

// ---- the microphone: each case in a process of its own, since Qt Multimedia binds its sound
// server once per process.

namespace {

class X11Microphone : public DesktopTest {
protected:
    void expectMicrophone(MicrophoneAuthorization expected) {
        auto x11 = openBackendConnection(desktop());
        ASSERT_TRUE(x11);
        X11StateDesktop state(*x11);
        EXPECT_EQ(Permissions::microphone(state), expected);
        EXPECT_EQ(runTask(Permissions::requestMicrophone(state)), expected == MicrophoneAuthorization::authorized);
    }
};

} // namespace

TEST_F(X11Microphone, IsAuthorizedWithASoundServerThatHasAnInput) {
    PulseServer server;
    const QString failure = server.start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    qputenv("PULSE_SERVER", server.serverAddress().toUtf8());
    expectMicrophone(MicrophoneAuthorization::authorized);
}

TEST_F(X11Microphone, IsDeniedWhenTheSoundServerCantBeReached) {
    qputenv("PULSE_SERVER",
            (QStringLiteral("unix:") + desktop().dataDir() + QStringLiteral("/no-such-server")).toUtf8());
    expectMicrophone(MicrophoneAuthorization::denied);
}

#include "X11SystemStateTests.moc"
