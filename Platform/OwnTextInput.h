#pragma once

#include "Platform/Desktop.h"
#include "Platform/OwnText.h"
#include "Platform/SelectionReader.h"
#include "Platform/TextEditing.h"
#include "Platform/TextInserter.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// Text into, and selections out of, this process's own windows (Platform/OwnText.h): straight to
// the focused control, with no chord, no clipboard and no accessibility call. The services take
// this way first whenever the keyboard focus is in one of our windows. Main thread only.
namespace OwnTextInput {

// Nothing while the keyboard focus is in another program's window: the text goes the usual way
// then. Otherwise the outcome, told once the control holds the text: the control focused now
// takes it in place of its selection, joined to the character before it as a paste would be
// (a replacement exactly as given; line breaks become spaces in a one-line field). It is left on
// the clipboard, as given, with the reason the usual way would give, when another application
// than `appPID` is frontmost now, the control is a password field, no editable text control has
// the focus, or the control didn't take it as given.
std::optional<TextInserter::Outcome> insert(Desktop &desktop, const QString &text, std::optional<std::int32_t> appPID,
                                            bool replacingSelection);

// Nothing while the keyboard focus is in another program's window. Otherwise the selected text
// of the control focused now (method SelectionReader::ownWindowMethod, no field), or an empty
// answer: a password field, a blank selection, or no text control.
std::optional<std::optional<SelectionReader::Selection>> selection(Desktop &desktop);

// The control focused now as a field that direct edits reach (for an undo): nothing while the
// focus is elsewhere or not on a text control of ours. It keeps to that control.
std::shared_ptr<EditableField> focusedField(Desktop &desktop);

} // namespace OwnTextInput
