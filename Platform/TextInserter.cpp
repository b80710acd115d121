#include "Platform/TextInserter.h"

#include "Base/Diagnostics.h"

#include "Platform/AccessibilityStatus.h"
#include "Platform/ClipboardSwap.h"
#include "Platform/OwnTextInput.h"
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

// Several checks end an insertion with the same words: the log names the one that did.
const QString &switchedApps(const QString &check) {
    Diagnostics::write(QStringLiteral("insertion: \"You switched apps\" ") + check);
    return TextInserter::switchedAppsReason;
}

QString pidText(std::optional<std::int32_t> pid) { return pid ? QString::number(*pid) : QStringLiteral("none"); }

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
    std::optional<FocusedText> field;
    bool secure = false;
    // what the field showed around its caret (never read in a password field)
    std::optional<FieldState> caret;
    Pasteboard *lentTo = nullptr;
    std::int64_t changeCount = 0; // the clipboard's, when the snapshot began
    std::shared_ptr<ClipboardSwap> swap;
};

namespace {

// One insertion on its way, as its steps share it: what it was given, where it goes, and what
// the checks found.
struct Insertion {
    Insertion(Desktop &onDesktop, Clock &onClock, QString &given, bool replacing,
              std::shared_ptr<const Preparation> preparation)
        : desktop(onDesktop), clock(onClock), text(given), replacingSelection(replacing),
          prepared(std::move(preparation)), chordTarget(desktop.inputEvents().frontmostChordTarget()),
          terminal(chordTarget != ChordTarget::application), primary(terminal ? desktop.primarySelection() : nullptr),
          lentTo(pasteboardFor(desktop, chordTarget)) {}

    Desktop &desktop;
    Clock &clock;
    QString &text; // for a terminal, as forTerminal() made it; joined to the field before the chord
    bool replacingSelection;
    std::shared_ptr<const Preparation> prepared;

    // Where the text goes: a terminal takes it its own way, the xterm family through the primary
    // selection.
    ChordTarget chordTarget;
    bool terminal;
    Pasteboard *primary;
    Pasteboard &lentTo;

    // What the checks found.
    std::optional<RunningApplication> front;
    std::optional<std::int32_t> expectedPID; // the application the text is meant for
    std::optional<FocusedText> field;
    bool fieldFoundNow = false;
    bool fieldPrepared = false;
    bool snapshotPrepared = false;
    // the field's password test left to go out with the reads before the chord
    bool secureWithReads = false;

    Pasteboard &pasteboard() const { return desktop.pasteboard(); }
};

// A refusal: the text stays on the clipboard (and in a terminal on the primary selection too).
struct Refusal {
    QString reason;
    bool inTerminal = false;
};

// The clipboard lent to this insertion, and what was read while it was taken.
struct Lending {
    std::shared_ptr<PendingRestore> pending;
    FieldState before; // the field around its caret, before the paste
    // a look at the focus made with the reads, while no focus change came since
    std::optional<std::optional<FocusedText>> looked;
    // the element focused now where the focus left the prepared field: the field instead
    std::optional<FocusedText> focusedInstead;
    std::optional<QString> lentText; // what the clipboard was lent early, where it was
    QString given;                   // what a refusal leaves on the clipboard: the text not joined to a field
    bool secure = false;             // the field turned out a password field (secureWithReads)
};

// The steps of insert(), in their order.
QCoro::Task<std::optional<Refusal>> refusalOf(Insertion &insertion, std::optional<FocusedText> target,
                                              std::optional<std::int32_t> appPID);
Outcome refuseInTerminal(const Insertion &insertion, const QString &reason);
QCoro::Task<Lending> lendAndRead(const Insertion &insertion);
QCoro::Task<std::optional<QString>> targetMoved(const Insertion &insertion,
                                                std::optional<std::optional<FocusedText>> looked);
QCoro::Task<Outcome> pasteAndWatch(const Insertion &insertion, const Lending &lending);

} // namespace

