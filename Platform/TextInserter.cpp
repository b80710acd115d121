#include "Platform/TextInserter.h"

#include "Platform/AccessibilityStatus.h"
#include "Platform/ClipboardSwap.h"
#include "Platform/Permissions.h"
#include "Platform/ServiceState.h"
#include "Platform/SyntheticInput.h"
#include "Unicode/Text.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// After these no space is added...
constexpr QStringView openingMarks = u"([{\"'\u201C\u2018/-";
// ...and before these.
constexpr QStringView closingPunctuation = u",.;:!?)]}";

bool isOneOf(QStringView character, QStringView set) { return character.size() == 1 && set.contains(character[0]); }

// What the field shows before the paste, read around the caret only (never the whole value,
// which may be a long document): the character before the caret for joining, and the baseline
// that tells whether the paste landed.
using FieldState = FocusedText::Caret;

// `expected`: where an earlier read found the caret.
QCoro::Task<FieldState> stateOf(std::optional<FocusedText> field, std::optional<std::int64_t> expected = std::nullopt) {
    if (!field)
        co_return FieldState{};
    const std::optional<FieldState> state = co_await field->caret(expected);
    co_return state.value_or(FieldState{});
}

// The character (grapheme) that ends just before the caret.
std::optional<QString> characterBeforeCaret(const FieldState &state) {
    if (!state.range || state.range->location <= 0 || !state.before || state.before->isEmpty())
        return std::nullopt;
    const QString &before = *state.before;
    const QList<qsizetype> bounds = Unicode::graphemeBoundaries(before);
    if (bounds.size() < 2)
        return std::nullopt;
    const qsizetype start = bounds[bounds.size() - 2];
    return before.mid(start);
}

// Whether the field changed since `before`: its caret moved, its length changed, or the text
// before the caret did. A part that can't be read now says nothing either way.
QCoro::Task<bool> changedSince(FocusedText field, FieldState before) {
    const std::optional<FieldState> now = co_await field.caret();
    if (!now)
        co_return false;
    if (before.range && now->range && *now->range != *before.range)
        co_return true;
    if (before.length && now->length && *now->length != *before.length)
        co_return true;
    co_return before.before && now->before && * now->before != *before.before;
}

} // namespace

// An insertion's clipboard, lent and not yet given back (or found to stay with the text). The
// next insertion on the same clipboard finishes it first: another write before the target has
// fetched our text would have it paste the wrong one, and a restore running late would put the
// user's old contents under the next paste.
struct TextInserter::PendingRestore {
    std::shared_ptr<ClipboardSwap> swap;
    Clock::TimerId timer = 0;
    bool done = false;
    bool hurry = false; // a later insertion waits: give the clipboard back as soon as it may be

    void restoreNow(Clock &clock) {
        if (done)
            return;
        done = true;
        if (timer)
            clock.cancel(std::exchange(timer, 0));
        swap->restore();
    }
    void scheduleRestore(Clock &clock, Clock::Duration delay, const std::shared_ptr<PendingRestore> &self) {
        if (hurry || delay <= Clock::Duration::zero()) {
            restoreNow(clock);
            return;
        }
        // the scheduled restore keeps the snapshot alive until it has run
        timer = clock.schedule(delay, [&clock, self] {
            self->timer = 0;
            self->restoreNow(clock);
        });
    }
};

