#include "Platform/SelectionReader.h"

#include "Platform/ClipboardSwap.h"
#include "Platform/OwnTextInput.h"
#include "Platform/ServiceState.h"
#include "Platform/SyntheticInput.h"
#include "Unicode/Text.h"

#include <memory>

namespace {

bool isBlank(const QString &text) { return Unicode::trimWhiteSpace(text).isEmpty(); }

// A copy that lands after the wait would replace the user's clipboard for good: keep watching
// while the application may still answer the chord (a busy one answers seconds late) and give the
// clipboard back when it lands (the read has answered none already). A change while another
// application is in front is the user's own copy there: it stays, and the watch ends.
void watchForLateCopy(Desktop &desktop, Clock &clock, std::shared_ptr<ClipboardSwap> swap, std::int64_t before,
                      std::optional<std::int32_t> copier, Clock::Duration until) {
    Pasteboard &pasteboard = desktop.pasteboard();
    if (pasteboard.changeCount() != before) {
        const std::optional<RunningApplication> front = desktop.workspace().frontmostApplication();
        if (copier && front && front->pid != *copier)
            return;
        swap->claim(); // the copy we asked for, late
        swap->restore();
        return;
    }
    if (clock.now() >= until)
        return;
    clock.schedule(SelectionReader::copyPollInterval, [&desktop, &clock, swap, before, copier, until] {
        watchForLateCopy(desktop, clock, swap, before, copier, until);
    });
}

// Copies the selection through the clipboard and gives the clipboard back. The user's clipboard
// is rewritten only when the copy landed: when nothing arrived it is left exactly as it was.
QCoro::Task<std::optional<QString>> copySelection(Desktop &desktop, Clock &clock, Clock::Duration timeout) {
    // a copy posted under a held Option arrives as another chord, which some applications act on
    if (!co_await HeldModifiers::awaitRelease(desktop, clock))
        co_return std::nullopt;

    Pasteboard &pasteboard = desktop.pasteboard();
    ClipboardSwap swap(desktop.serviceState(), pasteboard);
    co_await swap.take();
    const std::int64_t before = pasteboard.changeCount();
    const std::optional<RunningApplication> copier = desktop.workspace().frontmostApplication();
    if (!SyntheticInput::command(desktop.inputEvents(), EditAction::copy))
        co_return std::nullopt; // nothing posted, as if the application ignored the copy

    const Clock::Duration deadline = clock.now() + timeout;
    while (pasteboard.changeCount() == before && clock.now() < deadline)
        co_await clock.sleep(SelectionReader::copyPollInterval);

    if (pasteboard.changeCount() == before) {
        watchForLateCopy(desktop, clock, std::make_shared<ClipboardSwap>(std::move(swap)), before,
                         copier ? std::optional(copier->pid) : std::nullopt,
                         clock.now() + SelectionReader::lateCopyWatch);
        co_return std::nullopt;
    }

    const std::optional<QString> text = co_await pasteboard.readText();
    swap.claim(); // what landed is the copy we asked for, so the snapshot may replace it
    swap.restore();
    if (!text || isBlank(*text))
        co_return std::nullopt;
    co_return text;
}

// A terminal's highlight, which the primary selection holds while that terminal owns it.
QCoro::Task<std::optional<QString>> terminalHighlight(Desktop &desktop) {
    Pasteboard *primary = desktop.primarySelection();
    if (!primary)
        co_return std::nullopt;
    const bool held = co_await primary->isHeldByFocusedWindow();
    if (!held)
        co_return std::nullopt;
    const std::optional<QString> text = co_await primary->readText();
    if (!text || isBlank(*text))
        co_return std::nullopt;
    co_return text;
}

} // namespace

namespace SelectionReader {

QCoro::Task<std::optional<Selection>> read(Desktop &desktop, Clock &clock) {
    Reading reading = co_await readWithReason(desktop, clock);
    co_return std::move(reading.selection);
}

QCoro::Task<Reading> readWithReason(Desktop &desktop, Clock &clock) {
    // our own window: a copy chord there would have our clipboard wait on ourselves
    if (std::optional<std::optional<Selection>> own = OwnTextInput::selection(desktop))
        co_return Reading{std::move(*own)};

    std::optional<std::int32_t> appPID;
    if (const auto front = desktop.workspace().frontmostApplication())
        appPID = front->pid;

    const FocusedText::Lookup lookup = co_await FocusedText::lookUp(desktop, clock);
    const std::optional<FocusedText> &field = lookup.field;
    if (lookup.unanswered)
        co_return Reading{std::nullopt, true};
    // the secret check comes first: a password field's text is never asked for
    if (field) {
        const bool secure = co_await field->isSecure();
        if (secure)
            co_return Reading{};
    }
    AXError selectionError = AXError::success;
    if (field) {
        const AXResult selected = co_await field->element->copyAttribute(AXName::selectedText);
        selectionError = selected.error;
        const QString *text = selected.error == AXError::success ? std::get_if<QString>(&selected.value) : nullptr;
        if (text && !isBlank(*text))
            co_return Reading{Selection{*text, field, appPID, accessibilityMethod}};
        // A field that tells its selection and has none: a copy would only find what the
        // application copies without one (KDE's editor copies the whole line).
        if (text && text->isEmpty())
            co_return Reading{};
        if (selected.error == AXError::cannotComplete)
            co_return Reading{std::nullopt, true};
    }

    if (desktop.inputEvents().frontmostChordTarget() == ChordTarget::selectionTerminal) {
        const std::optional<QString> highlighted = co_await terminalHighlight(desktop);
        if (!highlighted)
            co_return Reading{};
        co_return Reading{Selection{*highlighted, field, appPID, primaryMethod}};
    }

    const std::optional<QString> copied = co_await copySelection(desktop, clock, copyTimeout);
    if (!copied)
        co_return Reading{};
    Reading reading{Selection{*copied, field, appPID, copyMethod}};
    if (!field)
        reading.copiedBecause = QStringLiteral("no focused field found (%1)").arg(FocusedText::lastError(desktop));
    else if (selectionError == AXError::success)
        reading.copiedBecause = QStringLiteral("the field's selection is blank");
    else
        reading.copiedBecause =
            QStringLiteral("the field's selection can't be read (error %1)").arg(int(selectionError));
    co_return reading;
}

} // namespace SelectionReader
