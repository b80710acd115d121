#include "Platform/X11/X11SystemState.h"

#include "Platform/KeyCodes.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Input.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMediaDevices>
#include <QMetaObject>
#include <QMetaType>

#include <xcb/xcb.h>

#include <vector>

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");

// The single value of a reply when it has exactly one of the given type.
template <typename T> std::optional<T> onlyArgument(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

} // namespace

X11SystemState::X11SystemState(X11Connection &connection, const X11Input &input)
    : m_connection(connection), m_input(input) {
    m_system.system = true;
    m_system.address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    m_session.address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
}

X11SystemState::~X11SystemState() {
    for (const Bus *bus : {&m_system, &m_session}) {
        if (!bus->name.isEmpty())
            QDBusConnection::disconnectFromBus(bus->name);
    }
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

std::optional<bool> X11SystemState::screenIsLocked() const {
    if (const std::optional<bool> locked = logindLockedHint())
        return locked;
    return screenSaverActive();
}

std::optional<QDBusConnection> X11SystemState::connect(Bus &bus) const {
    if (!bus.name.isEmpty()) {
        QDBusConnection existing(bus.name);
        if (existing.isConnected())
            return existing;
        // The bus went away; try afresh below.
        QDBusConnection::disconnectFromBus(bus.name);
        bus.name.clear();
    }
    // Without an address there is no session bus: libdbus would otherwise start one of its own.
    if (!bus.system && bus.address.isEmpty())
        return std::nullopt;
    const QString name = QStringLiteral("tavlo-x11-%1-%2")
                             .arg(bus.system ? QStringLiteral("system") : QStringLiteral("session"))
                             .arg(quintptr(this), 0, 16);
    QDBusConnection connection = bus.address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                                                       : QDBusConnection::connectToBus(bus.address, name);
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return std::nullopt;
    }
    bus.name = name;
    return connection;
}

std::optional<bool> X11SystemState::logindLockedHint() const {
    const std::optional<QDBusConnection> bus = connect(m_system);
    if (!bus)
        return std::nullopt;
    QDBusMessage find = QDBusMessage::createMethodCall(login1Service, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("GetSessionByPID"));
    find << quint32(QCoreApplication::applicationPid());
    const std::optional<QDBusObjectPath> session =
        onlyArgument<QDBusObjectPath>(bus->call(find, QDBus::Block, Clock::toMilliseconds(callTimeout)));
    if (!session || session->path().isEmpty())
        return std::nullopt;

    QDBusMessage get = QDBusMessage::createMethodCall(
        login1Service, session->path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    const std::optional<QDBusVariant> value =
        onlyArgument<QDBusVariant>(bus->call(get, QDBus::Block, Clock::toMilliseconds(callTimeout)));
    if (!value || value->variant().metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value->variant().toBool();
}

std::optional<bool> X11SystemState::screenSaverActive() const {
    const std::optional<QDBusConnection> bus = connect(m_session);
    if (!bus)
        return std::nullopt;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(screenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       screenSaverService, QStringLiteral("GetActive"));
    return onlyArgument<bool>(bus->call(call, QDBus::Block, Clock::toMilliseconds(callTimeout)));
}

bool X11SystemState::prefersReducedMotion() const {
    // The setting changes rarely and the answer sits on the animation path: asked once.
    if (!m_reducedMotion)
        m_reducedMotion = readReducedMotion();
    return *m_reducedMotion;
}

bool X11SystemState::readReducedMotion() const {
    const std::optional<QDBusConnection> bus = connect(m_session);
    if (!bus)
        return false;
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    const std::optional<QDBusVariant> value =
        onlyArgument<QDBusVariant>(bus->call(read, QDBus::Block, Clock::toMilliseconds(callTimeout)));
    if (!value)
        return false;
    // Portals of every version wrap the value in one more variant than the signature says.
    QVariant setting = value->variant();
    if (setting.metaType() == QMetaType::fromType<QDBusVariant>())
        setting = qvariant_cast<QDBusVariant>(setting).variant();
    if (setting.metaType() != QMetaType::fromType<bool>())
        return false;
    return !setting.toBool();
}
