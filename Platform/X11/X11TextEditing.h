#pragma once

#include "Base/Clock.h"
#include "Platform/TextEditing.h"

class X11Accessibility;

// Direct edits of other applications' fields over AT-SPI2: EditableText's DeleteText and
// InsertText, Text's SetSelection, GetText and CharacterCount. Every call is sent without
// blocking and awaited, with the bus's own timeout as a last bound (callers set their own
// deadline on the clock).
//
// Offsets: the toolkit's own, code points everywhere except Qt's bridge, which counts UTF-16
// units (its ToolkitName says which). Main thread only; the accessibility backend must outlive
// this object.
class X11TextEditing final : public TextEditing {
public:
    explicit X11TextEditing(X11Accessibility &accessibility);

    QCoro::Task<std::shared_ptr<EditableField>> field(AXElementRef element) override;

    // The bus's timeout on each call, in milliseconds.
    static constexpr Clock::Duration callTimeout = Clock::milliseconds(500);

private:
    X11Accessibility &m_accessibility;
};
