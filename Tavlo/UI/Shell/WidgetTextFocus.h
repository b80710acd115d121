#pragma once

#include "Platform/OwnText.h"

#include <QObject>

class Desktop;

// The text control that has the keyboard focus in one of this process's windows (a QLineEdit,
// QPlainTextEdit or QTextEdit), for text that goes into our own windows straight
// (Platform/OwnText.h). Whether the focus is ours is the display's word where it can tell (the
// X input focus now), else Qt's focus window; in that window the control is Qt's focus widget,
// or the one that takes the focus there when Qt hasn't caught up with the display yet. It is the
// desktop's own text focus while it lives.
//
// It also takes the paste key in our text controls while the clipboard holds what our desktop
// backend put there (after every borrow it gives the user's contents back itself): Qt would ask
// that owner, this process, synchronously and wait out its time-out for nothing. The text goes in
// from the backend's own copy instead; any other owner's contents are Qt's to paste.
class WidgetTextFocus final : public QObject, public OwnTextFocus {
public:
    explicit WidgetTextFocus(Desktop &desktop);
    ~WidgetTextFocus() override;
    WidgetTextFocus(const WidgetTextFocus &) = delete;
    WidgetTextFocus &operator=(const WidgetTextFocus &) = delete;

    std::optional<Focus> focus() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Desktop &m_desktop;
};