namespace {

using TextInserter::PendingRestore;

// Finishes an earlier insertion's hold on the clipboard: its restore, at once, once its paste
// was taken (or it gave up on it).
QCoro::Task<> finishEarlierInsertion(ServiceState &services, Pasteboard &pasteboard, Clock &clock) {
    auto &pending = services.pendingRestores;
    const auto it = pending.find(&pasteboard);
    if (it == pending.end())
        co_return;
    const std::shared_ptr<PendingRestore> earlier = it->second.lock();
    pending.erase(it);
    if (!earlier)
        co_return;
    earlier->hurry = true;
    if (earlier->timer)
        earlier->restoreNow(clock);
    // it decides within fetchTimeout; the bound only guards against one that never ends
    const Clock::Duration giveUpAt = clock.now() + TextInserter::fetchTimeout + TextInserter::restoreDelay;
    while (!earlier->done && clock.now() < giveUpAt)
        co_await clock.sleep(TextInserter::pastePollInterval);
}

// Why the paste must not go ahead now, looked at right before the chord: another application
// has the focus, or the focus is on a password field or on another element than the one the
// checks saw (where the element can be read at all).
// `looked` is a look-up already made while no focus change came since; otherwise one is made.
QCoro::Task<std::optional<QString>> targetMoved(Desktop &desktop, Clock &clock, std::optional<std::int32_t> appPID,
                                                const std::optional<FocusedText> &field, bool fieldFoundBefore,
                                                std::optional<std::optional<FocusedText>> looked) {
    const std::optional<RunningApplication> front = desktop.workspace().frontmostApplication();
    if (front && appPID && front->pid != *appPID)
        co_return TextInserter::switchedAppsReason;
    std::optional<FocusedText> now;
    if (looked)
        now = std::move(*looked);
    else
        now = co_await FocusedText::current(desktop, clock);
    if (!now)
        co_return std::nullopt; // can't be read now: the application check stands
    const std::optional<bool> same =
        field && now->element && field->element ? now->element->isSame(*field->element) : std::nullopt;
    // the element already checked needs no second look at its role
    if (!(fieldFoundBefore && same == true) && co_await now->isSecure())
        co_return TextInserter::passwordFieldReason;
    if (field && now->pid != field->pid)
        co_return TextInserter::switchedAppsReason;
    if (fieldFoundBefore && same == false)
        co_return TextInserter::switchedAppsReason;
    co_return std::nullopt;
}

Pasteboard &pasteboardFor(Desktop &desktop, ChordTarget target) {
    Pasteboard *const primary = target != ChordTarget::application ? desktop.primarySelection() : nullptr;
    return target == ChordTarget::selectionTerminal && primary ? *primary : desktop.pasteboard();
}

std::optional<std::int32_t> pidOf(const std::optional<RunningApplication> &app) {
    return app ? std::optional(app->pid) : std::nullopt;
}

} // namespace

