#pragma once

#include "Base/Clock.h"
#include "Platform/Desktop.h"

#include <QString>

#include <memory>
#include <optional>

class X11Connection;
class X11Input;
class SessionFollower;

// Permissions, secure input and the session's lock state for an X session, as the closest true
// answers Linux has:
// - listening to the keyboard needs no permission, only XInput 2.1 (raw events whatever grabs
//   are held); there is no prompt to ask for it;
// - the microphone is "authorized" while there is an audio input to capture from;
// - the fn stand-in key is in use elsewhere when another client holds a passive grab on it (a
//   global shortcut of the desktop or of a hot-key tool), found as our own hot keys find theirs;
// - secure input is another client's keyboard grab, which keeps our hot keys from firing. Its
//   holder can't be known;
// - the screen lock comes from logind's LockedHint of our session, else the ScreenSaver service;
// - reduced motion is the settings portal's enable-animations turned off, read once.
//
// The lock state and reduced motion are followed, and screenIsLocked() and prefersReducedMotion()
// answer from what was last heard, asking nobody. Following starts when this is made, so that the
// first periodic check and the start-up preference find their answers in; what it asks waits for
// the event loop anyway. Logind's session is looked up once, its LockedHint read and then followed
// through PropertiesChanged; when logind gives no answer, the screen saver's GetActive is read and
// followed through ActiveChanged. Every call is awaited within callTimeout on the clock, and each
// bus is connected to only once it has answered a probe of our own (DBusServerProbe.h): a service
// or a bus daemon that never answers leaves the answer unknown (said once in the log) and never
// holds the loop. The lock state is unknown until an answer is in, and again once the bus it came
// from is found gone; that query then starts following afresh. While neither source gave an
// answer, a query asks them again, at most once per askAgainAfter: a screen saver may start after
// Tavlo does.
class X11SystemState final : public SystemState {
public:
    // The buses are the ones DBUS_SYSTEM_BUS_ADDRESS and DBUS_SESSION_BUS_ADDRESS name now (the
    // system's own when unset). `input` knows the key that plays fn; it and `clock` must outlive
    // this.
    X11SystemState(X11Connection &connection, const X11Input &input, Clock &clock);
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
    // False until the portal's answer is in.
    bool prefersReducedMotion() const override;
    // Told once, when the portal's read has ended (an answer or none). Without a session bus it
    // has ended before anyone could be told: the answer is then false from the start.
    std::unique_ptr<Monitor> monitorReducedMotion(std::function<void()> handler) override;

    // The lock's sources have been asked: an answer is in, or none gave one. False again while
    // it is followed afresh after a bus was lost.
    bool screenLockSettled() const;

    // How long one D-Bus call (or a bus's probe) may wait.
    static constexpr Clock::Duration callTimeout = Clock::milliseconds(250);
    // How long a lock state that nobody gave is left unasked.
    static constexpr Clock::Duration askAgainAfter = Clock::seconds(10);

private:
    X11Connection &m_connection;
    const X11Input &m_input;
    std::unique_ptr<SessionFollower> m_follower;
};
