#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class X11Connection;
class QDBusMessage;

// Whether the desktop wants dark windows, as a Linux session tells it:
// 1. the settings portal's `org.freedesktop.appearance` `color-scheme` (1 dark, 2 light, 0 no
//    preference), read once and followed through its SettingChanged signal;
// 2. without a preference there, the GTK theme's name from XSETTINGS (`Net/ThemeName`): a name
//    ending in "-dark" is dark. Followed as the settings manager rewrites it;
// 3. light.
// A plain window-manager session often has neither a portal nor a settings manager.
//
// The portal is asked without waiting: until it answers (or `portalLimit` passes on the clock)
// the theme's name decides.
class X11Appearance final : public QObject {
    Q_OBJECT

public:
    enum class Source { portal, gtkTheme, none };

    // `busAddress`: the session bus (empty: none, the portal is not asked).
    X11Appearance(X11Connection &connection, Clock &clock, QString busAddress);
    ~X11Appearance() override;
    X11Appearance(const X11Appearance &) = delete;
    X11Appearance &operator=(const X11Appearance &) = delete;

    // Reads the theme's name at once and asks the portal, on the side: the session bus is
    // connected to only once it has answered a probe (QtDBus connects in one blocking call);
    // `changed` tells each later change.
    void start();

    bool isDark() const;
    // Which of the three decided.
    Source source() const;
    // The portal answered, failed or ran out of time.
    bool portalSettled() const { return m_portalSettled; }

    // How long the portal may take to answer the first read.
    static constexpr Clock::Duration portalLimit = std::chrono::seconds(1);

    // The string setting `name` of an XSETTINGS property's contents; none when it is missing,
    // not a string, or the data is cut short.
    static std::optional<QString> xsettingsString(const QByteArray &data, const QByteArray &name);

signals:
    // isDark() (or its source) changed.
    void changed();

private slots:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    QCoro::Task<> connectPortal();
    void onPortalReply(const QDBusMessage &reply);
    void settlePortal(std::optional<std::uint32_t> scheme);
    void readThemeName();
    void watchSettingsOwner();
    void update(const std::function<void()> &change);

    X11Connection &m_connection;
    Clock &m_clock;
    QString m_busAddress;
    QString m_busName; // our connection's name while connected
    Clock::TimerId m_portalTimer = 0;
    bool m_portalSettled = false;
    std::optional<std::uint32_t> m_scheme; // the portal's colour scheme, once known
    std::optional<QString> m_themeName;
    std::uint32_t m_owner = 0; // the XSETTINGS manager's window, 0 without one
    std::uint64_t m_listener = 0;
    Lifetime m_lifetime;
    HeldWaits m_waits; // the bus's probe, ended when this goes
};
