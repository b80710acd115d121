#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "Platform/Desktop.h"
#include "Tavlo/Models/Alerts.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class Indicator;
class WindowPresenter;

// While another client holds the keyboard, no key reaches us: the fn stand-in and the shortcuts
// silently stop working. The watch looks every 5 s; once another application has held it for
// 10 s it tells the user once (a log line, the tray's warning, a notice on the pill) and offers an
// explanation with a way out. It takes no action of its own on a release: the next look clears
// the report.
class SecureInputWatch {
public:
    static constexpr Clock::Duration period = Clock::seconds(5.0);
    // How long an episode lasts before it is reported.
    static constexpr Clock::Duration reportAfter = Clock::seconds(10.0);
    static constexpr Clock::Duration noticeTime = Clock::seconds(8.0);
    // The blocker's name when the holder is unknown.
    static inline const QString unknownBlocker = QStringLiteral("another app");

    SecureInputWatch(Desktop &desktop, Clock &clock, Indicator &indicator, Alerts &alerts, WindowPresenter &windows);
    ~SecureInputWatch();
    SecureInputWatch(const SecureInputWatch &) = delete;
    SecureInputWatch &operator=(const SecureInputWatch &) = delete;

    // Set once by the start-up.
    std::function<bool()> dictationIdle = [] { return true; };
    std::function<void()> updateIcon = [] {};
    // Whether a popup of our own (an open menu) holds the keyboard: that is no other application's.
    std::function<bool()> ownPopupOpen = [] { return false; };
    // What the texts call the key that starts a dictation.
    QString fnKey = QStringLiteral("fn");
    // When a process started, to tell it from a later one given the same id; nothing when it
    // can't be read. Reads /proc unless a test puts another reader here.
    std::function<std::optional<std::uint64_t>(std::int32_t pid)> processStartTime = readProcessStartTime;

    // When the current episode was first seen; none while nothing blocks.
    std::optional<QDateTime> since() const { return m_since; }
    // The blocker's name once the episode is reported; none before that and after the release.
    std::optional<QString> blocker() const { return m_blocker; }

    // Looks every `period` from one period after now, for the life of the watch.
    void start();
    // One look.
    void check();
    // The explanation, with the way out.
    void explain();

    // The explanation's alert. The name is the blocker, else the owner's name, else "Another app";
    // a quit button comes first only for an owner that is known, regular and has an id.
    static Alert alert(const std::optional<QString> &blocker, const std::optional<RunningApplication> &owner,
                       const QString &fnKey);
    // Field 22 of /proc/<pid>/stat, the start time in clock ticks since boot.
    static std::optional<std::uint64_t> readProcessStartTime(std::int32_t pid);

private:
    // The application holding secure input, none when it is unknown.
    using Holder = std::optional<RunningApplication>;
    // While another application blocks our keys: who holds them; nothing while nothing blocks.
    std::optional<Holder> blockingHolder();
    void release();

    Desktop &m_desktop;
    Clock &m_clock;
    Indicator &m_indicator;
    Alerts &m_alerts;
    WindowPresenter &m_windows;
    RepeatingTimer m_timer;
    std::optional<QDateTime> m_since;
    std::optional<QString> m_blocker;
    Lifetime m_lifetime;
};
