#pragma once

#include "Platform/AudioConverter.h"
#include "Platform/AudioInput.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// Records the default audio input and hands it on as 16 kHz mono 32-bit float blocks, each with
// its peak level. start() and stop() are called on the main thread; the callbacks run on the
// input's capture thread and must be safe to call from any thread.
class MicrophoneCapture final {
public:
    static constexpr double sampleRate = 16000;
    // Frames asked of the input per tapped block.
    static constexpr int tapBufferFrames = 2048;

    // Errors raised by the capture itself; the input's own start errors pass through unchanged.
    static inline const QString errorDomain = QStringLiteral("Tavlo");
    enum ErrorCode : int {
        noUsableInput = 1,  // "No usable microphone input"
        deviceChanging = 2, // "The microphone is changing; try again"
    };

    using OnSamples = std::function<void(std::vector<float> samples)>;
    using OnLevel = std::function<void(float peak)>;

    // `makeInput` gives the session for each start; the default is the desktop's real input.
    explicit MicrophoneCapture(AudioInputFactory makeInput = {});
    // Dropping a running capture stops its input, so no callback outlives the object.
    ~MicrophoneCapture();
    MicrophoneCapture(const MicrophoneCapture &) = delete;
    MicrophoneCapture &operator=(const MicrophoneCapture &) = delete;

    // Starts capture on the input current now; does nothing when already running. Throws
    // AudioError: errorDomain with noUsableInput or deviceChanging, or the input's own error.
    // After a throw the capture is stopped and no tap is left installed.
    void start(OnSamples onSamples, OnLevel onLevel);
    // Stops capture; does nothing when not running. Once it returns no callback runs.
    void stop();

    bool isRunning() const { return m_running; }

    // Room made for the output of one tapped block: the whole part of ratio x frames, plus 64.
    static std::size_t outputCapacity(double ratio, int frameCount);

private:
    AudioInputFactory m_makeInput;
    std::unique_ptr<AudioInput> m_engine;
    // Kept after stop until the next start replaces it; the tap holds its own reference.
    std::shared_ptr<AudioConverter> m_converter;
    bool m_running = false;
};
