#pragma once

#include "Base/Clock.h"
#include "Base/SharedTask.h"
#include "Platform/Desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class X11Connection;

// The accessibility bus's names and values, and the X11 backend's connection to that bus, which
// X11Accessibility's elements share. Private to the backend: no part of the desktop boundary.

inline const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
inline const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
inline const QString registryInterface = QStringLiteral("org.a11y.atspi.Registry");
inline const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
inline const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
inline const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
inline const QString collectionInterface = QStringLiteral("org.a11y.atspi.Collection");
inline const QString applicationInterface = QStringLiteral("org.a11y.atspi.Application");
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString busService = QStringLiteral("org.a11y.Bus");
inline const QString busPath = QStringLiteral("/org/a11y/bus");
inline const QString statusInterface = QStringLiteral("org.a11y.Status");
inline const QString dbusService = QStringLiteral("org.freedesktop.DBus");
inline const QString dbusPath = QStringLiteral("/org/freedesktop/DBus");
inline const QString dbusInterface = QStringLiteral("org.freedesktop.DBus");

// AT-SPI's state bits and roles that matter here (atspi-constants).
enum class AtspiState : int { active = 1, defunct = 6, editable = 7, focused = 12, multiLine = 17, singleLine = 26 };
enum AtspiRole : std::uint32_t {
    roleTerminal = 60,
    roleText = 61,
    rolePasswordText = 40,
    roleParagraph = 73,
    roleEntry = 79,
    roleDocumentText = 94,
};

struct StateSet {
    std::uint64_t bits = 0;
    bool has(AtspiState state) const { return (bits >> static_cast<int>(state)) & 1U; }
};

struct ObjectRef {
    QString service;
    QString path;
    bool operator==(const ObjectRef &) const = default;
};

// The (service, path) pairs of a reply of signature a(so): children, matches; none for another.
std::optional<QList<ObjectRef>> refsOf(const QVariant &value);

struct CallResult {
    AXError error = AXError::success;
    QList<QVariant> arguments;
    bool ok() const { return error == AXError::success; }
};

// One piece of work several callers may need at once (connecting, reading the switch): the
// first runs it, the others wait for its end. Every wait it ends is bounded by the work's own
// deadlines.
struct Gate {
    bool busy = false;
    std::vector<std::coroutine_handle<>> waiters;

