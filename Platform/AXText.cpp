#include "Platform/AXText.h"

#include "Platform/ServiceState.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

QCoro::Task<std::optional<QString>> textOf(AXElementRef element, QString name) {
    if (!element)
        co_return std::nullopt;
    const AXResult result = co_await element->copyAttribute(name);
    if (result.error != AXError::success)
        co_return std::nullopt;
    if (const auto *text = std::get_if<QString>(&result.value))
        co_return *text;
    co_return std::nullopt;
}

QCoro::Task<std::optional<TextRange>> rangeOf(AXElementRef element) {
    if (!element)
        co_return std::nullopt;
    const AXResult result = co_await element->copyAttribute(AXName::selectedTextRange);
    if (result.error != AXError::success)
        co_return std::nullopt;
    if (const auto *range = std::get_if<TextRange>(&result.value))
        co_return *range;
    co_return std::nullopt;
}

QCoro::Task<bool> secureOf(AXElementRef element) {
    if (!element)
        co_return false;
    // independent: asked together
    QCoro::Task<std::optional<QString>> role = textOf(element, AXName::role);
    QCoro::Task<std::optional<QString>> subrole = textOf(element, AXName::subrole);
    const std::optional<QString> roleText = co_await std::move(role);
    const std::optional<QString> subroleText = co_await std::move(subrole);
    co_return roleText == AXName::secureTextField || subroleText == AXName::secureTextField;
}

// The text before the caret at `location`: up to beforeWindow offsets.
TextRange windowBefore(std::int64_t location) {
    const std::int64_t start = std::max<std::int64_t>(0, location - FocusedText::beforeWindow);
    return TextRange{start, location - start};
}

QCoro::Task<std::optional<QString>> textIn(AXElementRef element, TextRange range) {
    const AXResult text = co_await element->copyParameterizedAttribute(AXName::stringForRange, range);
    if (const auto *read = std::get_if<QString>(&text.value); read && text.error == AXError::success)
        co_return *read;
    co_return std::nullopt;
}

QCoro::Task<std::optional<FocusedText::Caret>> caretOf(AXElementRef element, std::optional<std::int64_t> expected) {
    if (!element)
        co_return std::nullopt;
    QCoro::Task<std::optional<TextRange>> rangeRead = rangeOf(element);
    QCoro::Task<AXResult> lengthRead = element->copyAttribute(AXName::numberOfCharacters);
    // Where the caret is expected, the text before it goes out with the other reads: one wait
    // instead of two when the caret stayed.
    std::optional<QCoro::Task<std::optional<QString>>> guessRead;
    if (expected && *expected > 0)
        guessRead.emplace(textIn(element, windowBefore(*expected)));
    FocusedText::Caret caret;
    caret.range = co_await std::move(rangeRead);
    const AXResult length = co_await std::move(lengthRead);
    std::optional<QString> guess;
    if (guessRead)
        guess = co_await std::move(*guessRead);
    if (const auto *count = std::get_if<std::int64_t>(&length.value); count && length.error == AXError::success)
        caret.length = *count;
    if (!caret.range && !caret.length)
        co_return std::nullopt;
    if (caret.range) {
        const std::int64_t end = caret.range->location;
        if (end <= 0)
            caret.before = QString();
        else if (guessRead && end == *expected)
            caret.before = std::move(guess);
        else
            caret.before = co_await textIn(element, windowBefore(end));
    }
    co_return caret;
}

// What a lookup's failed reads said.
struct Failures {
    QStringList errors;
    bool unanswered = false;
};

// Reads an element's focused element; a failure is noted under `label`.
QCoro::Task<AXElementRef> readFocus(AXElementRef element, QString label, Failures &failures) {
    const AXResult result = co_await element->copyAttribute(AXName::focusedUIElement);
    if (result.error == AXError::success)
        if (const auto *focused = std::get_if<AXElementRef>(&result.value); focused && *focused)
            co_return *focused;
    // success without an element is written as error 0
    failures.errors << QStringLiteral("%1: AXError %2").arg(label).arg(static_cast<int>(result.error));
    if (result.error == AXError::cannotComplete)
        failures.unanswered = true;
    co_return AXElementRef();
}

// True only when this call turned it on; later calls for the same process do nothing.
QCoro::Task<bool> exposeManualAccessibility(AXElementRef app, std::int32_t pid, QSet<std::int32_t> &exposed) {
    if (exposed.contains(pid))
        co_return false;
    exposed.insert(pid); // before the attempt, so a refusal isn't retried either
    co_return co_await app->setAttribute(AXName::manualAccessibility, true) == AXError::success;
}

} // namespace

QCoro::Task<std::optional<FocusedText>> FocusedText::current(Desktop &desktop, Clock &clock) {
    Lookup found = co_await lookUp(desktop, clock);
    co_return std::move(found.field);
}

QCoro::Task<FocusedText::Lookup> FocusedText::lookUp(Desktop &desktop, Clock &clock) {
    Failures failures;
    Accessibility &accessibility = desktop.accessibility();

    if (const std::optional<RunningApplication> front = desktop.workspace().frontmostApplication()) {
        if (const AXElementRef app = accessibility.applicationElement(front->pid)) {
            app->setMessagingTimeout(messagingTimeout);
            if (AXElementRef focused = co_await readFocus(app, QStringLiteral("app"), failures))
                co_return Lookup{FocusedText{std::move(focused), front->pid, front->bundleID}};
            if (co_await exposeManualAccessibility(app, front->pid, desktop.serviceState().focus.exposedPIDs)) {
                co_await clock.sleep(manualAccessibilityPause);
                if (AXElementRef focused = co_await readFocus(app, QStringLiteral("app after enabling"), failures))
                    co_return Lookup{FocusedText{std::move(focused), front->pid, front->bundleID}};
            }
        }
    } else {
        failures.errors << QStringLiteral("no frontmost app");
    }

    if (const AXElementRef system = accessibility.systemWideElement()) {
        system->setMessagingTimeout(messagingTimeout);
        if (AXElementRef focused = co_await readFocus(system, QStringLiteral("system"), failures)) {
            const std::int32_t pid = focused->pid();
            std::optional<QString> bundleID;
            if (const auto owner = desktop.workspace().runningApplication(pid))
                bundleID = owner->bundleID;
            co_return Lookup{FocusedText{std::move(focused), pid, std::move(bundleID)}};
        }
    }

    desktop.serviceState().focus.lastError = failures.errors.join(QStringLiteral("; "));
    co_return Lookup{std::nullopt, failures.unanswered};
}

QString FocusedText::lastError(const Desktop &desktop) { return desktop.serviceState().focus.lastError; }

QCoro::Task<std::optional<QString>> FocusedText::role() const { return textOf(element, AXName::role); }
QCoro::Task<std::optional<QString>> FocusedText::subrole() const { return textOf(element, AXName::subrole); }
QCoro::Task<std::optional<QString>> FocusedText::roleDescription() const {
    return textOf(element, AXName::roleDescription);
}
QCoro::Task<std::optional<QString>> FocusedText::value() const { return textOf(element, AXName::value); }
QCoro::Task<std::optional<QString>> FocusedText::selectedText() const { return textOf(element, AXName::selectedText); }
QCoro::Task<std::optional<TextRange>> FocusedText::selectedRange() const { return rangeOf(element); }
QCoro::Task<bool> FocusedText::isSecure() const { return secureOf(element); }
QCoro::Task<std::optional<FocusedText::Caret>> FocusedText::caret(std::optional<std::int64_t> expected) const {
    return caretOf(element, expected);
}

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
