#include "EngineKit/GeminiLive.h"

#include "Base/Json.h"
#include "EngineKit/GeminiLiveWire.h"
#include "Unicode/Text.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

using LiveError = GeminiLiveSession::LiveError;

namespace {

constexpr Clock::Duration pollInterval = Clock::milliseconds(20);
constexpr Clock::Duration setupWait = Clock::seconds(8);
constexpr std::chrono::milliseconds closeGrace{5000};

bool debugTrace() {
    return GeminiLiveWire::traceFlag(
        qEnvironmentVariableIsSet("TAVLO_GEMINI_DEBUG") ? std::optional(qgetenv("TAVLO_GEMINI_DEBUG")) : std::nullopt);
}

LiveError closedError() { return LiveError(LiveError::Kind::connection, QStringLiteral("closed")); }

} // namespace

// --- LiveError

namespace {

LiveError::Reason reasonFor(LiveError::Kind kind, const QString &payload) {
    switch (kind) {
    case LiveError::Kind::timeout:
        return LiveError::Reason::timedOut;
    case LiveError::Kind::server:
        return LiveError::Reason::serverMessage;
    case LiveError::Kind::connection:
        break;
    }
    if (payload == u"bad URL" || payload == u"not started" || payload == u"already started")
        return LiveError::Reason::internal;
    return LiveError::Reason::lost;
}

} // namespace

GeminiLiveError::GeminiLiveError(Kind kind, QString payload, std::optional<Reason> reason)
    : m_kind(kind), m_reason(reason.value_or(reasonFor(kind, payload))), m_payload(std::move(payload)),
      m_what(detail().toUtf8()) {}

// The sentences a user reads; the protocol's name and Qt's wording stay in the detail.
QString LiveError::description() const {
    switch (m_reason) {
    case Reason::unreachable:
        return QStringLiteral("Can't reach the speech service. Check your connection.");
    case Reason::secureChannel:
        return QStringLiteral("Couldn't make a secure connection to the speech service.");
    case Reason::refused:
        return QStringLiteral("The speech service refused the connection.");
    case Reason::credentialRefused:
        return QStringLiteral("Your sign-in expired.");
    case Reason::serverMessage:
        return QStringLiteral("The speech service reported: ") + m_payload;
    case Reason::timedOut:
        return QStringLiteral("The speech service didn't answer in time.");
    case Reason::lost:
        return QStringLiteral("The connection to the speech service was lost.");
    case Reason::internal:
        return QStringLiteral("Tavlo couldn't start the speech service.");
    }
    return QStringLiteral("The speech service failed.");
}

QString LiveError::detail() const {
    switch (m_kind) {
    case Kind::connection:
        return QStringLiteral("Gemini connection: ") + m_payload;
    case Kind::server:
        return QStringLiteral("Gemini: ") + m_payload;
    case Kind::timeout:
        return QStringLiteral("Gemini timed out: ") + m_payload;
    }
    return m_payload;
}

// --- waiting for the socket

// Resumes when the socket connects, fails or is forgotten, or after `delay`, whichever comes first.
class GeminiLiveSession::SocketEvent {
public:
    SocketEvent(GeminiLiveSession &session, Clock::Duration delay) : m_session(session), m_delay(delay) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        auto waiter = std::make_shared<Waiter>();
        waiter->handle = handle;
        waiter->timer = m_session.m_clock.schedule(m_delay, [waiter] {
            if (auto h = std::exchange(waiter->handle, {}))
                h.resume();
        });
        m_session.m_waiter = std::move(waiter);
    }
    void await_resume() const noexcept {}

private:
    GeminiLiveSession &m_session;
    Clock::Duration m_delay;
};

void GeminiLiveSession::wake(bool deferred) {
    const std::shared_ptr<Waiter> waiter = std::exchange(m_waiter, {});
    if (!waiter || !waiter->handle)
        return;
    m_clock.cancel(waiter->timer);
    // From close() or the destructor the waiting coroutine must not run inside the caller.
    const auto resume = [waiter] {
        if (auto h = std::exchange(waiter->handle, {}))
            h.resume();
    };
    if (deferred)
        m_clock.schedule(Clock::Duration::zero(), resume);
    else
        resume();
}

