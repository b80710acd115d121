#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace Testing {

// A local stand-in for the live speech service: a WebSocket server on 127.0.0.1 (any free port)
// that answers the client's messages from a per-test script and records every frame it gets.
//
// By default it answers "setup" with "setupComplete" and says nothing else. A script replaces
// the steps run for a trigger; steps run in order, "wait" pauses the server (not the client).
class FakeLiveServer : public QObject {
    Q_OBJECT

public:
    enum class Trigger {
        connected,      // the handshake is done
        setup,          // a "setup" message arrived
        firstAudio,     // the first "realtimeInput" audio chunk arrived
        audioStreamEnd, // "audioStreamEnd" arrived
    };

    struct Step {
        enum class Kind { sendText, sendBinary, wait, close, abort };
        Kind kind = Kind::sendText;
        QByteArray payload;
        int milliseconds = 0;
        int closeCode = 1000;
        QString reason;

        static Step send(const QJsonObject &message);
        static Step sendText(const QByteArray &raw); // any text, also not JSON
        static Step sendBinary(const QByteArray &data);
        static Step wait(int milliseconds);
        static Step close(int code = 1000, const QString &reason = {});
        static Step abort(); // drops the TCP connection without a close frame
    };

    struct Frame {
        bool binary = false;
        QByteArray payload;
        // The frame as a JSON object, when it is one.
        std::optional<QJsonObject> json() const;
    };

    explicit FakeLiveServer(QObject *parent = nullptr);
    ~FakeLiveServer() override;

    // "ws://127.0.0.1:<port>", for the session's endpoint.
    QString origin() const;
    quint16 port() const;

    void script(Trigger trigger, QList<Step> steps);
    // Answer nothing at all, not even "setupComplete".
    void setSilent() { script(Trigger::setup, {}); }
    // Refuse the WebSocket handshake (HTTP 403).
    void setRejectHandshake(bool reject) { m_reject = reject; }
    // Stops accepting connections (the port stays reserved by nobody afterwards).
    void stopListening();

    // Server messages.
    static QJsonObject setupComplete();
    static QJsonObject voiceActivity(const QString &type); // "ACTIVITY_START", "ACTIVITY_END"
    static QJsonObject transcription(const QString &text);
    static QJsonObject interimTranscription(const QString &text);
    static QJsonObject generationComplete();
    static QJsonObject error(const QString &message);
    static QJsonObject errorObject(const QJsonObject &error);

    // What the client sent, in order.
    const QList<Frame> &frames() const { return m_frames; }
    // A summary of the frames for order checks: "setup", "audio", "audioStreamEnd", "other",
    // then "close <code>" when the client closed the connection, or "dropped" without a close.
    QStringList events() const { return m_events; }
    QJsonObject setup() const; // the "setup" member of the first setup message
    QList<int> chunkSampleCounts() const;
    std::vector<std::int16_t> audioSamples() const; // all chunks decoded, in order
    QStringList mimeTypes() const;

    // The URL of the last upgrade request, as the server received it.
    QUrl requestUrl() const { return m_requestUrl; }
    int connectionCount() const { return m_connections; }
    bool clientGone() const { return m_clientGone; }
    // Drops what was recorded (long-running benchmarks).
    void clearRecords();

private:
    void accept();
    void received(bool binary, const QByteArray &payload);
    void fire(Trigger trigger);
    void run(QList<Step> steps);

    QWebSocketServer *m_server = nullptr;
    QPointer<QWebSocket> m_client;
    QHash<int, QList<Step>> m_scripts;
    bool m_reject = false;
    bool m_sawAudio = false;
    bool m_closedByServer = false;
    bool m_closeFrame = false;
    bool m_clientGone = false;
    int m_connections = 0;
    QUrl m_requestUrl;
    QList<Frame> m_frames;
    QStringList m_events;
};

} // namespace Testing
