#include "Platform/Permissions.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>

namespace {

// Carries the system's answer, from whatever thread it arrives on, to the waiting coroutine on
// the main thread, exactly once. A request dropped unanswered resumes with false rather than
// leaving the caller suspended for ever.
class MicrophoneAnswer {
public:
    explicit MicrophoneAnswer(SystemState &system) : m_system(system) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        auto delivery = std::make_shared<Delivery>(handle, &m_granted);
        m_system.requestMicrophoneAccess([delivery](bool granted) { delivery->deliver(granted); });
    }
    bool await_resume() const noexcept { return m_granted; }

private:
    struct Delivery {
        Delivery(std::coroutine_handle<> waiting, bool *answer) : handle(waiting), slot(answer) {}
        ~Delivery() { deliver(false); }

        void deliver(bool granted) {
            if (done.exchange(true))
                return;
            const auto resume = [h = handle, s = slot, granted] {
                *s = granted;
                h.resume();
            };
            // Always queued, also from the main thread: the coroutine must not resume inside
            // the desktop's own call.
            QCoreApplication *app = QCoreApplication::instance();
            if (!app || !QMetaObject::invokeMethod(app, resume, Qt::QueuedConnection))
                resume();
        }

        std::coroutine_handle<> handle;
        bool *slot;
        std::atomic<bool> done{false};
    };

    SystemState &m_system;
    bool m_granted = false;
};

} // namespace

bool Permissions::accessibility(Desktop &desktop) { return desktop.accessibility().isProcessTrusted(false); }

bool Permissions::inputMonitoring(Desktop &desktop) { return desktop.system().listenEventAccess(); }

MicrophoneAuthorization Permissions::microphone(Desktop &desktop) { return desktop.system().microphoneAuthorization(); }

void Permissions::requestAccessibility(Desktop &desktop) { desktop.accessibility().isProcessTrusted(true); }

AccessibilityState Permissions::accessibilityState(Desktop &desktop) {
    if (const AccessibilityStatus *status = desktop.accessibilityStatus()) {
        // trusted needs more than the switch (synthetic keys): an "on" switch without it is off
        const AccessibilityState state = status->state();
        return state == AccessibilityState::on && !accessibility(desktop) ? AccessibilityState::off : state;
    }
    return accessibility(desktop) ? AccessibilityState::on : AccessibilityState::off;
}

QCoro::Task<AccessibilityState> Permissions::switchOnAccessibility(Desktop &desktop) {
    if (AccessibilityStatus *status = desktop.accessibilityStatus()) {
        co_await status->switchOn();
        co_return accessibilityState(desktop);
    }
    requestAccessibility(desktop);
    co_return accessibilityState(desktop);
}

QList<std::int32_t> Permissions::unseenApplications(Desktop &desktop) {
    const AccessibilityStatus *status = desktop.accessibilityStatus();
    return status ? status->unseenApplications() : QList<std::int32_t>();
}

QStringList Permissions::unseenApplicationNames(Desktop &desktop) {
    const QList<std::int32_t> pids = unseenApplications(desktop);
    if (pids.isEmpty())
        return {};
    QStringList names;
    for (const RunningApplication &app : desktop.workspace().runningApplications()) {
        if (!pids.contains(app.pid))
            continue;
        const std::optional<QString> name = app.localizedName ? app.localizedName : app.bundleID;
        if (name && !name->isEmpty() && !names.contains(*name))
            names.append(*name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

void Permissions::requestInputMonitoring(Desktop &desktop) { desktop.system().requestListenEventAccess(); }

QCoro::Task<bool> Permissions::requestMicrophone(Desktop &desktop) {
    co_return co_await MicrophoneAnswer(desktop.system());
}

bool Permissions::openSettings(Desktop &desktop, SettingsPane pane) { return desktop.workspace().openSettings(pane); }

bool Permissions::openKeyboardSettings(Desktop &desktop) { return openSettings(desktop, SettingsPane::keyboard); }

Permissions::GlobeKeyAction Permissions::globeKeyAction(Desktop &desktop) {
    switch (desktop.system().fnKeyUsage().value_or(-1)) {
    case 0:
        return GlobeKeyAction::doNothing;
    case 1:
        return GlobeKeyAction::changeInputSource;
    case 2:
        return GlobeKeyAction::emoji;
    case 3:
        return GlobeKeyAction::dictation;
    default:
        return GlobeKeyAction::unknown;
    }
}

QString Permissions::fnKeyDetail(GlobeKeyAction action) {
    // On X the desktop's own use of the key is another client's passive grab on it: a global
    // shortcut that would fire with every dictation.
    switch (action) {
    case GlobeKeyAction::doNothing:
        return QStringLiteral("No other program's shortcut uses it");
    case GlobeKeyAction::unknown:
        return QStringLiteral("Tavlo can't tell whether another program's shortcut uses it");
    case GlobeKeyAction::changeInputSource:
    case GlobeKeyAction::emoji:
    case GlobeKeyAction::dictation:
        break;
    }
    return QStringLiteral(
        "Another program's shortcut uses it: remove that shortcut, or choose another key in Shortcuts");
}
