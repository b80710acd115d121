#pragma once

#include "Base/Clock.h"
#include "Base/EnumTable.h"
#include "Base/Lifetime.h"
#include "Base/UserFacingError.h"
#include "EngineKit/LiveSession.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

// The session's errors. description() is the plain sentence shown to the user (chosen by the
// reason); detail() keeps the protocol's own wording for the log ("Gemini connection: ...").
class GeminiLiveError : public UserFacingError {
public:
    enum class Kind { connection, server, timeout };
    // What went wrong, as the user can act on it.
    enum class Reason {
        unreachable,       // no route, no such host, nobody listening
        secureChannel,     // TLS failed
        refused,           // the service turned the connection down (handshake status, a close before setup)
        credentialRefused, // the handshake was refused for the credential (401, 403)
        serverMessage,     // the service sent an "error" message: its text is the payload
        timedOut,          // no answer in time
        lost,              // the connection went after it was made
        internal,          // our own fault: no usable address, used out of order
    };

    // Without a reason, one is taken from the kind and the payload.
    GeminiLiveError(Kind kind, QString payload, std::optional<Reason> reason = std::nullopt);
    Kind kind() const { return m_kind; }
    Reason reason() const { return m_reason; }
    const QString &payload() const { return m_payload; }
    QString description() const override;
    QString detail() const override;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    Reason m_reason;
    QString m_payload;
    QByteArray m_what;
};

// One dictation carried to the Gemini Live API and back: opens the WebSocket, asks for input
// transcription only, streams 16-bit PCM in 100 ms chunks, ends the stream, waits for the
// transcript to settle and returns it. One session serves exactly one dictation.
//
// A main-thread object: its operations are coroutines that interleave only where they wait
// (the connection, the 20 ms polls), which is what lets audio sent during start() queue up and
// frames received between two polls move the wait loops on.
class GeminiLiveSession : public QObject, public LiveSession {
    Q_OBJECT

public:
    using Credential = GeminiLiveCredential;
    using Options = GeminiLiveOptions;
    using LiveError = GeminiLiveError;
    static constexpr const char16_t *defaultEndpoint = GeminiLiveOptions::defaultEndpoint;

    static constexpr int chunkSamples = 1600;
    static constexpr qint64 maxIncomingMessageBytes = 16 * 1024 * 1024;

    GeminiLiveSession(Credential credential, Options options, Clock &clock, QObject *parent = nullptr);
    ~GeminiLiveSession() override;

    // Opens the socket, sends "setup" once connected, waits up to 8 s for "setupComplete" and
    // sends the audio queued meanwhile.
    QCoro::Task<> start() override;
    // Converts and queues the samples; once set up, sends every full chunk.
    QCoro::Task<> send(std::vector<float> samples) override;
    // Ends the stream, waits (never past `timeout`) for the transcript to settle, closes the
    // socket and returns the transcript.
    QCoro::Task<QString> finish(Clock::Duration timeout) override;
    // Closes the socket at once (code 1000) and forgets it; nothing when there is none.
    void close() override;

    // From the beginning of start() to the poll that saw "setupComplete".
    Clock::Duration connectSeconds() const { return m_connectSeconds; }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        Clock::TimerId timer = 0;
    };
    class SocketEvent;
    enum class Wake { onSocketEvent, onPoll };

    // Waits until `flag` is set. Throws the connection's error once it closed, a timeout saying
    // `late` at `deadline`, and a closed error once the session goes or its socket is forgotten
    // (the generation moved on). The socket's own events (connected, failed, forgotten) end an
    // onSocketEvent wait at once; what messages bring is polled every 20 ms.
    QCoro::Task<> waitFor(bool GeminiLiveSession::*flag, Wake wake, Clock::Duration deadline, QString late,
                          std::uint64_t generation);

    std::optional<QUrl> socketUrl() const;
    QStringList secrets() const;
    QJsonObject setupMessage() const;
    void sendJSON(const QJsonObject &object);
    void appendConverted(const std::vector<float> &samples);
    void flushPending(bool force);
    std::size_t pendingCount() const { return m_pending.size() - m_pendingHead; }
    void handle(const QByteArray &bytes);
    void socketFailed();
    void socketDisconnected();
    QString socketErrorText() const;
    // Why the socket failed before it could be used, from Qt's error code and our wording of it.
    GeminiLiveError::Reason failureReason(const QString &description) const;
    void setClosed(QString reason, GeminiLiveError::Reason why);
    GeminiLiveError closedAsError() const;
    QString takeTranscript();
    void releaseSocket();
    void wake(bool deferred);

    Credential m_credential;
    Options m_options;
    Clock &m_clock;
    // TAVLO_GEMINI_DEBUG as it was when the session was made: every frame traced to stderr
    bool m_trace = false;
    // ended when the session is destroyed, so a coroutine resuming later touches nothing
    Lifetime m_lifetime;
    // moves on whenever the socket is forgotten; a wait that sees it change stops
    std::uint64_t m_generation = 0;
    bool m_started = false;

    QWebSocket *m_socket = nullptr;
    bool m_connected = false;
    bool m_closeFrameSeen = false;
    std::optional<QString> m_socketError;
    std::shared_ptr<Waiter> m_waiter;

    QStringList m_finals;
    QString m_interim;
    bool m_setupDone = false;
    std::optional<QString> m_closedReason;
    GeminiLiveError::Reason m_closedWhy = GeminiLiveError::Reason::lost;
    Clock::Duration m_lastMessageAt;
    bool m_streamEnded = false;
    std::vector<std::int16_t> m_pending;
    std::size_t m_pendingHead = 0;
    std::optional<float> m_carried;
    Clock::Duration m_endedAt;
    bool m_voiceActive = false;
    bool m_completedAfterEnd = false;
    Clock::Duration m_connectSeconds{0};
};

template <> struct EnumTable<GeminiLiveSession::LiveError::Kind> {
    using K = GeminiLiveSession::LiveError::Kind;
    static constexpr std::array cases{std::pair{K::connection, u"connection"}, std::pair{K::server, u"server"},
                                      std::pair{K::timeout, u"timeout"}};
};