QCoro::Task<std::shared_ptr<const Preparation>> prepare(Desktop &desktop, Clock &clock) {
    auto prepared = std::make_shared<Preparation>();
    prepared->frontPID = pidOf(desktop.workspace().frontmostApplication());
    prepared->chordTarget = desktop.inputEvents().frontmostChordTarget();
    Pasteboard &lentTo = pasteboardFor(desktop, prepared->chordTarget);
    // an earlier insertion's clipboard first: its text is no snapshot of the user's
    co_await finishEarlierInsertion(desktop.serviceState(), desktop.pasteboard(), clock);
    if (&lentTo != &desktop.pasteboard())
        co_await finishEarlierInsertion(desktop.serviceState(), lentTo, clock);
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
    // Our own window takes the text straight: a paste there would have our clipboard wait on ourselves.
    if (std::optional<Outcome> own = OwnTextInput::insert(desktop, text, appPID, replacingSelection))
        co_return *own;

    Pasteboard &pasteboard = desktop.pasteboard();
    const auto refuse = [&](const QString &reason) {
        copy(pasteboard, text);
        return Outcome::copied(reason);
    };

    // Give the user a moment to let go of the keys that ended the dictation or started the
    // transform; whether they did is checked right before the paste.
    co_await HeldModifiers::awaitRelease(desktop, clock);

    Insertion insertion(desktop, clock, text, replacingSelection, std::move(prepared));
    const std::optional<Refusal> refusal = co_await refusalOf(insertion, std::move(target), appPID);
    if (refusal && refusal->inTerminal)
        co_return refuseInTerminal(insertion, refusal->reason);
    if (refusal)
        co_return refuse(refusal->reason);

    Lending lending = co_await lendAndRead(insertion);
    lending.given = text;
    const QString &given = lending.given;
    if (lending.focusedInstead) {
        // The focus left the prepared field: the element it went to is checked and read as any
        // field found now, and looked at again right before the chord.
        Diagnostics::write(QStringLiteral("insertion: the focus left the prepared field; the one focused now is used"));
        insertion.field = std::move(lending.focusedInstead);
        lending.focusedInstead.reset();
        lending.secure = co_await insertion.field->isSecure();
        if (!lending.secure)
            lending.before = co_await stateOf(insertion.field);
    }
    if (lending.secure) {
        // refused as before the reads: the text on the clipboard, not lent
        lending.pending->done = true;
        copy(pasteboard, given);
        co_return Outcome::copied(passwordFieldReason);
    }
    if (!replacingSelection && insertion.field)
        text = joined(text, characterBeforeCaret(lending.before));

    // The snapshot may have taken a while (a slow clipboard owner): the focus may have moved
    // meanwhile, and the text must never go where it went.
    if (const std::optional<QString> moved = co_await targetMoved(insertion, std::move(lending.looked))) {
        lending.pending->done = true;
        copy(pasteboard, given);
        co_return Outcome::copied(*moved);
    }
    if (lending.lentText != text)
        lending.pending->swap->put(text);
    co_return co_await pasteAndWatch(insertion, lending);
}

