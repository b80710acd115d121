#pragma once

#include "Tavlo/System/Sounds.h"

#include <QUrl>

#include <array>
#include <memory>

class QSoundEffect;

// Plays the dictation cues through Qt Multimedia: two short clips of our own, built into the
// program as resources. Each clip's effect is made on its first play and kept, so the clip is
// loaded once and later cues start without reading it again. Main thread only.
class QtSoundPlayer final : public SoundPlayer {
public:
    // Cues sit under whatever the user is listening to.
    static constexpr double volume = 0.25;

    QtSoundPlayer();
    ~QtSoundPlayer() override;
    QtSoundPlayer(const QtSoundPlayer &) = delete;
    QtSoundPlayer &operator=(const QtSoundPlayer &) = delete;

    void play(Sound sound) override;

    // The resource a cue plays: "qrc:/sounds/start.wav", "qrc:/sounds/stop.wav".
    static QUrl clip(Sound sound);

    // The effect made for a cue by its first play, else null.
    const QSoundEffect *effect(Sound sound) const;

private:
    std::array<std::unique_ptr<QSoundEffect>, EnumTable<Sound>::cases.size()> m_effects;
};
