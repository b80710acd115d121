#include "Platform/X11/X11SystemState.h"

#include "Base/Detached.h"
#include "Base/Diagnostics.h"
#include "Base/Lifetime.h"
#include "Platform/KeyCodes.h"
#include "Platform/X11/DBusServerProbe.h"
#include "Platform/X11/DBusValue.h"
#include "Platform/X11/HeldCall.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Input.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMediaDevices>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <xcb/xcb.h>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString login1Service = u"org.freedesktop.login1"_s;
const QString sessionInterface = u"org.freedesktop.login1.Session"_s;
const QString lockedHint = u"LockedHint"_s;
const QString screenSaverService = u"org.freedesktop.ScreenSaver"_s;
const QString screenSaverPath = u"/org/freedesktop/ScreenSaver"_s;
const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;
// libdbus's own, for when DBUS_SYSTEM_BUS_ADDRESS is unset
const QString defaultSystemBus = u"unix:path=/var/run/dbus/system_bus_socket"_s;

// QtDBus ends a call on its own only well after our deadline did, so the deadline decides.
constexpr Clock::Duration busTimeout = X11SystemState::callTimeout + Clock::seconds(2);

// The single value of a reply when it has exactly one of the given type.
template <typename T> std::optional<T> onlyArgument(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

// QtDBus's own time-out ran out: as good as our deadline.
bool unanswered(const QDBusMessage &answer) {
    if (answer.type() != QDBusMessage::ErrorMessage)
        return false;
    const QDBusError::ErrorType type = QDBusError(answer).type();
    return type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut;
}

// Reduced motion from the portal's answer: enable-animations turned off.
bool reducesMotion(const QDBusMessage &answer) {
    const std::optional<QDBusVariant> value = onlyArgument<QDBusVariant>(answer);
    if (!value)
        return false;
    // Portals of every version wrap the value in one more variant than the signature says.
    const QVariant setting = unwrapVariant(value->variant());
    if (setting.metaType() != QMetaType::fromType<bool>())
        return false;
    return !setting.toBool();
}

} // namespace

// What the buses tell about the screen lock and the motion setting, followed on the side.
class SessionFollower final : public QObject {
    Q_OBJECT

public:
    explicit SessionFollower(Clock &clock) : m_clock(clock), m_waits(clock) {
        m_system.kind = u"system"_s;
        m_system.address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
        if (m_system.address.isEmpty())
            m_system.address = defaultSystemBus;
        m_session.kind = u"session"_s;
        m_session.address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        startDetached(followLock());
        startDetached(readReducedMotion());
    }
    ~SessionFollower() override {
        m_lifetime.end();
        m_waits.end();
        for (const Bus *bus : {&m_system, &m_session}) {
            if (!bus->name.isEmpty())
                QDBusConnection::disconnectFromBus(bus->name);
        }
    }
    SessionFollower(const SessionFollower &) = delete;
    SessionFollower &operator=(const SessionFollower &) = delete;

    // As last heard. A bus found gone takes what it told with it, and following starts afresh.
    std::optional<bool> locked() {
        if (m_source != Source::none && !m_following && !connected(m_source == Source::logind ? m_system : m_session)) {
            unfollow();
            startDetached(followLock());
        } else if (m_source == Source::none && !m_following &&
                   m_clock.now() - m_followedAt >= X11SystemState::askAgainAfter) {
            startDetached(followLock());
        }
        return m_locked;
    }
    bool lockSettled() const { return m_lockSettled; }
    bool reducedMotion() const { return m_reducedMotion; }

signals:
    void reducedMotionRead();

public slots:
    void onSessionChanged(const QDBusMessage &message);
    void onScreenSaverChanged(const QDBusMessage &message);

private:
    struct Bus {
        QString kind;
        QString address; // empty: there is no such bus
        QString name;    // our connection's name while connected
    };
    enum class Source { none, logind, screenSaver };

    std::optional<QDBusConnection> connected(Bus &bus);
    QCoro::Task<std::optional<QDBusConnection>> connectBus(Bus &bus);
    // The answer, none when there was none in time (said once in the log).
    QCoro::Task<std::optional<QDBusMessage>> ask(QDBusConnection bus, QDBusMessage message, QString who);
    QCoro::Task<> followLock();
    QCoro::Task<bool> followLogind();
    QCoro::Task<bool> readLockedHint();
    QCoro::Task<bool> followScreenSaver();
    void unfollow();
    QCoro::Task<> readReducedMotion();
    void tellOnce(const QString &line);

