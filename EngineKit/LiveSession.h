#pragma once

#include "Base/Clock.h"
#include "Base/EnumTable.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// What a live session is made with (GeminiLiveSession::Credential and ::Options).

// How the socket URL authenticates.
struct GeminiLiveCredential {
    enum class Kind { apiKey, ephemeralToken };
    Kind kind = Kind::ephemeralToken;
    QString value;

    static GeminiLiveCredential apiKey(QString key) { return {Kind::apiKey, std::move(key)}; }
    static GeminiLiveCredential ephemeralToken(QString token) { return {Kind::ephemeralToken, std::move(token)}; }
    bool operator==(const GeminiLiveCredential &) const = default;
};

struct GeminiLiveOptions {
    static constexpr const char16_t *defaultEndpoint = u"wss://generativelanguage.googleapis.com";

    QString model = QStringLiteral("models/gemini-3.5-transcribe-live");
    QString mode = QStringLiteral("SMART");
    QStringList languageCodes{QStringLiteral("en-US")};
    QStringList vocabulary;
    Clock::Duration trailingSilenceSeconds = Clock::milliseconds(800);
    int inputSampleRate = 16000;
    // The service's origin; ws:// is accepted only for a loopback host.
    QString endpoint = QString::fromUtf16(defaultEndpoint);
    bool operator==(const GeminiLiveOptions &) const = default;
};

template <> struct EnumTable<GeminiLiveCredential::Kind> {
    using K = GeminiLiveCredential::Kind;
    static constexpr std::array cases{std::pair{K::apiKey, u"apiKey"}, std::pair{K::ephemeralToken, u"ephemeralToken"}};
};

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

// Makes the session of one dictation; the composition root's makes real ones on its clock.
using LiveSessionFactory =
    std::function<std::unique_ptr<LiveSession>(GeminiLiveCredential credential, GeminiLiveOptions options)>;
