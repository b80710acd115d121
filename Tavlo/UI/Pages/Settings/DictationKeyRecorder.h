#pragma once

#include "Tavlo/Models/KeyName.h"
#include "Tavlo/UI/Controls/KeyRecorder.h"

#include <QString>

#include <cstdint>
#include <optional>

class DictationKeySetting;
class Notifications;
class QKeyEvent;

// The Dictate row's control: the dictation key as a cap in the shortcut recorder's look; a click
// arms it and the next key pressed becomes the dictation key, if it is one that does nothing
// alone. Escape (or a second click) cancels. While it records, every key press of the application
// is swallowed and the global shortcuts are told to pause.
class DictationKeyRecorder final : public KeyRecorder {
    Q_OBJECT

public:
    // `name` names the key in effect; the cap follows it. The pause is asked of `notifications`.
    DictationKeyRecorder(DictationKeySetting &setting, const KeyName &name, Notifications &notifications,
                         QWidget *parent = nullptr);

    // Why the last key pressed was refused; none once a key was taken or a recording began (stop()
    // keeps it).
    const std::optional<QString> &message() const { return m_message; }
    // Says that $TAVLO_FN_KEY decides the key for this run; none when it doesn't.
    std::optional<QString> note() const;

    // The X keysym a key event stands for; none when it can't be told.
    static std::optional<std::uint32_t> keysymOf(const QKeyEvent &event);

signals:
    // The message or the note changed.
    void textsChanged();

private:
    void starting() override;
    void handle(const QKeyEvent &event) override;
    void showState(bool recording) override;

    DictationKeySetting &m_setting;
    KeyName m_name;
    std::optional<QString> m_message;
};