// --- lifecycle

GeminiLiveSession::GeminiLiveSession(Credential credential, Options options, Clock &clock, QObject *parent)
    : QObject(parent), m_credential(std::move(credential)), m_options(std::move(options)), m_clock(clock),
      m_trace(debugTrace()), m_lastMessageAt(clock.now()), m_endedAt(clock.now()) {}

GeminiLiveSession::~GeminiLiveSession() {
    m_lifetime.end();
    releaseSocket();
}

void GeminiLiveSession::close() { releaseSocket(); }

void GeminiLiveSession::releaseSocket() {
    if (!m_socket)
        return;
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    ++m_generation;
    QObject::disconnect(socket, nullptr, this, nullptr);
    wake(true);
    // Deleting a connected socket aborts it and drops what is still buffered, the close frame
    // included: it lives on (owned by the application) until the server has answered the close.
    if (QCoreApplication::instance())
        socket->setParent(QCoreApplication::instance());
    if (socket->state() == QAbstractSocket::ConnectedState) {
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodeNormal);
        // a peer that never reads would keep the close pending for ever; the timer dies with the socket
        auto *grace = new QTimer(socket);
        grace->setSingleShot(true);
        connect(grace, &QTimer::timeout, socket, &QObject::deleteLater);
        grace->start(closeGrace);
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

// --- the socket URL and the messages

std::optional<QUrl> GeminiLiveSession::socketUrl() const {
    const std::optional<QString> origin = GeminiLiveWire::endpointOrigin(m_options.endpoint);
    if (!origin)
        return std::nullopt;
    const bool apiKey = m_credential.kind == Credential::Kind::apiKey;
    const QString text =
        *origin +
        (apiKey ? QStringLiteral("/ws/google.ai.generativelanguage.v1beta.GenerativeService.BidiGenerateContent?key=")
                : QStringLiteral(
                      "/ws/google.ai.generativelanguage.v1alpha.GenerativeService.BidiGenerateContentConstrained"
                      "?access_token=")) +
        GeminiLiveWire::escape(m_credential.value);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QStringList GeminiLiveSession::secrets() const {
    if (m_credential.value.isEmpty())
        return {};
    return {m_credential.value, GeminiLiveWire::escape(m_credential.value),
            QString::fromLatin1(QUrl::toPercentEncoding(m_credential.value))};
}

QJsonObject GeminiLiveSession::setupMessage() const {
    QJsonObject transcription{
        {QStringLiteral("mode"), m_options.mode},
        {QStringLiteral("languageCodes"), QJsonArray::fromStringList(m_options.languageCodes)},
    };
    if (!m_options.vocabulary.isEmpty())
        transcription.insert(QStringLiteral("customVocabulary"), QJsonArray::fromStringList(m_options.vocabulary));
    return QJsonObject{{QStringLiteral("setup"),
                        QJsonObject{
                            {QStringLiteral("model"), m_options.model},
                            {QStringLiteral("generationConfig"),
                             QJsonObject{{QStringLiteral("responseModalities"), QJsonArray{QStringLiteral("TEXT")}}}},
                            {QStringLiteral("inputAudioTranscription"), transcription},
                        }}};
}

void GeminiLiveSession::sendJSON(const QJsonObject &object) {
    if (!m_socket)
        throw closedError();
    const QByteArray bytes = Json::toCompactBytes(object);
    const qint64 sent = m_socket->sendTextMessage(QString::fromUtf8(bytes));
    if (sent != bytes.size()) {
        QString description;
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            description = QStringLiteral("Socket is not connected");
        else
            description = GeminiLiveWire::describeSocketError(m_socket->errorString(), secrets());
        if (description.isEmpty())
            description = QStringLiteral("send failed");
        setClosed(description, LiveError::Reason::lost);
        throw LiveError(LiveError::Kind::connection, description, LiveError::Reason::lost);
    }
}

// --- start

QCoro::Task<> GeminiLiveSession::start() {
    const Lifetime::Watch alive = m_lifetime.watch();
    if (m_started)
        throw LiveError(LiveError::Kind::connection, QStringLiteral("already started"));
    m_started = true;
    const Clock::Duration t0 = m_clock.now();
    const std::optional<QUrl> url = socketUrl();
    if (!url)
        throw LiveError(LiveError::Kind::connection, QStringLiteral("bad URL"));

    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
    m_socket->setMaxAllowedIncomingMessageSize(maxIncomingMessageBytes);
    m_socket->setMaxAllowedIncomingFrameSize(maxIncomingMessageBytes);
    connect(m_socket, &QWebSocket::connected, this, [this] {
        m_connected = true;
        wake(false);
    });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { socketFailed(); });
    connect(m_socket, &QWebSocket::disconnected, this, [this] { socketDisconnected(); });
    // close() forgets the socket before closing it, so this is a close frame from the server (or one
    // Qt sends itself on a protocol fault, such as an oversized message): its code is real
    connect(m_socket, &QWebSocket::aboutToClose, this, [this] { m_closeFrameSeen = true; });
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { handle(text.toUtf8()); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) { handle(data); });
    const std::uint64_t generation = ++m_generation;
    m_socket->open(*url);

    // One 8-second window covers the handshake and the setup reply.
    const Clock::Duration deadline = t0 + setupWait;
    const QString tooLate = QStringLiteral("no setupComplete after 8 s");

    // QWebSocket drops frames sent before the handshake completes: wait for it, or its failure.
    co_await waitFor(&GeminiLiveSession::m_connected, Wake::onSocketEvent, deadline, tooLate, generation);
    if (!alive)
        throw closedError();

    sendJSON(setupMessage());

    co_await waitFor(&GeminiLiveSession::m_setupDone, Wake::onPoll, deadline, tooLate, generation);
    if (!alive)
        throw closedError();
    m_connectSeconds = m_clock.now() - t0;
    if (pendingCount() > 0)
        flushPending(true);
}