    auto ended() {
        struct Awaiter {
            Gate &gate;
            bool await_ready() const noexcept { return !gate.busy; }
            void await_suspend(std::coroutine_handle<> handle) { gate.waiters.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }
    void open() {
        busy = false;
        for (const std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            waiter.resume();
    }
};

// The connection to the accessibility bus and what is known about it. Shared with the elements
// through weak pointers, so an element that outlives the backend answers invalidElement.
class AtspiCore : public QObject, public std::enable_shared_from_this<AtspiCore> {
    Q_OBJECT

public:
    AtspiCore(X11Connection &connection, Clock &onClock)
        : x11(connection), clock(onClock), ownPid(std::int32_t(QCoreApplication::applicationPid())), m_waits(onClock) {
        followSessionSwitch();
    }
    // Calls to the bus launcher (its address, the switch) wait this long.
    static constexpr Clock::Duration launcherDeadline = Clock::seconds(0.4);
    ~AtspiCore() override {
        dropBus();
        QDBusConnection::sessionBus().disconnect(busService, busPath, propertiesInterface,
                                                 QStringLiteral("PropertiesChanged"), this,
                                                 SLOT(onStatusChanged(QDBusMessage)));
    }

    X11Connection &x11;
    Clock &clock;
    const std::int32_t ownPid;
    QStringList destinations;

    std::weak_ptr<AtspiCore> weak() { return weak_from_this(); }
    // The backend goes: every call and probe still out ends now (its callers resumed with
    // nothing), so no coroutine is left holding the core; later calls end at once.
    void close() { m_waits.end(); }
    bool closed() const { return m_waits.ended(); }
    // Focus events seen; none while the focus isn't followed (no lease, no connection, or the
    // registry hasn't confirmed the registration yet).
    std::optional<std::uint64_t> focusChanges() const {
        return m_busName.isEmpty() || !m_registered ? std::nullopt : std::optional(m_focusChanges);
    }
    // Follows the focus while the answer is held.
    std::shared_ptr<void> follow();
    const QString &busName() const { return m_busName; }

    // The session's IsEnabled, read once and then followed; none when the launcher can't be
    // reached (no answer within launcherDeadline).
    QCoro::Task<std::optional<bool>> sessionEnabled();
    QCoro::Task<bool> setSessionEnabled();
    // Switches IsEnabled on when it is off.
    QCoro::Task<> enable();
    // XTEST, the bus connected and IsEnabled on: what isn't known yet is asked for.
    QCoro::Task<bool> trusted();
    // The same as last learnt, asking nobody; what isn't known yet is asked for on the side
    // (false until the answer is in).
    bool trustedAsKnown();
    void learn();

    // Calls on the accessibility bus, awaited, each within `timeout` on the clock
    // (cannotComplete after it). Every call keeps the core alive until it ends.
    // A read asked again while the same one is still out takes that one's answer (within its
    // own deadline): reads that go out together (a field's role for two of its attributes, its
    // state for its role and for the focus) cost the application, busy with the user's keys, one
    // answer each.
    QCoro::Task<CallResult> call(ObjectRef target, QString interface, QString method, QVariantList arguments,
                                 Clock::Duration timeout);
    QCoro::Task<CallResult> property(ObjectRef target, QString interface, QString name, Clock::Duration timeout);
    QCoro::Task<std::pair<AXError, StateSet>> states(ObjectRef target, Clock::Duration timeout);
    QCoro::Task<std::pair<AXError, QList<ObjectRef>>> children(ObjectRef target, Clock::Duration timeout);

    QCoro::Task<std::optional<std::int32_t>> pidOf(QString service);
    QCoro::Task<std::optional<QString>> applicationService(std::int32_t pid);
    void forgetApplication(std::int32_t pid) { m_appByPid.remove(pid); }

    // The focused element of an application (`pid`), or of the whole session (nothing).
    QCoro::Task<AXResult> focusedElement(std::optional<std::int32_t> pid, Clock::Duration timeout);
    AXResult focusedWindow(std::int32_t pid);

public slots:
    void onStateChanged(const QDBusMessage &message);
    void onStatusChanged(const QDBusMessage &message);
    void onLauncherChanged() {
        ++m_enabledChanges;
        m_enabled.reset();
    }

private:
    void followSessionSwitch();

    // The connection, made when there is none (once at a time, the other callers waiting for
    // that attempt).
    QCoro::Task<std::optional<QDBusConnection>> bus();
    std::optional<QDBusConnection> connected();
    QCoro::Task<std::optional<QDBusConnection>> connectBus();
    void unreachable(const QString &message);
    QCoro::Task<std::optional<QDBusMessage>> askLauncher(QDBusMessage message);
    void registerFocusEvents(QDBusConnection connection);
    void deregisterFocusEvents(QDBusConnection connection);
    void unfollow();
    void dropBus();
    QCoro::Task<AXResult> walk(QString service, std::int32_t pid, Clock::Duration timeout);
    QCoro::Task<std::pair<AXError, QList<ObjectRef>>> focusedWithin(ObjectRef scope, Clock::Duration timeout);
    // Whether the element has a text interface; nothing when it didn't answer within `timeout`.
    QCoro::Task<std::optional<bool>> hasText(ObjectRef target, Clock::Duration timeout);
    // A field found by a search: remembered for the application's next lookup.
    AXResult fieldFound(const ObjectRef &ref, std::int32_t pid) {
        m_fieldByService.insert(ref.service, ref);
        return AXResult{AXError::success, elementFor(ref, pid)};
    }
    AXElementRef elementFor(const ObjectRef &ref, std::int32_t pid);
    QCoro::Task<CallResult> send(ObjectRef target, QString interface, QString method, QVariantList arguments,
                                 Clock::Duration timeout);

    QString m_busName;
    std::optional<QDBusConnection> m_connection; // the one named m_busName, while there is one
    // the reads out now, by what they ask (readKey)
    QHash<QString, SharedTask<CallResult>> m_readsOut;
    int m_generation = 0;
    bool m_reportedUnreachable = false;
    QHash<QString, std::int32_t> m_pidByService;
    QHash<std::int32_t, QString> m_appByPid;
    // the field each application's last search found (by its bus name)
    QHash<QString, ObjectRef> m_fieldByService;
    std::optional<ObjectRef> m_followed;
    // The session's IsEnabled as last read or announced; none until read, and again after the
    // bus launcher changed hands (a new one has a value of its own).
    std::optional<bool> m_enabled;
    // Counts what changed m_enabled, so a read that ends after a newer value keeps it.
    int m_enabledChanges = 0;
    Gate m_connecting;
    Gate m_reading;
    std::uint64_t m_focusChanges = 0;
    // Leases held on following the focus, and whether the registry confirmed our registration
    // on the current connection.
    int m_followers = 0;
    bool m_registered = false;
    // every call to another program and every probe, so that close() can end them
    HeldWaits m_waits;
};

// The focused element of our own process, from Qt's in-process accessibility (made where the
// elements are).
AXResult ownFocusedElement(const std::weak_ptr<AtspiCore> &core, std::int32_t pid);
