#include "Platform/X11/X11Appearance.h"

#include "Base/Detached.h"
#include "Base/Diagnostics.h"
#include "Platform/X11/DBusServerProbe.h"
#include "Platform/X11/X11Connection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaType>
#include <QtEndian>

#include <xcb/xcb.h>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

constexpr std::uint32_t prefersDark = 1;
constexpr std::uint32_t prefersLight = 2;

// The colour scheme in a setting's value: a uint32, inside as many variants as the portal wraps
// it in (Read adds one more than its signature says; the signal doesn't).
std::optional<std::uint32_t> schemeOf(QVariant value) {
    for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    if (value.metaType() == QMetaType::fromType<uint>())
        return value.toUInt();
    if (value.metaType() == QMetaType::fromType<int>() && value.toInt() >= 0)
        return std::uint32_t(value.toInt());
    return std::nullopt;
}

} // namespace

X11Appearance::X11Appearance(X11Connection &connection, Clock &clock, QString busAddress)
    : m_connection(connection), m_clock(clock), m_busAddress(std::move(busAddress)), m_waits(clock) {}

X11Appearance::~X11Appearance() {
    m_lifetime.end();
    m_waits.end();
    if (m_portalTimer)
        m_clock.cancel(m_portalTimer);
    if (m_listener)
        m_connection.removeListener(m_listener);
    if (!m_busName.isEmpty())
        QDBusConnection::disconnectFromBus(m_busName);
}

void X11Appearance::start() {
    readThemeName();
    watchSettingsOwner();

    // Without an address there is no session bus: libdbus would otherwise start one of its own.
    if (m_busAddress.isEmpty()) {
        m_portalSettled = true;
        return;
    }
    // The portal's deadline counts from here, the bus's own answer to the probe included.
    m_portalTimer = m_clock.schedule(portalLimit, [this] {
        m_portalTimer = 0;
        if (!m_portalSettled) {
            Diagnostics::write(QStringLiteral("appearance: the settings portal did not answer in time"));
            settlePortal(std::nullopt);
        }
    });
    startDetached(connectPortal());
}

QCoro::Task<> X11Appearance::connectPortal() {
    const Lifetime::Watch alive = m_lifetime.watch();
    const QString name = QStringLiteral("tavlo-appearance-%1").arg(quintptr(this), 0, 16);
    BusConnection made = co_await connectWhenAnswering(m_waits, m_busAddress, name, portalLimit);
    if (!alive)
        co_return;
    if (!made.connection) {
        Diagnostics::write(QStringLiteral("appearance: the session bus ") + made.failure);
        if (!m_portalSettled)
            settlePortal(std::nullopt);
        co_return;
    }
    QDBusConnection bus = *made.connection;
    m_busName = name;
    // Listening first, so a change made while the read is on its way is not lost.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    // Debian 12's portal offers Read only (ReadOne came later).
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceNamespace << colorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        onPortalReply(call->reply());
    });
}

bool X11Appearance::isDark() const {
    switch (source()) {
    case Source::portal:
        return *m_scheme == prefersDark;
    case Source::gtkTheme:
        return m_themeName->endsWith(QStringLiteral("-dark"), Qt::CaseInsensitive);
    case Source::none:
        break;
    }
    return false;
}

X11Appearance::Source X11Appearance::source() const {
    if (m_scheme && (*m_scheme == prefersDark || *m_scheme == prefersLight))
        return Source::portal;
    if (m_themeName && !m_themeName->isEmpty())
        return Source::gtkTheme;
    return Source::none;
}

void X11Appearance::onPortalReply(const QDBusMessage &reply) {
    if (m_portalSettled)
        return; // too late: the signal keeps it current from here on
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        settlePortal(std::nullopt);
        return;
    }
    settlePortal(schemeOf(reply.arguments().constFirst()));
}

void X11Appearance::settlePortal(std::optional<std::uint32_t> scheme) {
    if (m_portalTimer)
        m_clock.cancel(std::exchange(m_portalTimer, 0));
    m_portalSettled = true;
    update([&] { m_scheme = scheme; });
}

void X11Appearance::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value) {
    if (nameSpace != appearanceNamespace || key != colorSchemeKey)
        return;
    // A change is an answer too: a read still on its way is older.
    if (m_portalTimer)
        m_clock.cancel(std::exchange(m_portalTimer, 0));
    m_portalSettled = true;
    update([&] { m_scheme = schemeOf(value.variant()); });
}

