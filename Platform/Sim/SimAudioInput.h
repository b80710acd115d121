#pragma once

#include "Platform/AudioInput.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The simulated microphone: the format it reports, the faults it can show, and the audio it
// "hears". Every session made by factory() captures from it; a started session with a tap
// receives what is fed and calls its tap on a capture thread of its own, as a real input does.
// The settings are for the test's thread; feed() may be called from any thread.
class SimAudioInput {
public:
    SimAudioInput(); // 48 kHz stereo, no faults
    ~SimAudioInput();
    SimAudioInput(const SimAudioInput &) = delete;
    SimAudioInput &operator=(const SimAudioInput &) = delete;

    // The format the device delivers in, as a session made from now on sees it. A rate of 0 or
    // no channels is a device that can't be used.
    void setFormat(AudioFormat format);
    AudioFormat format() const;
    // Fault: the device reports this as its input format while delivering format() (the
    // device is being switched). Nothing: both agree.
    void setInputFormat(std::optional<AudioFormat> format);
    // Fault: starting a session fails with this error. Nothing: starting works.
    void setStartError(std::optional<AudioError> error);

    // Makes sessions on this device. They share its state, so they may outlive it.
    AudioInputFactory factory() const;

    // Hands interleaved frames (channel count of the capturing session; a trailing partial
    // frame is dropped) to every session that is capturing with a tap. Each session's capture
    // thread calls its tap with blocks of at most the tap's buffer size, in the order fed.
    // False when no session took the frames (nothing is capturing: they are lost, as a real
    // microphone's sound would be).
    bool feed(std::vector<float> interleaved) const;
    // Waits until the capture threads have delivered everything fed so far; false when that
    // took longer than `timeout`.
    bool waitUntilDelivered(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Observation for tests.
    bool isCapturing() const;            // a session is started
    int sessionsMade() const;            // sessions made by the factory so far
    int tapsInstalled() const;           // taps installed now, over all sessions
    std::size_t blocksDelivered() const; // tap calls made so far

    struct State;

private:
    std::shared_ptr<State> m_state;
};
