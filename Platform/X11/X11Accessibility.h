#pragma once

#include "Platform/Desktop.h"

#include <QStringList>

#include <memory>
#include <optional>

class AtspiCore;
class Clock;
class X11Connection;

// The focused element and its attributes over AT-SPI2, the session's accessibility bus.
//
// The bus's address comes from the session bus (org.a11y.Bus); the connection is made on first
// use and made again on the next call after it was lost. While a dictation holds a lease
// (followFocus()) the focus is followed through the registry's object:state-changed:focused
// events; a read that finds no followed element of the application still focused asks the
// toolkit to search the application's active window for the focused state (Collection), and
// walks the window where the toolkit can't search. Window titles come from EWMH
// on the X connection, so they work also for applications not on the bus.
//
// Every call on the accessibility bus is awaited, with its deadline (the element's messaging
// timeout) on the clock: an application or registry that never answers costs the caller that
// long and never holds the main loop. So are the calls to the bus launcher (the bus's address,
// the switch). Calls still out when this object goes end then, their callers answered with
// nothing (elements with invalidElement). The connection is made at construction and again
// after it was lost; QtDBus makes it in one blocking call, so it is made only once the bus has
// answered a probe of our own (DBusServerProbe.h): a stopped bus costs the probe's deadline, not
// libdbus's 25 s.
//
// Offsets are the toolkit's own: AT-SPI counts characters, except Qt's bridge, which passes its
// UTF-16 positions through. Ranges are passed on as they come; only texts are read, and only
// the ranges asked for, so a long document costs what a short one does.
//
// Our own process is answered from Qt's in-process accessibility: our bridge answers D-Bus on
// the main thread, which would be blocked in the call to it.
//
// Values, selections and password contents are never logged. Main thread only; the connection
// must outlive this object (elements answer invalidElement once it is gone).
class X11Accessibility final : public Accessibility {
public:
    X11Accessibility(X11Connection &connection, Clock &clock);
    ~X11Accessibility() override;
    X11Accessibility(const X11Accessibility &) = delete;
    X11Accessibility &operator=(const X11Accessibility &) = delete;

    // XTEST is present, the accessibility bus is connected and its IsEnabled is on, as last
    // learnt: asks nobody. What isn't known yet (just after construction, after the bus was
    // lost) is asked for on the side and reads as false until it is in. `prompt` turns IsEnabled
    // on, on the side: Qt and browser engines expose their trees only then. IsEnabled is read
    // once per bus launcher and then followed through its PropertiesChanged signal, so a change
    // made elsewhere shows once that signal has been delivered (on the event loop).
    bool isProcessTrusted(bool prompt) override;
    // The same once what it rests on is known: waits for the connection and the switch (and,
    // with `prompt`, the switch turned on) within their deadlines.
    QCoro::Task<bool> checkTrusted(bool prompt) override;
    AXElementRef applicationElement(std::int32_t pid) override;
    AXElementRef systemWideElement() override;
    // Counted from the registry's focus events while the focus is followed.
    std::optional<std::uint64_t> focusChanges() const override;
    // Registers for the focus events with the registry while a lease is held (and the registry
    // has confirmed it): never while Tavlo is idle, since every accessible application then
    // sends to the registry on each key.
    std::shared_ptr<void> followFocus() override;
    // Whether the focus is followed also while nobody holds a lease (false at first: it costs
    // every accessible application a message to the registry on each key, measured in
    // bench/X11KeystrokeBench). Without it a dictation's first lookup searches the target.
    void setFollowingWhileIdle(bool follow);

    // How long calls wait for an application when its element has no timeout of its own.
    static constexpr Clock::Duration defaultMessagingTimeout = Clock::milliseconds(800);
    // The most nodes one search for the focused element visits (browser trees are large).
    static constexpr int walkLimit = 5000;

    // A toolkit's text offset as a UTF-16 position in `value`, clamped to the value: Qt's bridge
    // passes its own UTF-16 positions through, every other toolkit counts code points.
    static qsizetype utf16Offset(const QString &value, std::int64_t offset, bool countsUtf16);

    // Where an element of another application is on the accessibility bus; nothing for any other
    // element (one of our own, a window, the session).
    struct BusObject {
        QString service;
        QString path;
    };
    static std::optional<BusObject> busObject(const AXElement &element);
    // The name of the connection to the accessibility bus (QDBusConnection(name)); empty while
    // there is none.
    QString busConnectionName() const;

    // The destinations of the latest calls made on the accessibility bus (at most
    // callRecordLimit), oldest first.
    QStringList callDestinations() const;
    static constexpr qsizetype callRecordLimit = 1000;

private:
    std::shared_ptr<AtspiCore> m_core;
    std::shared_ptr<void> m_idleFollowing;
};
