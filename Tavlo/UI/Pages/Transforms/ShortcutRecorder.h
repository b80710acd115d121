#pragma once

#include "Tavlo/UI/Controls/KeyRecorder.h"
#include "Tavlo/UI/Pages/Transforms/RecorderMachine.h"
#include "TransformKit/Shortcut.h"

#include <optional>

class InputEvents;
class QKeyEvent;
class QLabel;
struct UiContext;

// The control that records a transform's global shortcut: a row showing the shortcut as key caps
// ("Add shortcut" when there is none); a click arms it and the next key press with Ctrl, Alt or
// Super becomes the shortcut, if the caller's rule agrees. While it records, every key press of
// the application is swallowed, and the global shortcuts are told to pause.
class ShortcutRecorder final : public KeyRecorder {
    Q_OBJECT

public:
    using Validate = RecorderMachine::Validate;

    ShortcutRecorder(std::optional<Shortcut> shortcut, Validate validate, const UiContext &context,
                     QWidget *parent = nullptr);

    const std::optional<Shortcut> &shortcut() const { return m_shortcut; }
    // Shows `shortcut` without announcing it.
    void setShortcut(std::optional<Shortcut> shortcut);

    // Why the last key pressed was refused; start() clears it, stop() keeps it.
    const std::optional<QString> &message() const { return m_message; }

    // The key press a key event stands for, labelled with the key's character in the layout of
    // `input`; none for a modifier key or a key outside the key-code table.
    static std::optional<KeyPress> keyPress(const QKeyEvent &event, const InputEvents &input);

    static constexpr int messageSize = 12;

signals:
    // The user recorded a shortcut (a value) or removed it (none).
    void shortcutChanged(std::optional<Shortcut> shortcut);

private:
    void starting() override;
    void handle(const QKeyEvent &event) override;
    void showState(bool recording) override;

    std::optional<Shortcut> m_shortcut;
    Validate m_validate;
    const InputEvents &m_input;
    std::optional<QString> m_message;
    QLabel *m_messageLabel = nullptr;
};
