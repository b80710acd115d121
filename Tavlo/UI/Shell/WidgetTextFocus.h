#pragma once

#include "Platform/OwnText.h"

class Desktop;

// The text control that has the keyboard focus in one of this process's windows (a QLineEdit,
// QPlainTextEdit or QTextEdit), for text that goes into our own windows straight
// (Platform/OwnText.h). Whether the focus is ours is the display's word where it can tell (the
// X input focus now), else Qt's focus window; in that window the control is Qt's focus widget,
// or the one that takes the focus there when Qt hasn't caught up with the display yet. It is the
// desktop's own text focus while it lives.
class WidgetTextFocus final : public OwnTextFocus {
public:
    explicit WidgetTextFocus(Desktop &desktop);
    ~WidgetTextFocus() override;
    WidgetTextFocus(const WidgetTextFocus &) = delete;
    WidgetTextFocus &operator=(const WidgetTextFocus &) = delete;

    std::optional<Focus> focus() override;

private:
    Desktop &m_desktop;
};
