#include "Platform/AXText.h"

#include <QSet>
#include <QStringList>

namespace {

// Process-wide, main thread only.
QString g_lastError;
// Processes whose manual accessibility we already tried to turn on: each gets one attempt.
QSet<std::int32_t> g_exposedPIDs;

std::optional<QString> textOf(const AXElementRef &element, const QString &name) {
    if (!element)
        return std::nullopt;
    const AXResult result = element->copyAttribute(name);
    if (result.error != AXError::success)
        return std::nullopt;
    if (const auto *text = std::get_if<QString>(&result.value))
        return *text;
    return std::nullopt;
}

// Reads an element's focused element; a failure is noted under `label`.
AXElementRef readFocus(AXElement &element, const QString &label, QStringList &errors) {
    const AXResult result = element.copyAttribute(AXName::focusedUIElement);
    if (result.error == AXError::success)
        if (const auto *focused = std::get_if<AXElementRef>(&result.value); focused && *focused)
            return *focused;
    // success without an element is written as error 0
    errors << QStringLiteral("%1: AXError %2").arg(label).arg(static_cast<int>(result.error));
    return nullptr;
}

// True only when this call turned it on; later calls for the same process do nothing.
bool exposeManualAccessibility(AXElement &app, std::int32_t pid) {
    if (g_exposedPIDs.contains(pid))
        return false;
    g_exposedPIDs.insert(pid); // before the attempt, so a refusal isn't retried either
    return app.setAttribute(AXName::manualAccessibility, true) == AXError::success;
}

} // namespace

QCoro::Task<std::optional<FocusedText>> FocusedText::current(Desktop &desktop, Clock &clock) {
    QStringList errors;
    Accessibility &accessibility = desktop.accessibility();

    if (const std::optional<RunningApplication> front = desktop.workspace().frontmostApplication()) {
        if (const AXElementRef app = accessibility.applicationElement(front->pid)) {
            app->setMessagingTimeout(messagingTimeout);
            if (AXElementRef focused = readFocus(*app, QStringLiteral("app"), errors))
                co_return FocusedText{std::move(focused), front->pid, front->bundleID};
            if (exposeManualAccessibility(*app, front->pid)) {
                co_await clock.sleep(manualAccessibilityPause);
                if (AXElementRef focused = readFocus(*app, QStringLiteral("app after enabling"), errors))
                    co_return FocusedText{std::move(focused), front->pid, front->bundleID};
            }
        }
    } else {
        errors << QStringLiteral("no frontmost app");
    }

    if (const AXElementRef system = accessibility.systemWideElement()) {
        system->setMessagingTimeout(messagingTimeout);
        if (AXElementRef focused = readFocus(*system, QStringLiteral("system"), errors)) {
            const std::int32_t pid = focused->pid();
            std::optional<QString> bundleID;
            if (const auto owner = desktop.workspace().runningApplication(pid))
                bundleID = owner->bundleID;
            co_return FocusedText{std::move(focused), pid, std::move(bundleID)};
        }
    }

    g_lastError = errors.join(QStringLiteral("; "));
    co_return std::nullopt;
}

QString FocusedText::lastError() { return g_lastError; }

void FocusedText::resetProcessState() {
    g_lastError.clear();
    g_exposedPIDs.clear();
}

std::optional<QString> FocusedText::role() const { return textOf(element, AXName::role); }
std::optional<QString> FocusedText::subrole() const { return textOf(element, AXName::subrole); }
std::optional<QString> FocusedText::value() const { return textOf(element, AXName::value); }
std::optional<QString> FocusedText::selectedText() const { return textOf(element, AXName::selectedText); }

std::optional<TextRange> FocusedText::selectedRange() const {
    if (!element)
        return std::nullopt;
    const AXResult result = element->copyAttribute(AXName::selectedTextRange);
    if (result.error != AXError::success)
        return std::nullopt;
    if (const auto *range = std::get_if<TextRange>(&result.value))
        return *range;
    return std::nullopt;
}

bool FocusedText::isSecure() const { return role() == AXName::secureTextField || subrole() == AXName::secureTextField; }

// ---------------------------------------------------------------------------------------------

namespace HeldModifiers {

ModifierFlags held(Desktop &desktop) { return desktop.inputEvents().heldModifierFlags() & chordModifiers; }

QCoro::Task<bool> awaitRelease(Desktop &desktop, Clock &clock, Clock::Duration limit) {
    const Clock::Duration deadline = clock.now() + limit;
    while (held(desktop) != 0) {
        if (clock.now() >= deadline)
            co_return false;
        co_await clock.sleep(pollInterval);
    }
    co_return true;
}

} // namespace HeldModifiers