void X11Appearance::update(const std::function<void()> &change) {
    const bool wasDark = isDark();
    const Source wasFrom = source();
    change();
    if (isDark() != wasDark || source() != wasFrom)
        emit changed();
}

void X11Appearance::readThemeName() {
    if (m_connection.isBroken())
        return;
    xcb_connection_t *c = m_connection.xcb();
    const int screen = 0;
    const xcb_atom_t selection = m_connection.atom(QByteArrayLiteral("_XSETTINGS_S") + QByteArray::number(screen));
    const xcb_atom_t property = m_connection.atom(QByteArrayLiteral("_XSETTINGS_SETTINGS"));
    if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
        return;
    const auto owner = m_connection.reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(c, selection));
    m_owner = owner ? owner->owner : 0;
    std::optional<QString> name;
    if (m_owner) {
        // The whole property: a settings manager's list is a few kilobytes at most.
        const auto value =
            m_connection.reply(xcb_get_property_reply, xcb_get_property(c, 0, m_owner, property, property, 0, 1 << 16));
        if (value && value->format == 8) {
            const QByteArray data(static_cast<const char *>(xcb_get_property_value(value.get())),
                                  xcb_get_property_value_length(value.get()));
            name = xsettingsString(data, QByteArrayLiteral("Net/ThemeName"));
        }
    }
    update([&] { m_themeName = name; });
}

void X11Appearance::watchSettingsOwner() {
    if (!m_owner || m_connection.isBroken())
        return;
    // The manager rewrites its property on each change. A manager that starts after us is not
    // seen: its announcement comes on the root window, whose events the backend's other parts own.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection.xcb(), m_owner, XCB_CW_EVENT_MASK, &mask);
    m_connection.flush();
    const xcb_atom_t property = m_connection.atom(QByteArrayLiteral("_XSETTINGS_SETTINGS"));
    m_listener = m_connection.addListener(X11Connection::EventKind::core, [this, property](const auto &event) {
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return;
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (notify.window == m_owner && notify.atom == property)
            readThemeName();
    });
}

std::optional<QString> X11Appearance::xsettingsString(const QByteArray &data, const QByteArray &name) {
    // Byte order, 3 bytes of padding, serial, the number of settings; then each setting: type
    // (0 integer, 1 string, 2 colour), a pad byte, the name's length (16 bits), the name padded
    // to 4 bytes, the serial of its last change, and its value.
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    if (size < 12)
        return std::nullopt;
    const bool bigEndian = bytes[0] == 1;
    const auto card16 = [&](qsizetype at) {
        return bigEndian ? qFromBigEndian<quint16>(bytes + at) : qFromLittleEndian<quint16>(bytes + at);
    };
    const auto card32 = [&](qsizetype at) {
        return bigEndian ? qFromBigEndian<quint32>(bytes + at) : qFromLittleEndian<quint32>(bytes + at);
    };
    const auto padded = [](qsizetype n) { return (n + 3) & ~qsizetype(3); };
    const quint32 count = card32(8);
    qsizetype at = 12;
    for (quint32 i = 0; i < count; ++i) {
        if (at + 4 > size)
            return std::nullopt;
        const unsigned type = bytes[at];
        const qsizetype nameLength = card16(at + 2);
        const qsizetype nameAt = at + 4;
        at = nameAt + padded(nameLength) + 4; // past the name and the serial
        if (at > size)
            return std::nullopt;
        const QByteArrayView settingName(data.constData() + nameAt, nameLength);
        switch (type) {
        case 0: // integer
            at += 4;
            break;
        case 1: { // string
            if (at + 4 > size)
                return std::nullopt;
            const qsizetype length = card32(at);
            const qsizetype valueAt = at + 4;
            if (length > size - valueAt)
                return std::nullopt;
            if (settingName == name)
                return QString::fromUtf8(data.constData() + valueAt, length);
            at = valueAt + padded(length);
            break;
        }
        case 2: // colour: four 16-bit channels
            at += 8;
            break;
        default:
            return std::nullopt;
        }
        if (at > size)
            return std::nullopt;
    }
    return std::nullopt;
}
