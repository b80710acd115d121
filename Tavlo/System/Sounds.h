#pragma once

#include "Base/EnumTable.h"

// The two short cues of a dictation: recording begins, recording ends.
enum class Sound { start, stop };

template <> struct EnumTable<Sound> {
    static constexpr std::array cases{std::pair{Sound::start, u"start"}, std::pair{Sound::stop, u"stop"}};
};

// Plays a cue without waiting for it; never fails for the caller.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(Sound sound) = 0;
};
