#include "Platform/AccessibilityStatus.h"

using namespace Qt::StringLiterals;

namespace AccessibilityAdvice {

QString reason(AccessibilityState state, bool tried) {
    // The package's name is never broken at its hyphens (word joiners hold it together).
    const QString package = u"at\u2060-\u2060spi2\u2060-\u2060core"_s;
    switch (state) {
    case AccessibilityState::noBus:
        return (tried ? u"Tavlo looked for your desktop's accessibility service and found none: it is not installed "
                        u"or not running."_s
                      : u"Your desktop's accessibility service is not installed or not running."_s) +
               u" On Debian and Ubuntu it comes with the package "_s + package +
               u": install it, then log out and back in."_s;
    case AccessibilityState::refused:
        return u"Tavlo switched accessibility on, but your desktop's settings service didn't keep it. Turn on "
               u"assistive technologies in your desktop's accessibility settings (or install dconf), then press "
               u"Turn On again."_s;
    case AccessibilityState::on:
    case AccessibilityState::off:
        break;
    }
    return {};
}

QString clipboardReason(AccessibilityState state) {
    switch (state) {
    case AccessibilityState::noBus:
        return u"Your desktop's accessibility service isn't running, so Tavlo can't type. The text is on the "
               u"clipboard."_s;
    case AccessibilityState::refused:
        return u"Accessibility is off: your desktop's settings didn't keep it on. The text is on the clipboard."_s;
    case AccessibilityState::off:
    case AccessibilityState::on:
        break;
    }
    return u"Turn on Accessibility in Tavlo's settings so it can type. The text is on the clipboard."_s;
}

QString unseenReason(const QStringList &names) {
    const QString reason = u"Apps that were open when accessibility was switched on can't be seen by Tavlo until you "
                           u"restart them"_s;
    if (names.isEmpty())
        return reason + u'.';
    return reason + u": "_s + names.join(u", "_s) + u'.';
}

QString unseenAppReason(const std::optional<QString> &name) {
    if (!name || name->isEmpty())
        return u"Restart this app so Tavlo can see its fields. The text is on the clipboard."_s;
    return u"Restart "_s + *name + u" so Tavlo can see its fields. The text is on the clipboard."_s;
}

QString restartNotice() { return u"Restart open apps so Tavlo can see their password fields."_s; }

} // namespace AccessibilityAdvice
