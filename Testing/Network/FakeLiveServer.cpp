#include "Testing/Network/FakeLiveServer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>
#include <QtEndian>

#include <memory>

namespace Testing {

using Step = FakeLiveServer::Step;

namespace {
Step makeStep(Step::Kind kind, QByteArray payload = {}) {
    Step step;
    step.kind = kind;
    step.payload = std::move(payload);
    return step;
}
} // namespace

Step Step::send(const QJsonObject &message) {
    return makeStep(Kind::sendText, QJsonDocument(message).toJson(QJsonDocument::Compact));
}
Step Step::sendText(const QByteArray &raw) { return makeStep(Kind::sendText, raw); }
Step Step::sendBinary(const QByteArray &data) { return makeStep(Kind::sendBinary, data); }
Step Step::wait(int milliseconds) {
    Step step = makeStep(Kind::wait);
    step.milliseconds = milliseconds;
    return step;
}
Step Step::close(int code, const QString &reason) {
    Step step = makeStep(Kind::close);
    step.closeCode = code;
    step.reason = reason;
    return step;
}
Step Step::abort() { return makeStep(Kind::abort); }

std::optional<QJsonObject> FakeLiveServer::Frame::json() const {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

FakeLiveServer::FakeLiveServer(QObject *parent)
    : QObject(parent),
      m_server(new QWebSocketServer(QStringLiteral("FakeLiveServer"), QWebSocketServer::NonSecureMode, this)) {
    script(Trigger::setup, {Step::send(setupComplete())});
    connect(m_server, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *authenticator) { authenticator->setAllowed(!m_reject); });
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeLiveServer::accept);
    m_server->listen(QHostAddress::LocalHost, 0);
}

FakeLiveServer::~FakeLiveServer() {
    if (m_client)
        m_client->abort();
    m_server->close();
}

QString FakeLiveServer::origin() const { return QStringLiteral("ws://127.0.0.1:") + QString::number(port()); }
quint16 FakeLiveServer::port() const { return m_server->serverPort(); }

void FakeLiveServer::stopListening() { m_server->close(); }

void FakeLiveServer::script(Trigger trigger, QList<Step> steps) { m_scripts.insert(int(trigger), std::move(steps)); }

QJsonObject FakeLiveServer::setupComplete() { return {{QStringLiteral("setupComplete"), QJsonObject{}}}; }
QJsonObject FakeLiveServer::voiceActivity(const QString &type) {
    return {{QStringLiteral("voiceActivity"), QJsonObject{{QStringLiteral("type"), type}}}};
}
QJsonObject FakeLiveServer::transcription(const QString &text) {
    return {{QStringLiteral("serverContent"),
             QJsonObject{{QStringLiteral("inputTranscription"), QJsonObject{{QStringLiteral("text"), text}}}}}};
}
QJsonObject FakeLiveServer::interimTranscription(const QString &text) {
    return {{QStringLiteral("serverContent"),
             QJsonObject{{QStringLiteral("interimInputTranscription"), QJsonObject{{QStringLiteral("text"), text}}}}}};
}
QJsonObject FakeLiveServer::generationComplete() {
    return {{QStringLiteral("serverContent"), QJsonObject{{QStringLiteral("generationComplete"), true}}}};
}
QJsonObject FakeLiveServer::error(const QString &message) {
    return errorObject({{QStringLiteral("code"), 429}, {QStringLiteral("message"), message}});
}
QJsonObject FakeLiveServer::errorObject(const QJsonObject &error) { return {{QStringLiteral("error"), error}}; }

void FakeLiveServer::accept() {
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(64 * 1024 * 1024);
        ++m_connections;
        m_client = socket;
        m_requestUrl = socket->requestUrl();
        m_sawAudio = false;
        m_closedByServer = false;
        m_closeFrame = false;
        m_clientGone = false;
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this](const QString &text) { received(false, text.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this](const QByteArray &data) { received(true, data); });
        // the server socket answers a client's close frame, which is when it announces closing
        connect(socket, &QWebSocket::aboutToClose, this, [this] { m_closeFrame = true; });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            if (!m_closedByServer)
                m_events << (m_closeFrame ? QStringLiteral("close %1").arg(int(socket->closeCode()))
                                          : QStringLiteral("dropped"));
            m_clientGone = true;
            socket->deleteLater();
        });
        fire(Trigger::connected);
    }
}