namespace TextInserter {

struct Preparation {
    std::optional<std::int32_t> frontPID;
    ChordTarget chordTarget = ChordTarget::application;
    // the focus count at the look-up; none: the desktop doesn't follow the focus
    std::optional<std::uint64_t> focusChanges;
    std::optional<FocusedText> field;
    bool secure = false;
    // what the field showed around its caret (never read in a password field)
    std::optional<FieldState> caret;
    Pasteboard *lentTo = nullptr;
    std::int64_t changeCount = 0; // the clipboard's, when the snapshot began
    std::shared_ptr<ClipboardSwap> swap;
};

QCoro::Task<std::shared_ptr<const Preparation>> prepare(Desktop &desktop, Clock &clock) {
    auto prepared = std::make_shared<Preparation>();
    prepared->frontPID = pidOf(desktop.workspace().frontmostApplication());
    prepared->chordTarget = desktop.inputEvents().frontmostChordTarget();
    Pasteboard &lentTo = pasteboardFor(desktop, prepared->chordTarget);
    // an earlier insertion's clipboard first: its text is no snapshot of the user's
    co_await finishEarlierInsertion(desktop.serviceState(), desktop.pasteboard(), clock);
    if (&lentTo != &desktop.pasteboard())
        co_await finishEarlierInsertion(desktop.serviceState(), lentTo, clock);
    prepared->focusChanges = desktop.accessibility().focusChanges();
    prepared->lentTo = &lentTo;
    prepared->changeCount = lentTo.changeCount();
    prepared->swap = std::make_shared<ClipboardSwap>(desktop.serviceState(), lentTo);
    // the field and the clipboard come from two other programs: both asked at once
    QCoro::Task<std::optional<FocusedText>> lookup = FocusedText::current(desktop, clock);
    QCoro::Task<> snapshot = prepared->swap->take();
    prepared->field = co_await std::move(lookup);
    if (prepared->field)
        prepared->secure = co_await prepared->field->isSecure();
    if (prepared->field && !prepared->secure)
        if (std::optional<FieldState> caret = co_await prepared->field->caret(); caret && caret->range)
            prepared->caret = std::move(caret);
    co_await std::move(snapshot);
    co_return prepared;
}

QString toString(const Outcome &outcome) {
    if (outcome.isInserted())
        return ::toString(outcome.kind);
    return QStringLiteral("%1(reason: \"%2\")").arg(::toString(outcome.kind), outcome.reason);
}

void copy(Pasteboard &pasteboard, const QString &text) { pasteboard.write({PasteboardItem::text(text)}); }

QString forTerminal(const QString &text) {
    const auto breaks = [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(text.cbegin(), text.cend(), breaks))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        out += breaks(text[i]) ? QChar(u' ') : text[i];
    }
    return out;
}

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
                            std::optional<std::int32_t> appPID, bool replacingSelection,
                            std::shared_ptr<const Preparation> prepared) {
    Pasteboard &pasteboard = desktop.pasteboard();
    const auto refuse = [&](const QString &reason) {
        copy(pasteboard, text);
        return Outcome::copied(reason);
    };

    // Give the user a moment to let go of the keys that ended the dictation or started the
    // transform; whether they did is checked right before the paste.
    co_await HeldModifiers::awaitRelease(desktop, clock);

    // A terminal takes the text its own way: the xterm family through the primary selection.
    const ChordTarget chordTarget = desktop.inputEvents().frontmostChordTarget();
    const bool terminal = chordTarget != ChordTarget::application;
    Pasteboard *const primary = terminal ? desktop.primarySelection() : nullptr;
    Pasteboard &lentTo = chordTarget == ChordTarget::selectionTerminal && primary ? *primary : pasteboard;
    // Left where the user pastes it in a terminal: the clipboard and the primary selection.
    const auto refuseInTerminal = [&](const QString &reason) {
        copy(pasteboard, text);
        if (primary)
            copy(*primary, text);
        return Outcome::copied(reason);
    };

    // an earlier insertion's clipboard first: nothing of ours may be written before it is done
    co_await finishEarlierInsertion(desktop.serviceState(), pasteboard, clock);
    if (&lentTo != &pasteboard)
        co_await finishEarlierInsertion(desktop.serviceState(), lentTo, clock);

    if (!co_await desktop.accessibility().checkTrusted(false))
        co_return refuse(AccessibilityAdvice::clipboardReason(Permissions::accessibilityState(desktop)));
    const std::optional<RunningApplication> front = desktop.workspace().frontmostApplication();
    if (front && appPID && front->pid != *appPID)
        co_return refuse(switchedAppsReason);
    if (terminal && replacingSelection) {
        if (chordTarget == ChordTarget::selectionTerminal && primary)
            co_return refuseInTerminal(primaryTerminalReplaceReason);
        co_return refuse(terminalReplaceReason);
    }
    if (terminal)
        text = forTerminal(text);

    // What was learnt before the text was there, where nothing changed since.
    const bool sameFront = prepared && prepared->frontPID == pidOf(front) && prepared->chordTarget == chordTarget;
    const bool fieldPrepared =
        sameFront && prepared->focusChanges && desktop.accessibility().focusChanges() == prepared->focusChanges;
    const bool snapshotPrepared =
        sameFront && prepared->lentTo == &lentTo && lentTo.changeCount() == prepared->changeCount;

    std::optional<FocusedText> field;
    // (no co_await inside a conditional expression: g++ 12 frees its result early)
    if (fieldPrepared)
        field = prepared->field;
    else
        field = co_await FocusedText::current(desktop, clock);
    const bool fieldFoundNow = field.has_value();
    bool secure = fieldPrepared && prepared->secure;
    if (!field) {
        field = std::move(target);
        secure = field && co_await field->isSecure();
    } else if (!fieldPrepared) {
        secure = co_await field->isSecure();
    }
    if (secure)
        co_return refuse(passwordFieldReason);
    if (HeldModifiers::held(desktop) != 0)
        co_return terminal ? refuseInTerminal(terminalKeysHeldReason) : refuse(keysHeldReason);

    auto pending = std::make_shared<PendingRestore>();
    pending->swap = snapshotPrepared ? prepared->swap : std::make_shared<ClipboardSwap>(desktop.serviceState(), lentTo);
    // registered before the snapshot is read, so a later insertion waits for this one
    desktop.serviceState().pendingRestores[&lentTo] = pending;
    // The field's caret and the clipboard's snapshot come from two other programs: both asked
    // at once. With the snapshot already there nothing waits long before the chord, so the look
    // at the focus goes out with the caret's read; it counts while no focus change came since.
    const std::optional<std::uint64_t> focusBefore = desktop.accessibility().focusChanges();
    std::optional<QCoro::Task<std::optional<FocusedText>>> confirm;
    if (snapshotPrepared && focusBefore)
        confirm.emplace(FocusedText::current(desktop, clock));
    const std::optional<FieldState> preparedCaret = fieldPrepared ? prepared->caret : std::nullopt;
    QCoro::Task<FieldState> fieldRead =
        stateOf(field, preparedCaret ? std::optional(preparedCaret->range->location) : std::nullopt);
    std::optional<QCoro::Task<>> snapshot;
    if (!snapshotPrepared)
        snapshot.emplace(pending->swap->take());
    // With the snapshot already there, the clipboard is lent to the text joined where the caret
    // was while the reads are out, so the claim's round trips overlap theirs; a caret found
    // elsewhere lends it again below. (Not the primary selection: a refusal leaves it alone.)
    std::optional<QString> lentText;
    if (snapshotPrepared && preparedCaret && &lentTo == &pasteboard) {
        lentText = replacingSelection ? text : joined(text, characterBeforeCaret(*preparedCaret));
        pending->swap->put(*lentText);
    }
    const FieldState before = co_await std::move(fieldRead);
    if (snapshot)
        co_await std::move(*snapshot);
    std::optional<std::optional<FocusedText>> looked;
    if (confirm) {
        std::optional<FocusedText> now = co_await std::move(*confirm);
        if (desktop.accessibility().focusChanges() == focusBefore)
            looked = std::move(now);
    }

    const QString given = text; // what a refusal leaves on the clipboard: not joined to a field
    if (!replacingSelection && field)
        text = joined(text, characterBeforeCaret(before));

    // The snapshot may have taken a while (a slow clipboard owner): the focus may have moved
    // meanwhile, and the text must never go where it went.
    const std::optional<std::int32_t> expectedPID =
        appPID ? appPID : (front ? std::optional(front->pid) : std::nullopt);
    if (const std::optional<QString> moved =
            co_await targetMoved(desktop, clock, expectedPID, field, fieldFoundNow, std::move(looked))) {
        pending->done = true;
        copy(pasteboard, given);
        co_return Outcome::copied(*moved);
    }
    if (lentText != text)
        pending->swap->put(text);
    const std::int64_t lent = lentTo.changeCount();
    // The chord goes only once the clipboard serves our text: a paste of another program's
    // contents is no insertion.
    if (!co_await lentTo.landed(lent)) {
        pending->done = true;
        co_return Outcome::copied(clipboardTakenReason);
    }
    // The application never took the paste: giving the clipboard back now would lose the text,
    // so it stays there, no longer marked transient (in a terminal, on the primary selection
    // too). A copy the user made meanwhile is kept.
    const auto leaveOnClipboard = [&] {
        pending->done = true;
        if (lentTo.changeCount() == lent)
            copy(lentTo, text);
        if (!terminal)
            return Outcome::copied(pasteIgnoredReason);
        if (&lentTo != &pasteboard)
            copy(pasteboard, text);
        else if (primary)
            copy(*primary, text);
        return Outcome::copied(terminalPasteIgnoredReason);
    };
    if (!SyntheticInput::command(desktop.inputEvents(), EditAction::paste)) {
        // No chord could be posted, as good as a paste the application ignored.
        co_return leaveOnClipboard();
    }
    const Clock::Duration pastedAt = clock.now();
    Clock::Duration restoreAt = pastedAt + restoreDelay;
    if (!field || text.isEmpty() || (!before.range && !before.length)) {
        // Nothing to watch in the field. Where the clipboard tells when our text was fetched, it
        // comes back restoreDelay after that (never while a slow application has yet to ask for
        // it); where it can't, the paste is taken on trust.
        if (!lentTo.fetchCount()) {
            pending->scheduleRestore(clock, restoreAt - clock.now(), pending);
            co_return Outcome::inserted();
        }
        for (;;) {
            if (lentTo.changeCount() != lent) {
                pending->done = true; // someone else's contents now: nothing to give back
                co_return Outcome::inserted();
            }
            if (lentTo.fetchCount().value_or(0) > 0) {
                pending->scheduleRestore(clock, restoreDelay, pending);
                co_return Outcome::inserted();
            }
            if (clock.now() - pastedAt >= fetchTimeout)
                co_return leaveOnClipboard();
            co_await clock.sleep(pastePollInterval);
        }
    }

    // Where the clipboard tells, the field is left alone until the target fetched our text: a
    // target that fetches synchronously can't answer an accessibility call meanwhile, so the
    // call would wait out its deadline. As where no field can be watched, the fetch has fetchTimeout to come; once it
    // came (or someone else's contents replaced ours) the target has restoreDelay to show the paste, and a late fetch
    // puts the restore restoreDelay after it.
    Clock::Duration watchUntil = restoreAt;
    if (lentTo.fetchCount()) {
        for (;;) {
            co_await clock.sleep(pastePollInterval);
            if (lentTo.fetchCount().value_or(0) > 0 || lentTo.changeCount() != lent)
                break;
            if (clock.now() - pastedAt >= fetchTimeout)
                co_return leaveOnClipboard();
        }
        const Clock::Duration fetchedAt = clock.now();
        if (fetchedAt >= restoreAt)
            restoreAt = fetchedAt + restoreDelay;
        watchUntil = fetchedAt + restoreDelay;
        if (co_await changedSince(*field, before)) {
            pending->scheduleRestore(clock, restoreAt - clock.now(), pending);
            co_return Outcome::inserted();
        }
    }
    for (;;) {
        co_await clock.sleep(pastePollInterval);
        if (co_await changedSince(*field, before)) {
            pending->scheduleRestore(clock, restoreAt - clock.now(), pending);
            co_return Outcome::inserted();
        }
        if (clock.now() >= watchUntil)
            break;
    }
    co_return leaveOnClipboard();
}

} // namespace TextInserter
