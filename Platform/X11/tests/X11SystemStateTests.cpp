// The X11 system state through the services that read it (SecureInput, Permissions): the screen
// lock from stand-ins for logind and the screen saver, secure input from real keyboard grabs,
// the microphone from a private sound server, and reduced motion from a stand-in settings portal.
#include "Platform/Permissions.h"
#include "Platform/SecureInput.h"

#include "BusStandIn.h"
#include "X11StateDesktop.h"
#include "X11TestSupport.h"

#include "Base/Diagnostics.h"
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

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include <csignal>

using namespace Testing;
using namespace std::chrono_literals;

namespace {

// ---- stand-ins for the session's D-Bus services

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_32");

// Takes the calls it is given and never answers them.
class Unanswered {
public:
    void keep(const QDBusMessage &call) {
        const QMutexLocker lock(&m_mutex);
        m_calls.append(call);
    }

private:
    QMutex m_mutex;
    QList<QDBusMessage> m_calls;
};

class Login1Session : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)

public:
    bool lockedHint() const {
        ++reads;
        return locked;
    }
    std::atomic<bool> locked{false};
    mutable std::atomic<int> reads{0};
};

class Login1Manager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    enum class Answer { session, noSession, never };
    std::atomic<Answer> answer{Answer::session};
    std::atomic<qint64> askedPid{0};
    std::atomic<int> calls{0};

public slots:
    QDBusObjectPath GetSessionByPID(uint pid) {
        askedPid = pid;
        ++calls;
        switch (answer.load()) {
        case Answer::session:
            break;
        case Answer::noSession:
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                           QStringLiteral("PID does not belong to any known session"));
            return {};
        case Answer::never:
            // Taken and kept: the caller waits for an answer that never comes.
            setDelayedReply(true);
            m_unanswered.keep(message());
            return {};
        }
        return QDBusObjectPath(sessionPath);
    }

private:
    Unanswered m_unanswered;
};

class ScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    std::atomic<bool> active{false};
    std::atomic<bool> silent{false};
    std::atomic<int> calls{0};

public slots:
    bool GetActive() {
        ++calls;
        if (silent) {
            setDelayedReply(true);
            m_unanswered.keep(message());
        }
        return active;
    }

private:
    Unanswered m_unanswered;
};

