#pragma once

#include "Tavlo/Models/KeyName.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class DictationKeySetting;
class KeyCaps;
class Notifications;
class QKeyEvent;
class QLabel;

// The Dictate row's control: the dictation key as a cap in the shortcut recorder's look; a click
// arms it and the next key pressed becomes the dictation key, if it is one that does nothing
// alone. Escape (or a second click) cancels. While it records, every key press of the application
// is swallowed and the global shortcuts are told to pause.
class DictationKeyRecorder final : public QWidget {
    Q_OBJECT

public:
    // `name` names the key in effect; the cap follows it. The pause is asked of `notifications`.
    DictationKeyRecorder(DictationKeySetting &setting, const KeyName &name, Notifications &notifications,
                         QWidget *parent = nullptr);
    ~DictationKeyRecorder() override;

    bool isRecording() const { return m_swallower != nullptr; }
    // Arms the recorder, clearing the last refusal; stop() disarms it and keeps the refusal.
    void start();
    void stop();

    // Why the last key pressed was refused; none once a key was taken or a recording began.
    const std::optional<QString> &message() const { return m_message; }
    // Says that $TAVLO_FN_KEY decides the key for this run; none when it doesn't.
    std::optional<QString> note() const;

    // The X keysym a key event stands for; none when it can't be told.
    static std::optional<std::uint32_t> keysymOf(const QKeyEvent &event);

    KeyCaps *caps() const { return m_caps; }
    // The clickable row.
    QWidget *row() const;

signals:
    // The message or the note changed.
    void textsChanged();

protected:
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Row;
    class Swallower;

    void handle(const QKeyEvent &event);
    void refresh();

    DictationKeySetting &m_setting;
    KeyName m_name;
    Notifications &m_notifications;
    std::optional<QString> m_message;
    std::unique_ptr<Swallower> m_swallower;
    Row *m_row = nullptr;
    QLabel *m_text = nullptr;
    KeyCaps *m_caps = nullptr;
    QLabel *m_symbol = nullptr;
};
