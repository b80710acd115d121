#include "Tavlo/Controllers/SecureInputWatch.h"

#include "Indicators/Api/PillState.h"
#include "Platform/SecureInput.h"
#include "Tavlo/Controllers/ControllerViews.h"
#include "Tavlo/Models/WindowPresenter.h"
#include "Tavlo/System/Log.h"

#include <QFile>

using namespace Qt::StringLiterals;

SecureInputWatch::SecureInputWatch(Desktop &desktop, Clock &clock, Indicator &indicator, Alerts &alerts,
                                   WindowPresenter &windows)
    : m_desktop(desktop), m_clock(clock), m_indicator(indicator), m_alerts(alerts), m_windows(windows) {}

SecureInputWatch::~SecureInputWatch() {
    m_lifetime.end();
    m_timer.cancel();
}

void SecureInputWatch::start() {
    m_timer.start(m_clock, period, [this] { check(); });
}

std::optional<SecureInputWatch::Holder> SecureInputWatch::blockingHolder() {
    if (!SecureInput::isOn(m_desktop) || SecureInput::screenIsLocked(m_desktop))
        return std::nullopt;
    // A menu of ours grabs the keyboard while it is open.
    if (ownPopupOpen())
        return std::nullopt;
    // Only now is the owner looked up: on X11 that reads every client.
    Holder owner = SecureInput::owner(m_desktop);
    const std::optional<RunningApplication> front = m_desktop.workspace().frontmostApplication();
    const bool blocks = owner ? !front || front->pid != owner->pid : front.has_value();
    if (!blocks)
        return std::nullopt;
    return owner;
}

void SecureInputWatch::check() {
    const std::optional<Holder> holder = blockingHolder();
    if (!holder) {
        release();
        return;
    }
    const QDateTime now = m_clock.wallNow();
    if (!m_since)
        m_since = now;
    if (m_blocker)
        return; // an episode is reported once
    if (Clock::milliseconds(m_since->msecsTo(now)) < reportAfter)
        return;

    const Holder &owner = *holder;
    const QString name = owner && owner->localizedName ? *owner->localizedName : unknownBlocker;
    m_blocker = name;
    Log::write(u"secure input held by "_s + name + u" (pid "_s + QString::number(owner ? owner->pid : 0) + u")"_s);
    updateIcon();
    if (!dictationIdle())
        return; // the report stands; a dictation isn't interrupted by a notice
    const Lifetime::Watch alive = m_lifetime.watch();
    m_indicator.show(PillState::notice(u"Shortcuts blocked by "_s + name, u"lock.fill"_s, u"Fix"_s), noticeTime,
                     [this, alive] {
                         if (alive)
                             explain();
                     });
}

void SecureInputWatch::release() {
    if (m_blocker)
        Log::write(u"secure input released"_s);
    m_since.reset();
    m_blocker.reset();
    updateIcon();
}

Alert SecureInputWatch::alert(const std::optional<QString> &blocker, const std::optional<RunningApplication> &owner,
                              const QString &fnKey) {
    // The placeholder of an unknown holder starts the sentences, so it is written as their start.
    QString name = u"Another app"_s;
    if (blocker && *blocker != unknownBlocker)
        name = *blocker;
    else if (owner && owner->localizedName)
        name = *owner->localizedName;

    Alert alert;
    alert.message = name + u" is blocking keyboard shortcuts"_s;
    alert.informativeText = name + u" is holding the keyboard, so Tavlo receives no keys: holding "_s + fnKey +
                            u" to dictate and shortcuts such as Alt+1 do nothing. An open menu or a password "_s
                            u"prompt can do this.\n\nTo fix it, close the menu or prompt, or quit the app that "_s
                            u"holds the keyboard."_s;
    if (owner && owner->isRegular && owner->bundleID && !owner->bundleID->isEmpty())
        alert.buttons.append(u"Quit "_s + name);
    alert.buttons.append(u"OK"_s);
    return alert;
}

void SecureInputWatch::explain() {
    const std::optional<RunningApplication> owner = SecureInput::owner(m_desktop);
    const Alert shown = alert(m_blocker, owner, fnKey);
    const bool offersQuit = shown.buttons.size() > 1;
    // The process the button names, as it is now: a later process given the same id is not it.
    const std::optional<std::uint64_t> startedAt = offersQuit ? processStartTime(owner->pid) : std::nullopt;

    m_windows.setPolicy(ActivationPolicy::regular);
    const Lifetime::Watch alive = m_lifetime.watch();
    const std::optional<int> choice = m_alerts.run(shown);
    if (!alive)
        return;
    if (offersQuit && choice == 0) {
        const std::optional<std::uint64_t> startedNow = processStartTime(owner->pid);
        if (startedAt && startedNow == startedAt)
            m_desktop.workspace().requestQuit(owner->pid);
        else
            Log::write(u"secure input: the process "_s + QString::number(owner->pid) + u" is gone, nothing to quit"_s);
    }
    if (!m_windows.mainWindowVisible() && !m_windows.welcomeVisible())
        m_windows.setPolicy(ActivationPolicy::accessory);
}

std::optional<std::uint64_t> SecureInputWatch::readProcessStartTime(std::int32_t pid) {
    if (pid <= 0)
        return std::nullopt;
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (comm) state ppid …": the command may hold spaces and parentheses, so fields are
    // counted from the last ")"; the state is field 3, the start time field 22.
    const QByteArray stat = file.read(4096);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    constexpr qsizetype startTimeIndex = 22 - 3;
    if (fields.size() <= startTimeIndex)
        return std::nullopt;
    bool ok = false;
    const std::uint64_t ticks = fields[startTimeIndex].toULongLong(&ok);
    return ok ? std::optional(ticks) : std::nullopt;
}
