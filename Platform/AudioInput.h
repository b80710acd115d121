#pragma once

#include "Base/UserFacingError.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

// How an audio input hands over its audio: interleaved 32-bit float frames.
struct AudioFormat {
    double sampleRate = 0;
    int channelCount = 0;

    bool operator==(const AudioFormat &) const = default;
};

// One block of captured audio: `frameCount` frames of `channelCount` interleaved floats.
// The memory belongs to the input and is valid only during the tap call.
struct AudioBlock {
    const float *samples = nullptr;
    int frameCount = 0;
    int channelCount = 0;
};

// A failure to capture audio, with the domain and code of whoever raised it and the text to show.
class AudioError : public UserFacingError {
public:
    AudioError(QString domain, int code, QString description)
        : m_domain(std::move(domain)), m_code(code), m_description(std::move(description)),
          m_what(m_description.toUtf8()) {}

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    QString description() const override { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_domain;
    int m_code = 0;
    QString m_description;
    QByteArray m_what;
};

// One capture session on the input device that is the default when the session is made; a
// capture makes a fresh one for every start so it follows device changes. Calls other than the
// tap come from the main thread; the tap runs on the input's own capture thread.
class AudioInput {
public:
    using Tap = std::function<void(const AudioBlock &block)>;

    virtual ~AudioInput() = default;

    // The format the tap delivers: the device's own rate and channel count (rate 0 when there
    // is no usable device).
    virtual AudioFormat outputFormat() const = 0;
    // The format the device reports now; a rate that differs from outputFormat() means the
    // device is being switched.
    virtual AudioFormat inputFormat() const = 0;

    // Sets the block the capture thread calls with at most `bufferFrames` frames at a time.
    virtual void installTap(int bufferFrames, Tap tap) = 0;
    // Removes the tap; once this returns, no call of it is running and none will start.
    virtual void removeTap() = 0;

    // Starts capture. Throws AudioError (in the input's own domain) when the device won't start.
    virtual void start() = 0;
    // Stops capture; harmless when not started.
    virtual void stop() = 0;
};

// Makes the session for one start.
using AudioInputFactory = std::function<std::unique_ptr<AudioInput>()>;
