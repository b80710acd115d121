#include "Platform/Permissions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMetaType>
#include <QUrl>

#include <atomic>
#include <coroutine>
#include <limits>
#include <memory>
#include <optional>

namespace {

const QString keyboardDomain = QStringLiteral("com.apple.HIToolbox");
const QString fnUsageKey = QStringLiteral("AppleFnUsageType");
const QString securityPane = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?");
const QString keyboardPane = QStringLiteral("x-apple.systempreferences:com.apple.Keyboard-Settings.extension");

// Only real integers count: a flag, a fraction or a numeric string is not the system's value.
std::optional<std::int64_t> integer(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const qulonglong unsignedValue = value.toULongLong();
        if (unsignedValue > qulonglong(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt; // far out of range either way
        return std::int64_t(unsignedValue);
    }
    default:
        return std::nullopt;
    }
}

void open(Desktop &desktop, const QString &link) {
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return;
    desktop.workspace().openURL(url);
}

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
        Delivery(std::coroutine_handle<> handle, bool *slot) : handle(handle), slot(slot) {}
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

void Permissions::requestInputMonitoring(Desktop &desktop) { desktop.system().requestListenEventAccess(); }

QCoro::Task<bool> Permissions::requestMicrophone(Desktop &desktop) {
    co_return co_await MicrophoneAnswer(desktop.system());
}

void Permissions::openSettings(Desktop &desktop, const QString &anchor) { open(desktop, securityPane + anchor); }

void Permissions::openKeyboardSettings(Desktop &desktop) { open(desktop, keyboardPane); }

Permissions::GlobeKeyAction Permissions::globeKeyAction(Desktop &desktop) {
    const std::optional<QVariant> value = desktop.system().preference(keyboardDomain, fnUsageKey);
    if (!value)
        return GlobeKeyAction::unknown;
    switch (integer(*value).value_or(-1)) {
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
