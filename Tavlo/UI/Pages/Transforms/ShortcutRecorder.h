#pragma once

#include "Tavlo/UI/Pages/Transforms/RecorderMachine.h"
#include "TransformKit/Shortcut.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class InputEvents;
class KeyCaps;
class Notifications;
class QKeyEvent;
class QLabel;
struct UiContext;

// The control that records a transform's global shortcut: a row showing the shortcut as key caps
// ("Add shortcut" when there is none); a click arms it and the next key press with Ctrl, Alt or
// Super becomes the shortcut, if the caller's rule agrees. While it records, every key press of
// the application is swallowed, and the global shortcuts are told to pause.
class ShortcutRecorder final : public QWidget {
    Q_OBJECT

public:
    using Validate = RecorderMachine::Validate;

    ShortcutRecorder(std::optional<Shortcut> shortcut, Validate validate, const UiContext &context,
                     QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    const std::optional<Shortcut> &shortcut() const { return m_shortcut; }
    // Shows `shortcut` without announcing it.
    void setShortcut(std::optional<Shortcut> shortcut);

    bool isRecording() const { return m_swallower != nullptr; }
    const std::optional<QString> &message() const { return m_message; }

    // Arms the recorder (clearing the message); stop() disarms it and keeps the message.
    void start();
    void stop();

    // The key press a key event stands for, labelled with the key's character in the layout of
    // `input`; none for a modifier key or a key outside the key-code table.
    static std::optional<KeyPress> keyPress(const QKeyEvent &event, const InputEvents &input);

    // The clickable row.
    QWidget *row() const;

    static constexpr int fontSize = 13;
    static constexpr int messageSize = 12;
    static constexpr qreal radius = 9;

signals:
    // The user recorded a shortcut (a value) or removed it (none).
    void shortcutChanged(std::optional<Shortcut> shortcut);

protected:
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Row;
    class Swallower;

    void handle(const QKeyEvent &event);
    void refresh();

    std::optional<Shortcut> m_shortcut;
    Validate m_validate;
    const InputEvents &m_input;
    Notifications &m_notifications;
    std::optional<QString> m_message;
    std::unique_ptr<Swallower> m_swallower;
    Row *m_row = nullptr;
    QLabel *m_text = nullptr;
    KeyCaps *m_caps = nullptr;
    QLabel *m_symbol = nullptr;
    QLabel *m_messageLabel = nullptr;
};
