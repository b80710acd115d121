#pragma once

#include "Base/Clock.h"
#include "Base/EnumTable.h"
#include "Platform/AXText.h"
#include "Platform/AccessibilityStatus.h"
#include "Platform/Desktop.h"

#include <QCoroTask>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// Puts finished text into the field where the user is working, in any application, by
// borrowing the clipboard: snapshot, put the text, post the paste chord, give the clipboard back
// shortly after. When it must not or cannot type there, it leaves the text on the clipboard
// and says why, so nothing dictated is lost. Main thread only; nothing throws.
namespace TextInserter {

struct Outcome {
    enum class Kind { inserted, copied };

    Kind kind = Kind::inserted;
    QString reason; // copied: shown to the user word for word; empty when inserted

    static Outcome inserted() { return {}; }
    static Outcome copied(QString reason) { return {Kind::copied, std::move(reason)}; }
    bool isInserted() const { return kind == Kind::inserted; }

    bool operator==(const Outcome &) const = default;
};

// For the log: inserted, or copied(reason: "...").
QString toString(const Outcome &outcome);

// The reasons of a copied outcome, in the order the checks run. Without accessibility the
// reason says why it is off (AccessibilityAdvice::clipboardReason); this one while it is merely
// switched off.
inline const QString notTrustedReason = AccessibilityAdvice::clipboardReason(AccessibilityState::off);
inline const QString switchedAppsReason = QStringLiteral("You switched apps, so the text is on the clipboard.");
inline const QString passwordFieldReason =
    QStringLiteral("Tavlo doesn't type into password fields. The text is on the clipboard.");
inline const QString keysHeldReason = QStringLiteral("Keys were still held down, so the text is on the clipboard.");
inline const QString pasteIgnoredReason =
    QStringLiteral("The app didn't take the paste, so the text is on the clipboard.");
// Another program's contents took the clipboard's place as our text was put there (and stay).
inline const QString clipboardTakenReason =
    QStringLiteral("Another app took the clipboard, so the text wasn't pasted.");
// In a terminal the text is left on the clipboard and on the primary selection, which every
// terminal pastes with one of these.
inline const QString terminalPasteIgnoredReason =
    QStringLiteral("The terminal didn't take the paste. Paste the text with a middle click or Shift+Insert.");
inline const QString terminalKeysHeldReason =
    QStringLiteral("Keys were still held down. Paste the text with a middle click or Shift+Insert.");
// A transform's result where the selection is a terminal's output.
inline const QString terminalReplaceReason =
    QStringLiteral("Terminals can't replace text. The result is on the clipboard.");
// The same in the xterm family, which pastes the primary selection: the result is there too.
inline const QString primaryTerminalReplaceReason =
    QStringLiteral("Terminals can't replace text. Paste the result with a middle click or Shift+Insert.");

// How long the clipboard is lent to the paste before the user's contents come back.
inline constexpr Clock::Duration restoreDelay = Clock::seconds(0.6);
// How long an application may take to fetch the pasted text, where the clipboard tells, before
// the text is left on the clipboard.
inline constexpr Clock::Duration fetchTimeout = Clock::seconds(2);
// How often the field is looked at to see the paste land.
inline constexpr Clock::Duration pastePollInterval = Clock::milliseconds(20);

// Inserts `text` into the focused field. `target` is the field noted when the work began (used
// when no field is found now); `appPID` the application the text is meant for; a replacement
// (a transform's result over its selection) is pasted exactly, a dictation is joined to the
// character before the caret.
//
// When the field shows its caret or length, the paste is watched for up to restoreDelay: once it
// lands the outcome is inserted and the clipboard comes back restoreDelay after the paste; when
// it never lands, the text stays on the clipboard (copied). Where the clipboard reports fetches,
// the field is not looked at until the target fetched the text: no fetch within fetchTimeout is
// copied; after the fetch the paste has restoreDelay to land, and a fetch later than
// restoreDelay after the paste moves the restore to restoreDelay after the fetch. A field that shows neither can't be
// watched: where the clipboard reports fetches, the clipboard comes back restoreDelay after the
// target fetched the text (inserted), and when no fetch comes within fetchTimeout the text stays
// on the clipboard (copied); elsewhere the outcome is inserted and the clipboard comes back after
// restoreDelay. An insertion that starts while an earlier one still holds the clipboard first
// lets that one finish and give the clipboard back.
//
// The clipboard's snapshot is read without blocking (a slow owner costs at most its deadline), and
// the focus may move meanwhile: right before the chord the frontmost application and, where it
// can be read, the focused element are looked at again. Another application or another element
// leaves the text (as given, not joined) on the clipboard with switchedAppsReason, a password
// field with passwordFieldReason; nothing is pasted then.
//
// Into a terminal the text goes forTerminal(); the xterm family gets it through the primary
// selection, borrowed as the clipboard is (CLIPBOARD is left alone), the others through the
// clipboard. A paste a terminal didn't take, or keys held, leave the text on the clipboard and on
// the primary selection. A replacement is never pasted into a terminal (its output can't be
// replaced): it goes to the clipboard with terminalReplaceReason, and in the xterm family to the
// primary selection as well, with primaryTerminalReplaceReason.
//
// In one of our own windows none of that happens: the focused control takes the text straight
// (Platform/OwnTextInput.h).
//
// `prepared` is what prepare() learnt before the text was there; see there.
struct Preparation;
QCoro::Task<Outcome> insert(Desktop &desktop, Clock &clock, QString text, std::optional<FocusedText> target,
                            std::optional<std::int32_t> appPID, bool replacingSelection,
                            std::shared_ptr<const Preparation> prepared = nullptr);

// What an insertion can learn before it has its text (while the user still holds the key, or
// while the transcript is finished): the focused field, whether it is a password field, and the
// clipboard's snapshot. insert() takes them over where the same application is in front and,
// for the snapshot, the clipboard has no new contents; otherwise it takes them again. The
// field's caret, the focus and the application are always looked at after the text is there,
// right before the chord: the look at the focus goes out with the caret's read and the password
// test, so a field that kept the focus costs one wait, and where the focus went to another
// element of the application that one is tested and read instead. Where the caret was found then
// is where the text before it is asked for, together with the caret, so a caret that stayed costs
// no second wait. The desktop need not follow the focus meanwhile. Reads only: a preparation
// that is never used leaves nothing to undo.
QCoro::Task<std::shared_ptr<const Preparation>> prepare(Desktop &desktop, Clock &clock);

// Replaces the clipboard with `text` as plain text (not marked transient: it is meant to stay).
void copy(Pasteboard &pasteboard, const QString &text);

// `text` as a terminal may be given it: a shell without bracketed paste runs every line break
// and takes every other control character for a key, so each line break (a CRLF is one) and
// each control character becomes a space.
QString forTerminal(const QString &text);

// `text` with one space in front when it would otherwise run into `previous`, the character
// before the caret: not after white space or an opening mark, not before closing punctuation
// or white space, not for an empty text or no previous character.
QString joined(const QString &text, const std::optional<QString> &previous);

} // namespace TextInserter

template <> struct EnumTable<TextInserter::Outcome::Kind> {
    static constexpr std::array cases{
        std::pair{TextInserter::Outcome::Kind::inserted, u"inserted"},
        std::pair{TextInserter::Outcome::Kind::copied, u"copied"},
    };
};
