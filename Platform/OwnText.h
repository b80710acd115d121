#pragma once

#include "Platform/Desktop.h"

#include <QString>

#include <memory>
#include <optional>

// Text for this process's own windows goes straight into the focused control, never through a
// posted paste: the paste would have our toolkit ask the clipboard's owner for the text, and the
// owner is this very process, on the thread that is waiting for the answer. Nothing here leaves
// the process, so every call answers at once. Main thread only.

// One text control of ours (a one-line field, a multi-line editor). It names that control, not
// whichever has the focus later; once the control is gone it holds nothing and takes nothing.
class OwnTextControl {
public:
    virtual ~OwnTextControl() = default;

    // The control still exists.
    virtual bool exists() const = 0;
    // A password field: it shows dots in place of its text.
    virtual bool isSecure() const = 0;
    // It takes typing (not read-only).
    virtual bool isEditable() const = 0;
    // One line only: a line break typed there ends the field's input.
    virtual bool isSingleLine() const = 0;
    // All of its text, and its selection (the caret as an empty range), in UTF-16 units.
    virtual QString text() const = 0;
    virtual TextRange selection() const = 0;
    // Replaces the selection (or puts it at the caret) with `text` as typing it would: one step
    // for its undo, the caret after it. The control may refuse or change what it is given (a
    // length limit, a validator): only text() tells what it holds afterwards.
    virtual void insert(const QString &text) = 0;
    // Selects `range` (clamped to the text).
    virtual void select(TextRange range) = 0;
};

class OwnTextFocus {
public:
    virtual ~OwnTextFocus() = default;

    // Where the keyboard focus is, when it is in one of our windows.
    struct Focus {
        // The focused text control; none when the focus is on something else of ours (a button).
        std::shared_ptr<OwnTextControl> control;
    };
    // Looked at now, never from a window remembered as active: nothing while the keyboard focus
    // is in another program's window.
    virtual std::optional<Focus> focus() = 0;
};