QCoro::Task<> GeminiLiveSession::waitFor(bool GeminiLiveSession::*flag, Wake wake, Clock::Duration deadline,
                                         QString late, std::uint64_t generation) {
    const Lifetime::Watch alive = m_lifetime.watch();
    while (!(this->*flag)) {
        if (m_closedReason)
            throw closedAsError();
        const Clock::Duration now = m_clock.now();
        if (now >= deadline)
            throw LiveError(LiveError::Kind::timeout, late);
        if (wake == Wake::onSocketEvent) {
            SocketEvent event(*this, deadline - now);
            co_await event;
        } else {
            co_await m_clock.sleep(std::min(pollInterval, deadline - now));
        }
        if (!alive || generation != m_generation)
            throw closedError();
    }
}

// --- the audio path

QCoro::Task<> GeminiLiveSession::send(std::vector<float> samples) {
    appendConverted(samples);
    if (m_setupDone)
        flushPending(false);
    co_return;
}

void GeminiLiveSession::appendConverted(const std::vector<float> &samples) {
    const std::size_t n = samples.size();
    if (m_options.inputSampleRate != 8000) {
        m_pending.reserve(m_pending.size() + n);
        for (const float x : samples)
            m_pending.push_back(GeminiLiveWire::toPcm16(x));
        return;
    }
    // 16 kHz to 8 kHz: the mean of each pair, an odd last sample carried to the next block.
    if (n == 0)
        return;
    m_pending.reserve(m_pending.size() + (n + 1) / 2);
    std::size_t i = 0;
    if (m_carried) {
        m_pending.push_back(GeminiLiveWire::toPcm16((*m_carried + samples[0]) * 0.5f));
        m_carried.reset();
        i = 1;
    }
    for (; i + 1 < n; i += 2)
        m_pending.push_back(GeminiLiveWire::toPcm16((samples[i] + samples[i + 1]) * 0.5f));
    if (i < n)
        m_carried = samples[i];
}

