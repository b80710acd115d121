#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "Platform/AccessibilityStatus.h"

#include <QDBusMessage>
#include <QObject>
#include <QSet>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The session's accessibility switch (org.a11y.Status.IsEnabled of the bus launcher on the
// session bus) and why it is off, with every call asynchronous and held to a deadline on the
// clock. Read once at start, then followed through the launcher's PropertiesChanged signal and
// its changes of owner, so a switch made elsewhere and a launcher that starts or stops later
// show without a restart.
//
// No bus: the launcher is activated on demand where it is installed, so a call that finds no
// such service, or no answer, means it is missing. Refused: after our Set the launcher falls back
// to false (without a settings service it can't keep the value). Its settings backend holds our
// value until the service's refusal comes back, after the Set's own answer, so a read at once can
// still say true: a switch-on waits out keepDeadline (a fall-back ends the wait early) and then
// reads the switch back.
//
// Applications it can't see: when the switch turns on while we run, the processes with windows
// running at that moment that don't appear on the accessibility bus (toolkits that read the
// switch only at their start) are remembered until they exit.
class X11AccessibilityStatus final : public QObject, public AccessibilityStatus {
    Q_OBJECT

public:
    // `windowedPids` lists the processes that have windows now.
    X11AccessibilityStatus(Clock &clock, std::function<QSet<std::int32_t>()> windowedPids, QObject *parent = nullptr);
    ~X11AccessibilityStatus() override;

    // How long one call to the launcher may take.
    static constexpr Clock::Duration callDeadline = Clock::seconds(0.4);
    // After the switch turns on, how long applications get to join the bus before they count as
    // unseen.
    static constexpr Clock::Duration joinGrace = Clock::seconds(2.0);
    // How often the unseen set is checked for processes that exited.
    static constexpr Clock::Duration exitCheckPeriod = Clock::seconds(2.0);
    // After the launcher answered our Set, how long it may still fall back to off.
    static constexpr Clock::Duration keepDeadline = Clock::seconds(1.0);

    // While a switch-on waits to see whether the launcher keeps it, the state shown is the one
    // before it: "on" is said only once it stuck.
    AccessibilityState state() const override { return m_switchingOn > 0 ? m_toldState : m_state; }
    QCoro::Task<AccessibilityState> switchOn() override;
    QList<std::int32_t> unseenApplications() const override;

    // Whether the first read has answered, and how many looks for unseen applications ended
    // (tests wait for them).
    bool isKnown() const { return m_known; }
    int lookups() const { return m_lookups; }
    // Whether a switch-on is waiting to see the launcher keep the switch (tests let its deadline
    // pass).
    bool isWaitingForKeep() const { return !m_keepWaits.empty(); }
    // What the launcher said last, also while a switch-on holds it back from state().
    AccessibilityState stateAsSaid() const { return m_state; }

private slots:
    void onPropertiesChanged(const QDBusMessage &message);
    void onLauncherChanged(const QString &service, const QString &oldOwner, const QString &newOwner);

private:
    // A call to the launcher; none when it didn't answer in time.
    QCoro::Task<std::optional<QDBusMessage>> ask(QDBusMessage message);
    QCoro::Task<> read();
    // switchOn() without its end: what it learns is held until then.
    QCoro::Task<> trySwitchOn();
    void learn(const QDBusMessage &answer);
    void switched(bool on);
    QCoro::Task<> findUnseen(QSet<std::int32_t> open);
    // The processes on the accessibility bus; none when the registry couldn't be asked.
    QCoro::Task<std::optional<QSet<std::int32_t>>> pidsOnBus();
    void dropExited();
    // Tells onChange when the state or the unseen set differs from what it was last told; not
    // while a switch-on is under way (its own end tells).
    void tellChange();
    // Resumes after keepDeadline, or as soon as the launcher falls back to off or goes.
    struct KeepAwaiter;
    KeepAwaiter keptOrFellBack();
    void endKeepWait(HeldWaits::Id id);
    void endKeepWaits();

    Clock &m_clock;
    std::function<QSet<std::int32_t>()> m_windowedPids;
    AccessibilityState m_state = AccessibilityState::off;
    std::optional<bool> m_enabled;
    bool m_known = false;
    bool m_refused = false;
    // how often the switch was seen to fall back to off
    int m_fallBacks = 0;
    // switch-ons under way
    int m_switchingOn = 0;
    int m_reads = 0;
    QSet<std::int32_t> m_unseen;
    bool m_told = false;
    int m_lookups = 0;
    AccessibilityState m_toldState = AccessibilityState::off;
    QSet<std::int32_t> m_toldUnseen;
    RepeatingTimer m_exitCheck;
    struct KeepWait {
        HeldWaits::Id id;
        std::coroutine_handle<> handle;
        Clock::TimerId timer;
    };
    // (before m_waits, which ends them when it goes)
    std::vector<KeepWait> m_keepWaits;
    // the calls, probes and the grace wait after a switch-on end with us
    HeldWaits m_waits;
    Lifetime m_lifetime;
};