namespace {

// Left where the user pastes it in a terminal: the clipboard and the primary selection.
Outcome refuseInTerminal(const Insertion &insertion, const QString &reason) {
    copy(insertion.pasteboard(), insertion.text);
    if (insertion.primary)
        copy(*insertion.primary, insertion.text);
    return Outcome::copied(reason);
}

// The checks before anything of ours is written: permission, application, password field, keys
// held. Takes over what the preparation learnt where nothing changed since, and notes the field.
QCoro::Task<std::optional<Refusal>> refusalOf(Insertion &insertion, std::optional<FocusedText> target,
                                              std::optional<std::int32_t> appPID) {
    Desktop &desktop = insertion.desktop;
    Pasteboard &pasteboard = insertion.pasteboard();
    Pasteboard &lentTo = insertion.lentTo;
    // an earlier insertion's clipboard first: nothing of ours may be written before it is done
    co_await finishEarlierInsertion(desktop.serviceState(), pasteboard, insertion.clock);
    if (&lentTo != &pasteboard)
        co_await finishEarlierInsertion(desktop.serviceState(), lentTo, insertion.clock);

    if (!co_await desktop.accessibility().checkTrusted(false))
        co_return Refusal{AccessibilityAdvice::clipboardReason(Permissions::accessibilityState(desktop))};
    insertion.front = desktop.workspace().frontmostApplication();
    if (insertion.front && appPID && insertion.front->pid != *appPID)
        co_return Refusal{switchedApps(QStringLiteral("before the paste, the frontmost application (pid %1) is not "
                                                      "the one the text is for (pid %2)")
                                           .arg(insertion.front->pid)
                                           .arg(*appPID))};
    insertion.expectedPID = appPID ? appPID : pidOf(insertion.front);
    // An application that started before accessibility was switched on shows none of its fields,
    // so a password field can't be told from any other there: nothing is typed into it.
    if (insertion.front && Permissions::unseenApplications(desktop).contains(insertion.front->pid))
        co_return Refusal{AccessibilityAdvice::unseenAppReason(insertion.front->localizedName)};
    if (insertion.terminal && insertion.replacingSelection) {
        // the xterm family pastes the primary selection: the result goes there too
        if (insertion.chordTarget == ChordTarget::selectionTerminal && insertion.primary)
            co_return Refusal{primaryTerminalReplaceReason, true};
        co_return Refusal{terminalReplaceReason};
    }
    if (insertion.terminal)
        insertion.text = forTerminal(insertion.text);

    // What was learnt before the text was there, where nothing changed since.
    const Preparation *const prepared = insertion.prepared.get();
    const bool sameFront =
        prepared && prepared->frontPID == pidOf(insertion.front) && prepared->chordTarget == insertion.chordTarget;
    // The prepared field is taken as it was found; the look at the focus that goes out with the
    // reads before the chord confirms it (lendAndRead), so a field that stayed costs no look of
    // its own here, and one the focus left is replaced there by the one it went to.
    insertion.fieldPrepared = sameFront && prepared->field;
    insertion.snapshotPrepared =
        sameFront && prepared->lentTo == &lentTo && lentTo.changeCount() == prepared->changeCount;

    std::optional<FocusedText> &field = insertion.field;
    // (no co_await inside a conditional expression: g++ 12 frees its result early)
    if (insertion.fieldPrepared)
        field = prepared->field;
    else
        field = co_await FocusedText::current(desktop, insertion.clock);
    insertion.fieldFoundNow = field.has_value();
    if (!field)
        field = std::move(target);
    // Read again even where the preparation read it: a field may become a password field while
    // the key is held, with no focus change to tell. Where the preparation found it none and read
    // around its caret, the test goes out with the reads before the chord, so its round trip is
    // no wait of its own; any other field is tested here, before anything of its text is read.
    insertion.secureWithReads = insertion.fieldPrepared && prepared->caret;
    bool secure = false;
    if (field && !insertion.secureWithReads)
        secure = co_await field->isSecure();
    if (secure)
        co_return Refusal{passwordFieldReason};
    if (HeldModifiers::held(desktop) != 0) {
        if (insertion.terminal)
            co_return Refusal{terminalKeysHeldReason, true};
        co_return Refusal{keysHeldReason};
    }
    co_return std::nullopt;
}

// Whether the focus went from `field` to another element of its application. One that can't be
// told apart counts as the same; another application's element is a switch (targetMoved).
bool movedWithinApplication(const FocusedText &now, const std::optional<FocusedText> &field) {
    return field && now.pid == field->pid && now.element && field->element &&
           now.element->isSame(*field->element) == false;
}

// The reads before the chord, overlapped: the field's caret and the clipboard's snapshot come
// from two other programs, so both are asked at once. A look at the focus goes out with the
// caret's read: it confirms a prepared field, and with the snapshot already there (nothing
// waits long before the chord then) it is the look right before the chord. The clipboard is
// lent to the text joined where the caret was while the reads are out, so the claim's round
// trips overlap theirs; a caret found elsewhere lends it again later. The field's password
// test, where it was left for them, goes with the caret's read. (Not the primary selection: a
// refusal leaves it alone.)
QCoro::Task<Lending> lendAndRead(const Insertion &insertion) {
    Desktop &desktop = insertion.desktop;
    Lending lending;
    lending.pending = std::make_shared<PendingRestore>();
    PendingRestore &pending = *lending.pending;
    const bool snapshotPrepared = insertion.snapshotPrepared;
    pending.swap = snapshotPrepared ? insertion.prepared->swap
                                    : std::make_shared<ClipboardSwap>(desktop.serviceState(), insertion.lentTo);
    // registered before the snapshot is read, so a later insertion waits for this one
    desktop.serviceState().pendingRestores[&insertion.lentTo] = lending.pending;
    const std::optional<std::uint64_t> focusBefore = desktop.accessibility().focusChanges();
    std::optional<QCoro::Task<std::optional<FocusedText>>> confirm;
    if (snapshotPrepared || insertion.fieldPrepared)
        confirm.emplace(FocusedText::current(desktop, insertion.clock));
    std::optional<QCoro::Task<bool>> secureRead;
    if (insertion.secureWithReads)
        secureRead.emplace(insertion.field->isSecure());
    const std::optional<FieldState> preparedCaret = insertion.fieldPrepared ? insertion.prepared->caret : std::nullopt;
    QCoro::Task<FieldState> fieldRead =
        stateOf(insertion.field, preparedCaret ? std::optional(preparedCaret->range->location) : std::nullopt);
    std::optional<QCoro::Task<>> snapshot;
    if (!snapshotPrepared)
        snapshot.emplace(pending.swap->take());
    if (snapshotPrepared && preparedCaret && &insertion.lentTo == &insertion.pasteboard()) {
        lending.lentText = insertion.replacingSelection ? insertion.text
                                                        : joined(insertion.text, characterBeforeCaret(*preparedCaret));
        pending.swap->put(*lending.lentText);
    }
    lending.before = co_await std::move(fieldRead);
    if (secureRead)
        lending.secure = co_await std::move(*secureRead);
    if (snapshot)
        co_await std::move(*snapshot);
    if (confirm) {
        std::optional<FocusedText> now = co_await std::move(*confirm);
        if (insertion.fieldPrepared && now && movedWithinApplication(*now, insertion.field)) {
            lending.focusedInstead = std::move(now);
        } else if (snapshotPrepared && desktop.accessibility().focusChanges() == focusBefore) {
            // (without a followed focus no change can be told: the look is as recent as the reads)
            lending.looked = std::move(now);
        }
    }
    co_return lending;
}

// Why the paste must not go ahead now, looked at right before the chord: another application
// has the focus, or the focus is on a password field or on another element than the one the
// checks saw (where the element can be read at all).
// `looked` is a look-up already made while no focus change came since; otherwise one is made.
bool frontMoved(const Insertion &insertion) {
    const std::optional<RunningApplication> front = insertion.desktop.workspace().frontmostApplication();
    return front && insertion.expectedPID && front->pid != *insertion.expectedPID;
}

QCoro::Task<std::optional<QString>> targetMoved(const Insertion &insertion,
                                                std::optional<std::optional<FocusedText>> looked) {
    if (frontMoved(insertion))
        co_return switchedApps(QStringLiteral("after the clipboard's snapshot, another application is in front"));
    std::optional<FocusedText> now;
    if (looked)
        now = std::move(*looked);
    else
        now = co_await FocusedText::current(insertion.desktop, insertion.clock);
    if (!now)
        co_return std::nullopt; // can't be read now: the application check stands
    const std::optional<FocusedText> &field = insertion.field;
    const std::optional<bool> same =
        field && now->element && field->element ? now->element->isSame(*field->element) : std::nullopt;
    // the element already checked needs no second look at its role
    if (!(insertion.fieldFoundNow && same == true)) {
        const bool secure = co_await now->isSecure();
        if (secure)
            co_return passwordFieldReason;
    }
    if (field && now->pid != field->pid)
        co_return switchedApps(QStringLiteral("after the clipboard's snapshot, the focused element is of pid %1, "
                                              "the field checked of pid %2")
                                   .arg(now->pid)
                                   .arg(field->pid));
    if (insertion.fieldFoundNow && same == false)
        co_return switchedApps(
            QStringLiteral("after the clipboard's snapshot, the focused element is another than the field checked"));
    co_return std::nullopt;
}

// The application never took the paste: giving the clipboard back now would lose the text, so it
// stays there, no longer marked transient (in a terminal, on the primary selection too). A copy
// the user made meanwhile is kept.
Outcome leaveOnClipboard(const Insertion &insertion, PendingRestore &pending, std::int64_t lent) {
    pending.done = true;
    Pasteboard &lentTo = insertion.lentTo;
    if (lentTo.changeCount() == lent)
        copy(lentTo, insertion.text);
    if (!insertion.terminal)
        return Outcome::copied(pasteIgnoredReason);
    if (&lentTo != &insertion.pasteboard())
        copy(insertion.pasteboard(), insertion.text);
    else if (insertion.primary)
        copy(*insertion.primary, insertion.text);
    return Outcome::copied(terminalPasteIgnoredReason);
}

// The chord, once the clipboard serves our text (a paste of another program's contents is no
// insertion), and the watches that tell whether the target took it.
QCoro::Task<Outcome> pasteAndWatch(const Insertion &insertion, const Lending &lending) {
    Clock &clock = insertion.clock;
    Pasteboard &lentTo = insertion.lentTo;
    const std::shared_ptr<PendingRestore> &pending = lending.pending;
    const FieldState &before = lending.before;
    const std::int64_t lent = lentTo.changeCount();
    if (!co_await lentTo.landed(lent)) {
        pending->done = true;
        co_return Outcome::copied(clipboardTakenReason);
    }
    // The chord goes wherever the keyboard focus is now, which the checks before may not have seen
    // yet (a prompt that took it a moment ago): nothing goes where they didn't look.
    const bool focusStayed = co_await insertion.desktop.inputEvents().focusIsInFrontmost();
    const bool moved = frontMoved(insertion);
    if (!focusStayed || moved) {
        if (&lentTo != &insertion.pasteboard())
            pending->restoreNow(clock);
        else
            pending->done = true;
        copy(insertion.pasteboard(), lending.given);
        co_return Outcome::copied(
            switchedApps(moved ? QStringLiteral("at the chord, another application is in front (expected pid %1)")
                                     .arg(pidText(insertion.expectedPID))
                               : QStringLiteral("at the chord, the keyboard focus is not in the active window")));
    }
    if (!SyntheticInput::command(insertion.desktop.inputEvents(), EditAction::paste)) {
        // No chord could be posted, as good as a paste the application ignored.
        co_return leaveOnClipboard(insertion, *pending, lent);
    }
    const Clock::Duration pastedAt = clock.now();
    Clock::Duration restoreAt = pastedAt + restoreDelay;
    const std::optional<FocusedText> &field = insertion.field;
    // A terminal's screen is no proof either way: the program in it may echo nothing (an editor in
    // normal mode, a password prompt, a pager). Its own fetch of our text is, where the clipboard
    // tells.
    const bool fetchIsProof = insertion.terminal && lentTo.fetchCount();
    if (!field || fetchIsProof || insertion.text.isEmpty() || (!before.range && !before.length)) {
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
                co_return leaveOnClipboard(insertion, *pending, lent);
            co_await clock.sleep(pastePollInterval);
        }
    }

    // Where the clipboard tells, the field is left alone until the target fetched our text: a
    // target that fetches synchronously can't answer an accessibility call meanwhile, so the
    // call would wait out its deadline. As where no field can be watched, the fetch has
    // fetchTimeout to come; once it came (or someone else's contents replaced ours) the target
    // has restoreDelay to show the paste, and a late fetch puts the restore restoreDelay after it.
    Clock::Duration watchUntil = restoreAt;
    if (lentTo.fetchCount()) {
        for (;;) {
            co_await clock.sleep(pastePollInterval);
            if (lentTo.fetchCount().value_or(0) > 0 || lentTo.changeCount() != lent)
                break;
            if (clock.now() - pastedAt >= fetchTimeout)
                co_return leaveOnClipboard(insertion, *pending, lent);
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
    co_return leaveOnClipboard(insertion, *pending, lent);
}

} // namespace

} // namespace TextInserter
