#pragma once

#include "Platform/AudioInput.h"

#include <memory>

// The desktop's real audio input through Qt Multimedia (PulseAudio or PipeWire's Pulse server).
// A session takes the default input device as it is when the session is made and captures it on
// a thread of its own, where the tap is called with float frames in the device's own rate and
// channel count. The thread reads the stream on a short timer of its own as well as when Qt
// signals, and removing the tap first hands it what the stream holds, so the first and the last
// audio of a short capture are not left behind.
class QtAudioInput final : public AudioInput {
public:
    // Domain of the errors raised when the device won't start.
    static inline const QString errorDomain = QStringLiteral("QtMultimedia");

    QtAudioInput();
    ~QtAudioInput() override;

    AudioFormat outputFormat() const override;
    AudioFormat inputFormat() const override;
    void installTap(int bufferFrames, Tap tap) override;
    void removeTap() override;
    void start() override;
    void stop() override;

    // Makes a fresh session for each start.
    static AudioInputFactory factory();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