    Bus m_system;
    Bus m_session;
    Source m_source = Source::none;
    QString m_sessionPath; // logind's object for our session, while followed
    std::optional<bool> m_locked;
    // Counts what changed m_locked, so a read that ends after a newer value keeps it.
    int m_lockChanges = 0;
    bool m_following = false;
    bool m_lockSettled = false;
    bool m_reducedMotion = false;
    QSet<QString> m_told;
    Clock &m_clock;
    Clock::Duration m_followedAt{}; // when following last began
    Lifetime m_lifetime;
    // every probe and call, so that going ends them
    HeldWaits m_waits;
};

std::optional<QDBusConnection> SessionFollower::connected(Bus &bus) {
    if (bus.name.isEmpty())
        return std::nullopt;
    QDBusConnection connection(bus.name);
    if (connection.isConnected())
        return connection;
    Diagnostics::write(u"system state: the %1 bus connection was lost"_s.arg(bus.kind));
    QDBusConnection::disconnectFromBus(bus.name);
    bus.name.clear();
    return std::nullopt;
}

QCoro::Task<std::optional<QDBusConnection>> SessionFollower::connectBus(Bus &bus) {
    const Lifetime::Watch alive = m_lifetime.watch();
    if (std::optional<QDBusConnection> now = connected(bus))
        co_return now;
    // Without an address there is no session bus: libdbus would otherwise start one of its own.
    if (bus.address.isEmpty())
        co_return std::nullopt;
    const QString name = u"tavlo-x11-%1-%2"_s.arg(bus.kind).arg(quintptr(this), 0, 16);
    // (a connection another follow made meanwhile has this name, and is taken as it is)
    BusConnection made = co_await connectWhenAnswering(m_waits, bus.address, name, X11SystemState::callTimeout);
    if (!alive)
        co_return std::nullopt;
    if (!made.connection) {
        tellOnce(u"system state: the %1 bus "_s.arg(bus.kind) + made.failure);
        co_return std::nullopt;
    }
    bus.name = name;
    co_return made.connection;
}

QCoro::Task<std::optional<QDBusMessage>> SessionFollower::ask(QDBusConnection bus, QDBusMessage message, QString who) {
    const Lifetime::Watch alive = m_lifetime.watch();
    auto pending = heldCall(m_waits, std::move(bus), std::move(message), X11SystemState::callTimeout, busTimeout);
    std::optional<QDBusMessage> answer = co_await std::move(pending);
    if (!alive)
        co_return std::nullopt;
    if (!answer || unanswered(*answer)) {
        tellOnce(u"system state: %1 did not answer in time"_s.arg(who));
        co_return std::nullopt;
    }
    co_return answer;
}

void SessionFollower::tellOnce(const QString &line) {
    if (m_told.contains(line))
        return;
    m_told.insert(line);
    Diagnostics::write(line);
}

QCoro::Task<> SessionFollower::followLock() {
    const Lifetime::Watch alive = m_lifetime.watch();
    m_following = true;
    m_lockSettled = false;
    m_followedAt = m_clock.now();
    const bool fromLogind = co_await followLogind();
    if (!alive)
        co_return;
    if (!fromLogind) {
        co_await followScreenSaver();
        if (!alive)
            co_return;
    }
    m_following = false;
    m_lockSettled = true;
}

QCoro::Task<bool> SessionFollower::followLogind() {
    const Lifetime::Watch alive = m_lifetime.watch();
    const std::optional<QDBusConnection> bus = co_await connectBus(m_system);
    if (!alive || !bus)
        co_return false;
    QDBusMessage find = QDBusMessage::createMethodCall(login1Service, u"/org/freedesktop/login1"_s,
                                                       u"org.freedesktop.login1.Manager"_s, u"GetSessionByPID"_s);
    find << quint32(QCoreApplication::applicationPid());
    const std::optional<QDBusMessage> found = co_await ask(*bus, std::move(find), u"logind"_s);
    if (!alive || !found)
        co_return false;
    const std::optional<QDBusObjectPath> session = onlyArgument<QDBusObjectPath>(*found);
    if (!session || session->path().isEmpty())
        co_return false;
    // Listening first, so a change made while the read is on its way is not lost.
    m_source = Source::logind;
    m_sessionPath = session->path();
    QDBusConnection(*bus).connect(login1Service, m_sessionPath, propertiesInterface, u"PropertiesChanged"_s, this,
                                  SLOT(onSessionChanged(QDBusMessage)));
    const bool read = co_await readLockedHint();
    if (!alive)
        co_return false;
    if (!read)
        unfollow();
    co_return read;
}