void GeminiLiveSession::flushPending(bool force) {
    const QString mimeType = QStringLiteral("audio/pcm;rate=") + QString::number(m_options.inputSampleRate);
    while (pendingCount() >= std::size_t(chunkSamples) || (force && pendingCount() > 0)) {
        const std::size_t n = std::min<std::size_t>(chunkSamples, pendingCount());
        QByteArray pcm(qsizetype(n * 2), Qt::Uninitialized);
        qToLittleEndian<std::int16_t>(m_pending.data() + m_pendingHead, qsizetype(n), pcm.data());
        // taken out before the send: a failed send does not resend them
        m_pendingHead += n;
        if (m_pendingHead == m_pending.size()) {
            m_pending.clear();
            m_pendingHead = 0;
        } else if (m_pendingHead >= std::size_t(16 * chunkSamples)) {
            m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(m_pendingHead));
            m_pendingHead = 0;
        }
        sendJSON(QJsonObject{{QStringLiteral("realtimeInput"),
                              QJsonObject{{QStringLiteral("audio"),
                                           QJsonObject{{QStringLiteral("data"), QString::fromLatin1(pcm.toBase64())},
                                                       {QStringLiteral("mimeType"), mimeType}}}}}});
    }
}

// --- receiving

void GeminiLiveSession::socketFailed() {
    if (!m_socket)
        return;
    m_socketError = GeminiLiveWire::describeSocketError(m_socket->errorString(), secrets());
    // Before the handshake there is no close code to add: the failure is the reason.
    if (!m_connected && !m_closedReason)
        setClosed(m_socketError->isEmpty() ? QStringLiteral("connection failed") : *m_socketError,
                  failureReason(*m_socketError));
    wake(false);
}

void GeminiLiveSession::setClosed(QString reason, LiveError::Reason why) {
    m_closedReason = std::move(reason);
    m_closedWhy = why;
}

LiveError GeminiLiveSession::closedAsError() const {
    return LiveError(LiveError::Kind::connection, m_closedReason.value_or(QStringLiteral("closed")), m_closedWhy);
}

LiveError::Reason GeminiLiveSession::failureReason(const QString &description) const {
    // a handshake answered with an HTTP status (worded so by describeSocketError)
    static const QString statusMarker = QStringLiteral("the speech service refused the connection (HTTP ");
    if (description.startsWith(statusMarker)) {
        const QStringView status = QStringView(description).mid(statusMarker.size(), 3);
        return status == u"401" || status == u"403" ? LiveError::Reason::credentialRefused : LiveError::Reason::refused;
    }
    switch (m_socket ? m_socket->error() : QAbstractSocket::UnknownSocketError) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return LiveError::Reason::secureChannel;
    case QAbstractSocket::RemoteHostClosedError:
        return LiveError::Reason::refused;
    case QAbstractSocket::SocketTimeoutError:
        return LiveError::Reason::timedOut;
    default:
        return LiveError::Reason::unreachable;
    }
}

QString GeminiLiveSession::socketErrorText() const {
    if (m_socketError && !m_socketError->isEmpty())
        return *m_socketError;
    // a refused connection reports its error only after the disconnect
    if (m_socket->error() != QAbstractSocket::UnknownSocketError)
        return GeminiLiveWire::describeSocketError(m_socket->errorString(), secrets());
    return {};
}

void GeminiLiveSession::socketDisconnected() {
    if (!m_socket)
        return;
    if (!m_closedReason) {
        const QString description = socketErrorText();
        if (!m_connected) {
            setClosed(description.isEmpty() ? QStringLiteral("connection failed") : description,
                      failureReason(description));
        } else {
            // without a close frame the socket still says 1000; 1006 is the code for "no close frame"
            const int code =
                m_closeFrameSeen ? int(m_socket->closeCode()) : int(QWebSocketProtocol::CloseCodeAbnormalDisconnection);
            // closed on purpose before the setup was answered: the service turned the session down
            const LiveError::Reason why =
                !m_setupDone && m_closeFrameSeen ? LiveError::Reason::refused : LiveError::Reason::lost;
            setClosed((description.isEmpty() ? QStringLiteral("connection closed") : description) + u' ' +
                          QString::number(code) + u' ' + GeminiLiveWire::redact(m_socket->closeReason(), secrets()),
                      why);
        }
    }
    wake(false);
}

