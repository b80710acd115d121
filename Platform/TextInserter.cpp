#include "Platform/TextInserter.h"

#include "Platform/ClipboardSwap.h"
#include "Platform/SyntheticInput.h"
#include "Unicode/Text.h"

#include <memory>

namespace {

// After these no space is added...
constexpr QStringView openingMarks = u"([{\"'\u201C\u2018/-";
// ...and before these.
constexpr QStringView closingPunctuation = u",.;:!?)]}";

bool isOneOf(QStringView character, QStringView set) { return character.size() == 1 && set.contains(character[0]); }

// What the field shows before the paste: the caret for joining, and the baseline that tells
// whether the paste landed.
struct FieldState {
    std::optional<TextRange> range;
    std::optional<QString> value;
};

FieldState stateOf(const std::optional<FocusedText> &field) {
    if (!field)
        return {};
    return {field->selectedRange(), field->value()};
}

// The character (grapheme) containing the UTF-16 unit just before the caret.
std::optional<QString> characterBeforeCaret(const FieldState &state) {
    if (!state.range || state.range->location <= 0 || !state.value)
        return std::nullopt;
    const QString &value = *state.value;
    const qsizetype before = state.range->location - 1;
    if (state.range->location > value.size())
        return std::nullopt;
    const QList<qsizetype> bounds = Unicode::graphemeBoundaries(value);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        if (bounds[i] <= before && before < bounds[i + 1])
            return value.mid(bounds[i], bounds[i + 1] - bounds[i]);
    }
    return std::nullopt;
}

// Whether the field changed since `before`: its caret moved or its value changed. A read that
// fails now says nothing either way.
bool changedSince(const FocusedText &field, const FieldState &before) {
    if (before.range)
        if (const auto range = field.selectedRange(); range && *range != *before.range)
            return true;
    if (before.value)
        if (const auto value = field.value(); value && *value != *before.value)
            return true;
    return false;
}

} // namespace

namespace TextInserter {

QString toString(const Outcome &outcome) {
    if (outcome.isInserted())
        return ::toString(outcome.kind);
    return QStringLiteral("%1(reason: \"%2\")").arg(::toString(outcome.kind), outcome.reason);
}

void copy(Pasteboard &pasteboard, const QString &text) { pasteboard.write({PasteboardItem::text(text)}); }

QString joined(const QString &text, const std::optional<QString> &previous) {
    if (!previous || previous->isEmpty() || text.isEmpty())
        return text;
    if (Unicode::isWhiteSpace(QStringView(*previous)) || isOneOf(*previous, openingMarks))
        return text;
    const QStringView first = QStringView(text).first(Unicode::nextGraphemeBoundary(text, 0));
    if (isOneOf(first, closingPunctuation) || Unicode::isWhiteSpace(first))
        return text;
    return QLatin1Char(' ') + text;
}

QCoro::Task<Outcome> insert(Desktop &desktop, Clock &clock, QString text, std::optional<FocusedText> target,
                            std::optional<std::int32_t> appPID, bool replacingSelection) {
    Pasteboard &pasteboard = desktop.pasteboard();
    const auto refuse = [&](const QString &reason) {
        copy(pasteboard, text);
        return Outcome::copied(reason);
    };

    // Give the user a moment to let go of the keys that ended the dictation or started the
    // transform; whether they did is checked right before the paste.
    co_await HeldModifiers::awaitRelease(desktop, clock);

    if (!desktop.accessibility().isProcessTrusted(false))
        co_return refuse(notTrustedReason);
    if (const auto front = desktop.workspace().frontmostApplication(); front && appPID && front->pid != *appPID)
        co_return refuse(switchedAppsReason);

    std::optional<FocusedText> field = co_await FocusedText::current(desktop, clock);
    if (!field)
        field = std::move(target);
    if (field && field->isSecure())
        co_return refuse(passwordFieldReason);
    if (HeldModifiers::held(desktop) != 0)
        co_return refuse(keysHeldReason);

    const FieldState before = stateOf(field);
    if (!replacingSelection && field)
        text = joined(text, characterBeforeCaret(before));

    auto swap = std::make_shared<ClipboardSwap>(pasteboard);
    swap->put(text);
    const std::int64_t lent = pasteboard.changeCount();
    if (!SyntheticInput::command(desktop.inputEvents(), EditAction::paste)) {
        // No chord could be posted, as good as a paste the application ignored: the text stays
        // on the clipboard, no longer marked transient.
        copy(pasteboard, text);
        co_return Outcome::copied(pasteIgnoredReason);
    }
    const Clock::Duration restoreAt = clock.now() + restoreDelay;
    // the scheduled restore keeps the snapshot alive until it has run
    const auto scheduleRestore = [&clock, swap, restoreAt] {
        clock.schedule(restoreAt - clock.now(), [swap] { swap->restore(); });
    };

    if (!field || text.isEmpty() || (!before.range && !before.value)) {
        // nothing to watch: the paste is taken on trust
        scheduleRestore();
        co_return Outcome::inserted();
    }

    for (;;) {
        co_await clock.sleep(pastePollInterval);
        if (changedSince(*field, before)) {
            scheduleRestore();
            co_return Outcome::inserted();
        }
        if (clock.now() >= restoreAt)
            break;
    }

    // The application never took the paste: giving the clipboard back now would lose the text,
    // so it stays there, no longer marked transient. A copy the user made meanwhile is kept.
    if (pasteboard.changeCount() == lent)
        copy(pasteboard, text);
    co_return Outcome::copied(pasteIgnoredReason);
}

} // namespace TextInserter