void FakeLiveServer::received(bool binary, const QByteArray &payload) {
    m_frames.append({binary, payload});
    const std::optional<QJsonObject> message = m_frames.last().json();
    const QJsonObject input = message ? message->value(u"realtimeInput").toObject() : QJsonObject{};
    if (message && message->contains(u"setup")) {
        m_events << QStringLiteral("setup");
        fire(Trigger::setup);
    } else if (input.contains(u"audio")) {
        m_events << QStringLiteral("audio");
        if (!std::exchange(m_sawAudio, true))
            fire(Trigger::firstAudio);
    } else if (input.value(u"audioStreamEnd") == QJsonValue(true)) {
        m_events << QStringLiteral("audioStreamEnd");
        fire(Trigger::audioStreamEnd);
    } else {
        m_events << QStringLiteral("other");
    }
}

void FakeLiveServer::fire(Trigger trigger) { run(m_scripts.value(int(trigger))); }

void FakeLiveServer::run(QList<Step> steps) {
    while (!steps.isEmpty()) {
        const Step step = steps.takeFirst();
        if (!m_client)
            return;
        switch (step.kind) {
        case Step::Kind::sendText:
            m_client->sendTextMessage(QString::fromUtf8(step.payload));
            break;
        case Step::Kind::sendBinary:
            m_client->sendBinaryMessage(step.payload);
            break;
        case Step::Kind::wait:
            QTimer::singleShot(step.milliseconds, this, [this, rest = steps] { run(rest); });
            return;
        case Step::Kind::close:
            m_closedByServer = true;
            m_events << QStringLiteral("server closed");
            m_client->close(QWebSocketProtocol::CloseCode(step.closeCode), step.reason);
            return;
        case Step::Kind::abort:
            m_closedByServer = true;
            m_events << QStringLiteral("server dropped");
            m_client->abort();
            return;
        }
    }
}

QJsonObject FakeLiveServer::setup() const {
    for (const Frame &frame : m_frames)
        if (const auto message = frame.json(); message && message->contains(u"setup"))
            return message->value(u"setup").toObject();
    return {};
}

namespace {
QList<QJsonObject> audioObjects(const QList<FakeLiveServer::Frame> &frames) {
    QList<QJsonObject> out;
    for (const auto &frame : frames)
        if (const auto message = frame.json()) {
            const QJsonValue audio = message->value(u"realtimeInput").toObject().value(u"audio");
            if (audio.isObject())
                out << audio.toObject();
        }
    return out;
}
} // namespace

QList<int> FakeLiveServer::chunkSampleCounts() const {
    QList<int> counts;
    for (const QJsonObject &audio : audioObjects(m_frames))
        counts << int(QByteArray::fromBase64(audio.value(u"data").toString().toLatin1()).size() / 2);
    return counts;
}

std::vector<std::int16_t> FakeLiveServer::audioSamples() const {
    std::vector<std::int16_t> samples;
    for (const QJsonObject &audio : audioObjects(m_frames)) {
        const QByteArray pcm = QByteArray::fromBase64(audio.value(u"data").toString().toLatin1());
        for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
            samples.push_back(qFromLittleEndian<std::int16_t>(pcm.constData() + i));
    }
    return samples;
}

QStringList FakeLiveServer::mimeTypes() const {
    QStringList types;
    for (const QJsonObject &audio : audioObjects(m_frames))
        if (!types.contains(audio.value(u"mimeType").toString()))
            types << audio.value(u"mimeType").toString();
    return types;
}

void FakeLiveServer::clearRecords() {
    m_frames.clear();
    m_events.clear();
}

} // namespace Testing