QCoro::Task<bool> SessionFollower::readLockedHint() {
    const Lifetime::Watch alive = m_lifetime.watch();
    const std::optional<QDBusConnection> bus = connected(m_system);
    if (!bus || m_source != Source::logind)
        co_return false;
    const int changes = m_lockChanges;
    QDBusMessage get = QDBusMessage::createMethodCall(login1Service, m_sessionPath, propertiesInterface, u"Get"_s);
    get << sessionInterface << lockedHint;
    const std::optional<QDBusMessage> answer = co_await ask(*bus, std::move(get), u"logind"_s);
    if (!alive || !answer)
        co_return false;
    const std::optional<QDBusVariant> value = onlyArgument<QDBusVariant>(*answer);
    if (!value || value->variant().metaType() != QMetaType::fromType<bool>())
        co_return false;
    // a change announced meanwhile knows better
    if (changes == m_lockChanges)
        m_locked = value->variant().toBool();
    co_return true;
}

void SessionFollower::onSessionChanged(const QDBusMessage &message) {
    const QList<QVariant> arguments = message.arguments();
    if (m_source != Source::logind || arguments.size() < 2 || arguments[0].toString() != sessionInterface)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments[1]);
    if (const auto it = changed.constFind(lockedHint); it != changed.constEnd()) {
        const QVariant value = unwrapVariant(*it);
        if (value.metaType() == QMetaType::fromType<bool>()) {
            ++m_lockChanges;
            m_locked = value.toBool();
        }
    }
    // Changed without its value: read again.
    if (arguments.size() >= 3 && arguments[2].toStringList().contains(lockedHint)) {
        ++m_lockChanges;
        m_locked.reset();
        startDetached(readLockedHint());
    }
}

QCoro::Task<bool> SessionFollower::followScreenSaver() {
    const Lifetime::Watch alive = m_lifetime.watch();
    const std::optional<QDBusConnection> bus = co_await connectBus(m_session);
    if (!alive || !bus)
        co_return false;
    m_source = Source::screenSaver;
    QDBusConnection(*bus).connect(screenSaverService, screenSaverPath, screenSaverService, u"ActiveChanged"_s, this,
                                  SLOT(onScreenSaverChanged(QDBusMessage)));
    const int changes = m_lockChanges;
    QDBusMessage get =
        QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService, u"GetActive"_s);
    const std::optional<QDBusMessage> answer = co_await ask(*bus, std::move(get), u"the screen saver"_s);
    if (!alive)
        co_return false;
    const std::optional<bool> active = answer ? onlyArgument<bool>(*answer) : std::nullopt;
    if (!active) {
        unfollow();
        co_return false;
    }
    if (changes == m_lockChanges)
        m_locked = *active;
    co_return true;
}

void SessionFollower::onScreenSaverChanged(const QDBusMessage &message) {
    const QList<QVariant> arguments = message.arguments();
    if (m_source != Source::screenSaver || arguments.size() != 1 ||
        arguments[0].metaType() != QMetaType::fromType<bool>())
        return;
    ++m_lockChanges;
    m_locked = arguments[0].toBool();
}

void SessionFollower::unfollow() {
    if (m_source == Source::logind) {
        if (std::optional<QDBusConnection> bus = connected(m_system))
            bus->disconnect(login1Service, m_sessionPath, propertiesInterface, u"PropertiesChanged"_s, this,
                            SLOT(onSessionChanged(QDBusMessage)));
    } else if (m_source == Source::screenSaver) {
        if (std::optional<QDBusConnection> bus = connected(m_session))
            bus->disconnect(screenSaverService, screenSaverPath, screenSaverService, u"ActiveChanged"_s, this,
                            SLOT(onScreenSaverChanged(QDBusMessage)));
    }
    m_source = Source::none;
    m_sessionPath.clear();
    ++m_lockChanges;
    m_locked.reset();
}

QCoro::Task<> SessionFollower::readReducedMotion() {
    const Lifetime::Watch alive = m_lifetime.watch();
    const std::optional<QDBusConnection> bus = co_await connectBus(m_session);
    if (!alive)
        co_return;
    if (bus) {
        QDBusMessage read =
            QDBusMessage::createMethodCall(u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s,
                                           u"org.freedesktop.portal.Settings"_s, u"Read"_s);
        read << u"org.gnome.desktop.interface"_s << u"enable-animations"_s;
        const std::optional<QDBusMessage> answer = co_await ask(*bus, std::move(read), u"the settings portal"_s);
        if (!alive)
            co_return;
        if (answer)
            m_reducedMotion = reducesMotion(*answer);
    }
    emit reducedMotionRead();
}