// logind, as far as our questions go: the manager and our session.
struct FakeLogind {
    explicit FakeLogind(const QString &address) : service(address, QStringLiteral("org.freedesktop.login1")) {
        ok = service.serve(QStringLiteral("/org/freedesktop/login1"), manager) && service.serve(sessionPath, session) &&
             service.publish();
    }
    // Sets the hint and tells, as logind does: with the new value, or (`withValue` false) only
    // that it changed.
    bool announce(bool locked, bool withValue = true) {
        session->locked = locked;
        QVariantMap changed;
        QStringList invalidated;
        if (withValue)
            changed.insert(QStringLiteral("LockedHint"), locked);
        else
            invalidated << QStringLiteral("LockedHint");
        QDBusMessage signal = QDBusMessage::createSignal(sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.freedesktop.login1.Session") << changed << invalidated;
        return service.connection().send(signal);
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
    bool announce(bool active) {
        saver->active = active;
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
        signal << active;
        return service.connection().send(signal);
    }
    ScreenSaver *saver = new ScreenSaver;
    BusService service;
    bool ok = false;
};

struct LogLines {
    LogLines() {
        Diagnostics::setSink([this](const QString &line) { lines << line; });
    }
    ~LogLines() { Diagnostics::setSink({}); }
    QStringList lines;
};

// Longer than anything of ours takes on the loop, far shorter than a blocking call would have held
// it (a call's 250 ms deadline at every question, libdbus's 25 s against a stopped bus daemon).
constexpr qint64 longestAllowedGapMs = 600;

// Runs the loop for a few ticks of a 50 ms timer, asking for the lock at every turn: the answer
// is unknown throughout and the timer is never held up.
void expectUnknownWhileTheLoopRuns(X11StateDesktop &state) {
    LoopWatch watch;
    const bool ran = processEventsUntil([&] {
        EXPECT_EQ(state.system().screenIsLocked(), std::nullopt);
        return watch.fires() >= 6;
    });
    EXPECT_TRUE(ran);
    EXPECT_LT(watch.longestGapMs(), longestAllowedGapMs);
}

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

    // The state's own business on the session bus is done (see motionReads), and `asked` holds:
    // the clock is then moved past the deadline of the calls kept unanswered.
    static void passTheDeadline(X11StateDesktop &state, const std::function<bool()> &asked) {
        ASSERT_TRUE(processEventsUntil([&] { return state.motionReads() == 1 && asked(); }));
        state.clock().advance(X11SystemState::callTimeout);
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
        if (c.logind == Logind::silent)
            passTheDeadline(state, [&] { return logind->manager->calls.load() == 1; });
        ASSERT_TRUE(processEventsUntil([&] { return state.state().screenLockSettled(); }));
        EXPECT_EQ(SecureInput::screenIsLocked(state), c.locked);
        if (logind) {
            EXPECT_EQ(logind->manager->askedPid.load(), QCoreApplication::applicationPid());
        }
    }
}

TEST_F(X11ScreenLock, AServiceThatNeverAnswersLeavesItUnknownAndTheLoopRunning) {
    struct Case {
        const char *name;
        bool logind; // else only the screen saver, which never answers
    };
    const Case cases[] = {
        {"logind takes the call and never answers", true},
        {"the screen saver takes the call and never answers", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        std::unique_ptr<FakeLogind> logind;
        std::unique_ptr<FakeScreenSaver> saver;
        std::function<bool()> asked;
        if (c.logind) {
            logind = std::make_unique<FakeLogind>(m_systemBus);
            ASSERT_TRUE(logind->ok);
            logind->manager->answer = Login1Manager::Answer::never;
            asked = [&] { return logind->manager->calls.load() == 1; };
        } else {
            saver = std::make_unique<FakeScreenSaver>(desktop().busAddress(), true);
            ASSERT_TRUE(saver->ok);
            saver->saver->silent = true;
            asked = [&] { return saver->saver->calls.load() == 1; };
        }
        X11StateDesktop state(*m_x11);
        ASSERT_TRUE(processEventsUntil([&] { return state.motionReads() == 1 && asked(); }));
        expectUnknownWhileTheLoopRuns(state);
        // The questions asked nobody: the one call is still out.
        EXPECT_TRUE(asked());
        EXPECT_FALSE(state.state().screenLockSettled());

        state.clock().advance(X11SystemState::callTimeout);
        ASSERT_TRUE(processEventsUntil([&] { return state.state().screenLockSettled(); }));
        EXPECT_EQ(state.system().screenIsLocked(), std::nullopt);
        EXPECT_TRUE(asked());
        EXPECT_EQ(log.lines.filter(QStringLiteral("did not answer")).size(), 1) << log.lines.join(u'\n').toStdString();
    }
}

TEST_F(X11ScreenLock, AStoppedSystemBusLeavesItToTheScreenSaverWithoutHoldingTheLoop) {
    // A stopped bus daemon still takes the socket, and never says a word on it.
    FakeScreenSaver saver(desktop().busAddress(), true);
    ASSERT_TRUE(saver.ok);
    ASSERT_EQ(::kill(m_bus->pid(), SIGSTOP), 0);
    struct Continue {
        pid_t pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } const resume{m_bus->pid()};

    X11StateDesktop state(*m_x11);
    ASSERT_TRUE(processEventsUntil([&] { return state.motionReads() == 1; }));
    expectUnknownWhileTheLoopRuns(state);
    EXPECT_EQ(saver.saver->calls.load(), 0);

    // The probe's deadline passes: the screen saver answers instead.
    state.clock().advance(X11SystemState::callTimeout);
    EXPECT_TRUE(processEventsUntil([&] { return state.state().screenLockSettled(); }));
    EXPECT_TRUE(SecureInput::screenIsLocked(state));
}

TEST_F(X11ScreenLock, FollowsTheHintAsItChanges) {
    FakeLogind logind(m_systemBus);
    ASSERT_TRUE(logind.ok);
    X11StateDesktop state(*m_x11);
    ASSERT_TRUE(processEventsUntil([&] { return state.system().screenIsLocked() == false; }));
    ASSERT_TRUE(logind.announce(true));
    EXPECT_TRUE(processEventsUntil([&] { return SecureInput::screenIsLocked(state); }));
    ASSERT_TRUE(logind.announce(false));
    EXPECT_TRUE(processEventsUntil([&] { return state.system().screenIsLocked() == false; }));
    // Heard, not asked: the hint was read once.
    EXPECT_EQ(logind.session->reads.load(), 1);

    // A change announced without its value is read again.
    ASSERT_TRUE(logind.announce(true, false));
    EXPECT_TRUE(processEventsUntil([&] { return SecureInput::screenIsLocked(state); }));
    EXPECT_EQ(logind.session->reads.load(), 2);
    EXPECT_EQ(logind.manager->calls.load(), 1);
}

// Neither source answered at the start: a screen saver that comes up later is found by a query
// made askAgainAfter later, not by every query before.
TEST_F(X11ScreenLock, AScreenSaverThatStartsLaterIsAskedAgain) {
    X11StateDesktop state(*m_x11);
    ASSERT_TRUE(processEventsUntil([&] { return state.state().screenLockSettled(); }));
    EXPECT_EQ(state.system().screenIsLocked(), std::nullopt);

    FakeScreenSaver saver(desktop().busAddress(), true);
    ASSERT_TRUE(saver.ok);
    state.clock().advance(X11SystemState::askAgainAfter - Clock::milliseconds(1));
    EXPECT_EQ(state.system().screenIsLocked(), std::nullopt);
    EXPECT_TRUE(processEventsUntil([&] { return state.state().screenLockSettled(); }));
    EXPECT_EQ(saver.saver->calls.load(), 0) << "asked again too soon";

    state.clock().advance(Clock::milliseconds(1));
    EXPECT_TRUE(processEventsUntil([&] { return state.system().screenIsLocked() == true; }));
    EXPECT_EQ(saver.saver->calls.load(), 1);
}

TEST_F(X11ScreenLock, FollowsTheScreenSaverAsItChanges) {
    FakeScreenSaver saver(desktop().busAddress(), false);
    ASSERT_TRUE(saver.ok);
    X11StateDesktop state(*m_x11);
    ASSERT_TRUE(processEventsUntil([&] { return state.system().screenIsLocked() == false; }));
    ASSERT_TRUE(saver.announce(true));
    EXPECT_TRUE(processEventsUntil([&] { return SecureInput::screenIsLocked(state); }));
    ASSERT_TRUE(saver.announce(false));
    EXPECT_TRUE(processEventsUntil([&] { return state.system().screenIsLocked() == false; }));
    EXPECT_EQ(saver.saver->calls.load(), 1);
}

TEST_F(X11ScreenLock, ABusThatGoesAwayTakesItsAnswerWithIt) {
    FakeLogind logind(m_systemBus);
    ASSERT_TRUE(logind.ok);
    logind.session->locked = true;
    X11StateDesktop state(*m_x11);
    ASSERT_TRUE(processEventsUntil([&] { return SecureInput::screenIsLocked(state); }));
    m_bus->kill();
    // Followed afresh: the system bus is gone and there is no screen saver.
    EXPECT_TRUE(processEventsUntil(
        [&] { return state.system().screenIsLocked() == std::nullopt && state.state().screenLockSettled(); }));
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
    std::atomic<bool> silent{false};
    std::atomic<int> reads{0};

public slots:
    QDBusVariant Read(const QString &nameSpace, const QString &key) {
        ++reads;
        if (silent) {
            setDelayedReply(true);
            m_unanswered.keep(message());
            return {};
        }
        if (!knowsTheKey || nameSpace != QStringLiteral("org.gnome.desktop.interface") ||
            key != QStringLiteral("enable-animations")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(bool(animations))));
    }

private:
    Unanswered m_unanswered;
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
    enum class Portal { absent, animations, noAnimations, unknownKey, silent };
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
        {"the portal takes the call and never answers", Portal::silent, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakePortal> portal;
        if (c.portal != Portal::absent) {
            portal = std::make_unique<FakePortal>(desktop().busAddress());
            ASSERT_TRUE(portal->ok);
            portal->settings->animations = c.portal != Portal::noAnimations;
            portal->settings->knowsTheKey = c.portal != Portal::unknownKey;
            portal->settings->silent = c.portal == Portal::silent;
        }
        X11StateDesktop state(*m_x11);
        // Nothing known yet reads as no preference.
        EXPECT_FALSE(state.system().prefersReducedMotion());
        if (c.portal == Portal::silent) {
            ASSERT_TRUE(processEventsUntil([&] { return portal->settings->reads.load() == 1; }));
            EXPECT_EQ(state.motionReads(), 0);
            state.clock().advance(X11SystemState::callTimeout);
        }
        ASSERT_TRUE(processEventsUntil([&] { return state.motionReads() == 1; }));
        EXPECT_EQ(state.system().prefersReducedMotion(), c.reduce);
    }
}

TEST_F(X11ReducedMotion, IsReadOnceAndToldOnce) {
    FakePortal portal(desktop().busAddress());
    ASSERT_TRUE(portal.ok);
    portal.settings->animations = false;
    X11StateDesktop state(*m_x11);
    ASSERT_TRUE(processEventsUntil([&] { return state.motionReads() == 1; }));
    EXPECT_TRUE(state.system().prefersReducedMotion());
    portal.settings->animations = true;
    EXPECT_TRUE(state.system().prefersReducedMotion());
    EXPECT_EQ(portal.settings->reads.load(), 1);
    EXPECT_EQ(state.motionReads(), 1);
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

    // The entry takes the keys at its own pace: GTK asks the accessibility registry about each key
    // before it handles it, which on a loaded machine can leave it seconds behind the typist. So
    // the wait lasts while the entry still takes keys, and a key lost shows as an entry that took
    // none for the wait's deadline with the text still short.
    std::optional<QJsonObject> dump;
    bool arrived = false;
    for (qsizetype held = -1;;) {
        const bool took = processEventsUntil([&] {
            dump = m_fields->dump();
            const QString value =
                dump ? (*dump)[QStringLiteral("entry")].toObject()[QStringLiteral("value")].toString() : QString();
            arrived = value == text;
            const bool more = value.size() > held;
            held = std::max(held, value.size());
            return arrived || more;
        });
        if (arrived || !took)
            break;
    }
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
