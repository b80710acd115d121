#pragma once

#include "Base/Clock.h"

#include <QCoroTask>
#include <QString>

#include <vector>

// One live transcription session as a dictation drives it. GeminiLiveSession is the real one; the
// controllers' tests script their own.
class LiveSession {
public:
    virtual ~LiveSession() = default;
    LiveSession(const LiveSession &) = delete;
    LiveSession &operator=(const LiveSession &) = delete;

    // Connects and sets the session up; audio sent meanwhile is queued.
    virtual QCoro::Task<> start() = 0;
    // Converts and queues the samples; once set up, sends every full chunk.
    virtual QCoro::Task<> send(std::vector<float> samples) = 0;
    // Ends the stream, waits (never past `timeout`) for the transcript to settle, closes the
    // connection and returns the transcript.
    virtual QCoro::Task<QString> finish(Clock::Duration timeout) = 0;
    // Closes the connection at once and forgets it; nothing when there is none.
    virtual void close() = 0;

protected:
    LiveSession() = default;
};
