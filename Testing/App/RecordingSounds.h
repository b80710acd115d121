#pragma once

#include "Base/Clock.h"
#include "Tavlo/System/Sounds.h"
#include "Testing/App/CallTrace.h"

#include <QList>

namespace Testing {

// A sound player that plays nothing and remembers what it was asked to play, and when.
class RecordingSounds final : public SoundPlayer {
public:
    struct Played {
        double at = 0; // virtual seconds
        Sound sound = Sound::start;
        bool operator==(const Played &) const = default;
    };

    explicit RecordingSounds(Clock &clock, CallTrace *trace = nullptr) : m_clock(clock), m_trace(trace) {}

    void play(Sound sound) override {
        played.append({Clock::toSeconds(m_clock.now()), sound});
        traceTo(m_trace, QStringLiteral("sounds.play ") + toString(sound));
    }

    QList<Played> played;

private:
    Clock &m_clock;
    CallTrace *m_trace;
};

} // namespace Testing
