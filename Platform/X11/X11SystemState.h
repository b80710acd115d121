#pragma once

#include "Base/Clock.h"
#include "Platform/Desktop.h"

#include <QString>

#include <optional>

class X11Connection;
class X11Input;
class QDBusConnection;

// Permissions, secure input and the session's lock state for an X session, as the closest true
// answers Linux has:
// - listening to the keyboard needs no permission, only XInput 2.1 (raw events whatever grabs
//   are held); there is no prompt to ask for it;
// - the microphone is "authorized" while there is an audio input to capture from;
// - the fn stand-in key is in use elsewhere when another client holds a passive grab on it (a
//   global shortcut of the desktop or of a hot-key tool), found as our own hot keys find theirs;
// - secure input is another client's keyboard grab, which keeps our hot keys from firing. Its
//   holder can't be known;
// - the screen lock comes from logind's LockedHint of our session, else the ScreenSaver service.
//   Every D-Bus call waits at most 250 ms and is not retried; no answer reads as unknown;
// - reduced motion is the settings portal's enable-animations turned off, read once.
class X11SystemState final : public SystemState {
public:
    // The buses are the ones DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS name now (the
    // system's own when unset); they are connected on first use.
    // `input` knows the key that plays fn; it must outlive this.
    X11SystemState(X11Connection &connection, const X11Input &input);
    ~X11SystemState() override;
    X11SystemState(const X11SystemState &) = delete;
    X11SystemState &operator=(const X11SystemState &) = delete;

    bool listenEventAccess() const override;
    void requestListenEventAccess() override {}
    MicrophoneAuthorization microphoneAuthorization() const override;
    void requestMicrophoneAccess(std::function<void(bool granted)> completion) override;
    // 0 while no other client grabs the key that plays fn, 1 while one does; nothing when it
    // can't be told (no connection, the key not on the keyboard). Probes with a grab of our own,
    // released at once.
    std::optional<int> fnKeyUsage() const override;
    // Probes with a grab of our own, released at once; see the .cpp.
    bool secureEventInputIsOn() const override;
    std::optional<bool> screenIsLocked() const override;
    std::optional<std::int32_t> secureInputOwnerPID() const override { return std::nullopt; }
    bool prefersReducedMotion() const override;

    // How long one D-Bus call may wait.
    static constexpr Clock::Duration callTimeout = Clock::milliseconds(250);

private:
    struct Bus {
        QString address; // empty: the system's default for this kind of bus
        bool system = false;
        QString name; // our connection's name while connected
    };
    std::optional<QDBusConnection> connect(Bus &bus) const;
    std::optional<bool> logindLockedHint() const;
    std::optional<bool> screenSaverActive() const;
    bool readReducedMotion() const;

    X11Connection &m_connection;
    const X11Input &m_input;
    mutable Bus m_system;
    mutable Bus m_session;
    mutable std::optional<bool> m_reducedMotion;
};
