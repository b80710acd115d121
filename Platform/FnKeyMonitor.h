#pragma once

#include "Base/Clock.h"
#include "Platform/Desktop.h"

#include <functional>
#include <memory>
#include <optional>

// Turns the fn key of the whole session into gestures: a hold (fn down for holdThreshold), the
// end of that hold, and a double tap (a press within doubleTapWindow of a short tap's release).
// Beside fn it reports Escape, Option going down, and any other key or mouse press.
//
// On Linux the key playing fn is one people also use in chords (Right Ctrl with A), so a press
// of any other key, modifier or mouse button while fn is down (Escape aside) makes that press a
// chord: its hold never starts, onChord tells the owner to undo what the press already started,
// and neither its end nor its release counts (no hold end, no tap towards a double tap). It only
// listens: events are never changed, delayed or swallowed, and it keeps nothing of what it sees
// beyond the fn and Option state. Our own posted events (SyntheticInput::tag) are ignored.
// Main thread only.
class FnKeyMonitor final {
public:
    FnKeyMonitor(InputEvents &input, Clock &clock);
    ~FnKeyMonitor();
    FnKeyMonitor(const FnKeyMonitor &) = delete;
    FnKeyMonitor &operator=(const FnKeyMonitor &) = delete;

    double holdThreshold = 0.15; // seconds
    Clock::Duration doubleTapWindow = Clock::milliseconds(300);

    std::function<void()> onHoldStart = [] {};
    std::function<void()> onHoldEnd = [] {};
    std::function<void()> onDoubleTap = [] {};
    std::function<void()> onEscape = [] {};
    std::function<void()> onUserInput = [] {}; // any other key down, or a left or right mouse down
    std::function<void(bool down)> onFnChange = [](bool) {};
    std::function<void()> onOptionDown = [] {};
    // Once per press, when that press became a chord.
    std::function<void()> onChord = [] {};

    // Installs the tap; true when it runs (also when it already did). False when the system
    // refuses (Input Monitoring not granted): nothing changes then, and the caller retries.
    bool start();
    // Removes the tap. The fn, Option and hold state and a pending hold timer stay as they are.
    void stop();
    bool isRunning() const { return m_running; }

    // Escape's key code.
    static constexpr std::int64_t escapeKeyCode = 53;

private:
    struct Observed {
        InputEventType type;
        bool fn;
        bool option;
        ModifierFlags others; // shift, control, option and command
        std::int64_t keyCode;
        bool synthetic;
    };

    void handle(const Observed &event);
    void fnPressed();
    void fnReleased();
    void chord();

    InputEvents &m_input;
    Clock &m_clock;
    std::unique_ptr<EventTap> m_tap;
    bool m_running = false;
    bool m_fnDown = false;
    bool m_optionDown = false;
    bool m_holding = false;
    bool m_chord = false; // the press now down became a chord
    ModifierFlags m_others = 0;
    std::optional<Clock::Duration> m_lastTapUp; // none: the distant past
    ScheduledTimer m_holdTimer;
};
