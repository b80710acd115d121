#pragma once

#include "Platform/Desktop.h"

#include <QString>

#include <memory>
#include <optional>

class Clock;
class X11Connection;
class X11ActiveWindow;
class X11Input;
class X11HotKeys;
class X11Pasteboard;
class X11Accessibility;
class X11AccessibilityStatus;
class X11Workspace;
class X11SystemState;
class X11Screens;
class X11Overlays;
class X11TextEditing;

// The whole X11 session as one Desktop: the backend's one connection and every part built on it.
// Needs the QGuiApplication on the same display (the clipboard and the screens come through Qt).
class X11Desktop final : public Desktop {
public:
    // The desktop on $DISPLAY, or nothing with the cause in `error`: no X display, a connection
    // that failed, XInput below 2.1 (no raw key events) or no XTEST (no posted chords).
    static std::unique_ptr<X11Desktop> create(Clock &clock, QString *error = nullptr);
    ~X11Desktop() override;
    X11Desktop(const X11Desktop &) = delete;
    X11Desktop &operator=(const X11Desktop &) = delete;

    // Nothing when $DISPLAY can be reached, else why not: opens and closes a bare connection, no
    // Qt application needed, so start-up can try the display before it builds one.
    static std::optional<QString> connectionProblem();

    InputEvents &inputEvents() override;
    HotKeys &hotKeys() override;
    Pasteboard &pasteboard() override;
    Pasteboard *primarySelection() override;
    Accessibility &accessibility() override;
    Workspace &workspace() override;
    SystemState &system() override;
    Screens &screens() override;
    Overlays &overlays() override;
    AccessibilityStatus *accessibilityStatus() override;
    TextEditing *textEditing() override;

    X11Connection &connection() { return *m_connection; }
    X11Input &input() { return *m_input; }
    X11Pasteboard &x11Pasteboard() { return *m_pasteboard; }
    X11AccessibilityStatus &x11AccessibilityStatus() { return *m_accessibilityStatus; }
    X11Pasteboard &x11PrimarySelection() { return *m_primary; }

private:
    X11Desktop(std::unique_ptr<X11Connection> connection, Clock &clock);

    std::unique_ptr<X11Connection> m_connection;
    std::unique_ptr<X11ActiveWindow> m_activeWindow;
    std::unique_ptr<X11Input> m_input;
    std::unique_ptr<X11HotKeys> m_hotKeys;
    std::unique_ptr<X11Pasteboard> m_pasteboard;
    std::unique_ptr<X11Pasteboard> m_primary;
    std::unique_ptr<X11Accessibility> m_accessibility;
    std::unique_ptr<X11Workspace> m_workspace;
    std::unique_ptr<X11SystemState> m_system;
    std::unique_ptr<X11Screens> m_screens;
    std::unique_ptr<X11Overlays> m_overlays;
    std::unique_ptr<X11AccessibilityStatus> m_accessibilityStatus;
    std::unique_ptr<X11TextEditing> m_textEditing;
};
