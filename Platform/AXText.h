#pragma once

#include "Base/Clock.h"
#include "Platform/Desktop.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

// The element that has the keyboard focus in the frontmost application, with the process that
// owns it: where dictated text goes and what is selected there. The attributes are read from
// the live element on every call, so they always show the field as it is now.
//
// Accessibility calls are awaited: each ends within the messaging timeout on an application
// that doesn't answer, and the main loop runs meanwhile. A read keeps its own reference to the
// element, so the FocusedText may change while one is pending. Main thread only.
struct FocusedText {
    AXElementRef element;
    std::int32_t pid = 0;
    std::optional<QString> bundleID;

    // How long a lookup waits for an application before giving up on it.
    static constexpr Clock::Duration messagingTimeout = Clock::milliseconds(250);
    // Pause after turning on an application's manual accessibility, while it builds its tree.
    static constexpr Clock::Duration manualAccessibilityPause = Clock::milliseconds(150);

    // Finds the focused element: asks the frontmost application; then, the first time for that
    // process, turns on its manual accessibility ("AXManualAccessibility"), pauses and asks again;
    // then asks the system-wide element. Nothing when all of that fails; lastError() says why.
    static QCoro::Task<std::optional<FocusedText>> current(Desktop &desktop, Clock &clock);

    // current() with why it found nothing: `unanswered` when an application left a focus read
    // unanswered within the messaging timeout (busy, or a big tree walked too slowly), so a
    // field may be there after all; false when every answer said there is none.
    struct Lookup;
    static QCoro::Task<Lookup> lookUp(Desktop &desktop, Clock &clock);

    // Why the last current() on `desktop` that found nothing failed: its failures in order,
    // joined with "; " ("no frontmost app", "app: AXError -25212", ...). Empty until a lookup
    // fails; a lookup that succeeds leaves it as it was.
    static QString lastError(const Desktop &desktop);

    // Attribute reads; nothing on any accessibility error, when the attribute has no value, or
    // when the value has another type. An empty text stays an empty text.
    QCoro::Task<std::optional<QString>> role() const;
    QCoro::Task<std::optional<QString>> subrole() const;
    // The role as the desktop names it, for the log.
    QCoro::Task<std::optional<QString>> roleDescription() const;
    // The whole value: for showing or checking a field, never on a path that must stay quick
    // with a long document (caret() reads only around the caret).
    QCoro::Task<std::optional<QString>> value() const;
    QCoro::Task<std::optional<QString>> selectedText() const;
    // In the element's own offsets, as the desktop boundary reports ranges.
    QCoro::Task<std::optional<TextRange>> selectedRange() const;
    // A password field: its role, or else its subrole, is exactly "AXSecureTextField" (both
    // read at once).
    QCoro::Task<bool> isSecure() const;

    // What the field shows around its caret, without reading the whole value: the selection
    // (or caret), the value's length, and up to `beforeWindow` offsets of text just before the
    // selection. Each part is none when the field doesn't tell; the whole is none when it
    // tells neither the selection nor the length.
    struct Caret {
        std::optional<TextRange> range;
        std::optional<std::int64_t> length;
        std::optional<QString> before;

        bool operator==(const Caret &) const = default;
    };
    static constexpr std::int64_t beforeWindow = 16;
    // `expected`: where an earlier read found the caret (the selection's start). The text before
    // it is asked together with the selection, so a caret that stayed costs one wait, not two;
    // one that moved is read where it is now.
    QCoro::Task<std::optional<Caret>> caret(std::optional<std::int64_t> expected = std::nullopt) const;

    bool operator==(const FocusedText &) const = default;
};

struct FocusedText::Lookup {
    std::optional<FocusedText> field;
    bool unanswered = false;
};

// ---------------------------------------------------------------------------------------------
// Modifier keys the user still holds.
//
// A chord posted while the user still holds a modifier (Option from the shortcut that started a
// transform, fn from the dictation) reaches the application as a different chord: the copy
// chord arrives with Alt added. So before posting, the services wait until those keys are up.

namespace HeldModifiers {

// The modifiers that change a chord: shift, control, option, command and fn. Caps Lock is a
// lock, not a held key, and the keypad flag describes a key, not the keyboard.
inline constexpr ModifierFlags chordModifiers =
    ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command | ModifierFlag::fn;
// How long to wait for the user to let go, and how often to look.
inline constexpr Clock::Duration releaseLimit = Clock::seconds(1.0);
inline constexpr Clock::Duration pollInterval = Clock::milliseconds(20);

// The chord modifiers held now.
ModifierFlags held(Desktop &desktop);
// Resumes once no chord modifier is held (at once when none is): true. False when they are
// still held after `limit`; the caller must not post then.
QCoro::Task<bool> awaitRelease(Desktop &desktop, Clock &clock, Clock::Duration limit = releaseLimit);

} // namespace HeldModifiers
