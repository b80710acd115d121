#pragma once

#include "Base/Clock.h"
#include "Platform/AXText.h"
#include "Platform/Desktop.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

// Reads the text the user has highlighted in the frontmost application, for a transform that
// rewrites it in place. Asks the focused element first; where that gives nothing, posts the
// copy chord and watches the clipboard, then gives the user's clipboard back. Never reads from a
// password field. Main thread only; nothing throws.
namespace SelectionReader {

inline const QString accessibilityMethod = QStringLiteral("accessibility");
inline const QString copyMethod = QStringLiteral("copy");
inline const QString primaryMethod = QStringLiteral("primary");
// Read from a control of one of our own windows (Platform/OwnTextInput.h).
inline const QString ownWindowMethod = QStringLiteral("own window");

struct Selection {
    QString text;                       // exactly as read, not trimmed
    std::optional<FocusedText> field;   // the focused element when reading, when one was found
    std::optional<std::int32_t> appPID; // the frontmost application when reading
    QString method;                     // accessibilityMethod, copyMethod, primaryMethod or ownWindowMethod

    bool operator==(const Selection &) const = default;
};

// How long the copy fallback waits for the application's copy to land, and how often it looks.
inline constexpr Clock::Duration copyTimeout = Clock::seconds(0.5);
inline constexpr Clock::Duration copyPollInterval = Clock::milliseconds(20);
// How much longer the clipboard is watched after the wait, so a copy landing late is undone: an
// application busy when the chord came may answer it seconds later.
inline constexpr Clock::Duration lateCopyWatch = Clock::seconds(5);

// The selection, or nothing: a password field, a focused field that tells its selection and has
// none (no copy is tried then), nothing selected (blank counts as nothing), an
// application that ignores the copy or copies no text, or modifier keys the user kept holding.
// The xterm family copies nothing on a chord: there the highlight is read from the primary
// selection, and only while the terminal's own window holds it (else it is a highlight left
// behind in another window). In one of our own windows the focused control answers itself.
QCoro::Task<std::optional<Selection>> read(Desktop &desktop, Clock &clock);

// read() with why nothing was read, where that matters to the user.
struct Reading {
    std::optional<Selection> selection;
    // The focused application is on the accessibility bus and didn't answer the focus lookup or
    // the selection read in time: no copy is tried then, since the field may well tell its
    // selection and have none (a copy would take what the application copies without one).
    bool unanswered = false;
    // Why the selection was taken by a copy where the accessibility bus had none to give (for
    // the log): no field focused, or the field's selection blank or unreadable.
    QString copiedBecause = {};
};
QCoro::Task<Reading> readWithReason(Desktop &desktop, Clock &clock);

} // namespace SelectionReader