void GeminiLiveSession::handle(const QByteArray &bytes) {
    const Clock::Duration now = m_clock.now();
    m_lastMessageAt = now;
    if (m_trace) {
        const QByteArray line =
            GeminiLiveWire::traceLine(bytes,
                                      m_streamEnded ? std::optional(Clock::toSeconds(now - m_endedAt)) : std::nullopt)
                .toUtf8();
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    const std::optional<GeminiLiveWire::ServerMessage> message = GeminiLiveWire::decodeServerMessage(bytes);
    if (!message)
        return;
    if (message->setupComplete)
        m_setupDone = true;
    if (message->voiceActive)
        m_voiceActive = *message->voiceActive;
    if (message->error)
        setClosed(GeminiLiveWire::redact(*message->error, secrets()),
                  message->errorHasMessage ? LiveError::Reason::serverMessage : LiveError::Reason::refused);
    if (message->generationComplete && m_streamEnded)
        m_completedAfterEnd = true;
    if (message->interim)
        m_interim = *message->interim;
    if (message->final) {
        if (!message->final->isEmpty())
            m_finals.append(*message->final);
        m_interim.clear();
    }
}

// --- finish

QString GeminiLiveSession::takeTranscript() {
    if (!m_interim.isEmpty()) {
        m_finals.append(m_interim);
        m_interim.clear();
    }
    return m_finals.join(u' ').trimmed();
}

QCoro::Task<QString> GeminiLiveSession::finish(Clock::Duration timeout) {
    const Lifetime::Watch alive = m_lifetime.watch();
    if (!m_socket)
        throw LiveError(LiveError::Kind::connection, QStringLiteral("not started"));
    const Clock::Duration deadline = m_clock.now() + std::max(timeout, Clock::Duration::zero());
    const std::uint64_t generation = m_generation;

    co_await waitFor(&GeminiLiveSession::m_setupDone, Wake::onPoll, deadline, QStringLiteral("setup"), generation);
    if (!alive)
        throw closedError();

    // Once the socket has failed (the server closed it or reported an error), the rest of the
    // audio cannot arrive anywhere; what was heard so far is still the dictation.
    if (m_closedReason) {
        const QString text = takeTranscript();
        if (text.isEmpty())
            throw closedAsError();
        releaseSocket();
        co_return text;
    }

    try {
        const double silence = Clock::toSeconds(m_options.trailingSilenceSeconds) * m_options.inputSampleRate;
        if (std::isfinite(silence) && silence >= 1)
            m_pending.resize(m_pending.size() + std::size_t(silence), 0);
        flushPending(true);
        m_streamEnded = true;
        m_endedAt = m_clock.now();
        sendJSON(QJsonObject{{QStringLiteral("realtimeInput"), QJsonObject{{QStringLiteral("audioStreamEnd"), true}}}});
    } catch (const LiveError &) {
        // the socket died under the last sends: keep the words, or report why there are none
        if (m_finals.isEmpty() && m_interim.isEmpty())
            throw;
        const QString text = takeTranscript();
        releaseSocket();
        co_return text;
    }

    while (true) {
        const Clock::Duration now = m_clock.now();
        const Clock::Duration quiet = now - m_lastMessageAt;
        const Clock::Duration sinceEnd = now - m_endedAt;
        if (now >= deadline || m_closedReason || generation != m_generation)
            break;
        if (m_completedAfterEnd && m_interim.isEmpty() && (!m_voiceActive || quiet > Clock::seconds(0.2)))
            break;
        if (!m_voiceActive && m_interim.isEmpty() && quiet > Clock::seconds(0.4) && sinceEnd > Clock::seconds(0.4))
            break;
        co_await m_clock.sleep(std::min(pollInterval, deadline - now));
        if (!alive)
            throw closedError();
    }

    releaseSocket();
    co_return takeTranscript();
}