namespace {

class ReducedMotionMonitor final : public Monitor {
public:
    ReducedMotionMonitor(SessionFollower &follower, std::function<void()> handler) {
        QObject::connect(&follower, &SessionFollower::reducedMotionRead, &m_context, std::move(handler));
    }

private:
    // The connection ends with it.
    QObject m_context;
};

} // namespace

X11SystemState::X11SystemState(X11Connection &connection, const X11Input &input, Clock &clock)
    : m_connection(connection), m_input(input), m_follower(std::make_unique<SessionFollower>(clock)) {}

X11SystemState::~X11SystemState() = default;

std::optional<bool> X11SystemState::screenIsLocked() const { return m_follower->locked(); }

bool X11SystemState::screenLockSettled() const { return m_follower->lockSettled(); }

bool X11SystemState::prefersReducedMotion() const { return m_follower->reducedMotion(); }

std::unique_ptr<Monitor> X11SystemState::monitorReducedMotion(std::function<void()> handler) {
    return std::make_unique<ReducedMotionMonitor>(*m_follower, std::move(handler));
}

bool X11SystemState::listenEventAccess() const { return !m_connection.isBroken() && m_connection.extensions().xinput; }

MicrophoneAuthorization X11SystemState::microphoneAuthorization() const {
    // Nothing to capture from is the one refusal there is.
    return QMediaDevices::audioInputs().isEmpty() ? MicrophoneAuthorization::denied
                                                  : MicrophoneAuthorization::authorized;
}

void X11SystemState::requestMicrophoneAccess(std::function<void(bool granted)> completion) {
    const bool granted = microphoneAuthorization() == MicrophoneAuthorization::authorized;
    if (!completion)
        return;
    // Queued, so the answer never arrives inside the caller's own call.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !QMetaObject::invokeMethod(
                    app, [completion, granted] { completion(granted); }, Qt::QueuedConnection))
        completion(granted);
}

// Another client's active keyboard grab is what keeps our hot keys from firing, so it is the
// nearest thing X has to secure input. The only way to see one is to try a grab of our own:
// AlreadyGrabbed or Frozen means someone holds it. The keyboard is grabbed synchronously, so
// it stays frozen for the one round trip we hold it: a key typed at that instant is queued by
// the server and goes to its window once we let go, instead of to us.
std::optional<int> X11SystemState::fnKeyUsage() const {
    if (m_connection.isBroken())
        return std::nullopt;
    const std::optional<std::uint8_t> keycode = m_input.keycodeOf(m_input.fnKeysym());
    if (!keycode)
        return std::nullopt;
    // The key alone, with and without the lock keys, as a global shortcut on it would be grabbed.
    const std::uint16_t lock = KeyCodes::X11Mask::lock;
    const std::uint16_t numLock = m_input.numLockMask();
    std::vector<std::uint16_t> variants{0, lock};
    if (numLock)
        variants.insert(variants.end(), {numLock, std::uint16_t(lock | numLock)});
    xcb_connection_t *c = m_connection.xcb();
    std::optional<int> usage = 0;
    for (const std::uint16_t variant : variants) {
        std::uint8_t error = 0;
        const bool ours = m_connection.check(xcb_grab_key_checked(c, 1, m_connection.root(), variant, *keycode,
                                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                             &error);
        if (ours) {
            // Released before anything else runs.
            xcb_ungrab_key(c, *keycode, m_connection.root(), variant);
            continue;
        }
        usage = error == XCB_ACCESS ? std::optional<int>(1) : std::nullopt;
        break;
    }
    m_connection.flush();
    return usage;
}

bool X11SystemState::secureEventInputIsOn() const {
    if (m_connection.isBroken())
        return false;
    xcb_connection_t *c = m_connection.xcb();
    const auto grab =
        m_connection.reply(xcb_grab_keyboard_reply, xcb_grab_keyboard(c, 0, m_connection.root(), XCB_CURRENT_TIME,
                                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
    if (!grab)
        return false;
    switch (grab->status) {
    case XCB_GRAB_STATUS_SUCCESS:
        // Released before anything else runs.
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        m_connection.flush();
        return false;
    case XCB_GRAB_STATUS_ALREADY_GRABBED:
    case XCB_GRAB_STATUS_FROZEN:
        return true;
    default:
        return false;
    }
}

#include "X11SystemState.moc"
