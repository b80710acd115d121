#include "EngineKit/TavloService.h"

#include "Base/Deadline.h"
#include "Base/Detached.h"
#include "Base/Diagnostics.h"
#include "Base/Json.h"
#include "EngineKit/Network.h"
#include "EngineKit/TavloServicePrivate.h"
#include "Unicode/Text.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <algorithm>

using namespace TavloServiceDetail;

namespace TavloServiceDetail {

TavloService::ServiceError serviceGone() {
    return TavloService::ServiceError::network(QStringLiteral("the request was cancelled"));
}

QJsonObject replyObject(const QByteArray &body) {
    QString error;
    const std::optional<QJsonObject> object = Json::parseObject(body, &error);
    if (!object)
        throw TavloService::DecodingError(error);
    return *object;
}

QString requiredString(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        throw TavloService::DecodingError(QStringLiteral("\"%1\" is missing").arg(key));
    if (!value.isString())
        throw TavloService::DecodingError(QStringLiteral("\"%1\" is not a string").arg(key));
    return value.toString();
}

QJsonObject requiredObject(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        throw TavloService::DecodingError(QStringLiteral("\"%1\" is missing").arg(key));
    if (!value.isObject())
        throw TavloService::DecodingError(QStringLiteral("\"%1\" is not an object").arg(key));
    return value.toObject();
}

bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSendableToken(const QString &token) {
    return !token.isEmpty() && std::none_of(token.cbegin(), token.cend(),
                                            [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace TavloServiceDetail

namespace {

// The platform's words for a failed transfer, in our own terms: Qt's error strings may quote
// the URL, and nothing from the request may reach the screen or the log.
QString transportFailure(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("the connection was refused");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: // closed before any reply, and not sent again
        return QStringLiteral("the connection was closed");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("the server wasn't found");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("the request timed out");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("the request was cancelled");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("a secure connection couldn't be made");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("the network connection was lost");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("too many redirects");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("redirected to another server");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("the proxy failed");
    default:
        return QStringLiteral("network error %1").arg(int(error));
    }
}

// Errors Qt derives from the HTTP status of a reply that did arrive: decided by the status.
bool isStatusError(QNetworkReply::NetworkError error) {
    const int code = int(error);
    const bool content = code >= int(QNetworkReply::ContentAccessDenied) &&
                         code <= int(QNetworkReply::UnknownContentError) && error != QNetworkReply::ContentReSendError;
    const bool server =
        code >= int(QNetworkReply::InternalServerError) && code <= int(QNetworkReply::UnknownServerError);
    return content || server || error == QNetworkReply::ProtocolInvalidOperationError;
}

// The "message" of the backend's error reply {"error": {"code": ..., "message": ...}}.
std::optional<QString> errorMessage(const QByteArray &body) {
    const std::optional<QJsonObject> object = Json::parseObject(body);
    if (!object)
        return std::nullopt;
    const QJsonValue error = object->value(QStringLiteral("error"));
    if (!error.isObject())
        return std::nullopt;
    const QJsonValue code = error.toObject().value(QStringLiteral("code"));
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    if (!code.isString() || !message.isString())
        return std::nullopt;
    return Unicode::replaceLoneSurrogates(message.toString()); // shown to the user: valid text only
}

// A warm-up request without any data for this long is abandoned.
const auto warmUpTimeout = Clock::seconds(5);

// The largest reply body read; a larger one is abandoned (it would only be buffered whole).
constexpr qint64 maxReplyBytes = 16 * 1024 * 1024;

// The request's time-outs: the idle one, the longest it may go without data moving, restarted
// whenever a header or a byte arrives (or leaves), and an overall one of four idle time-outs, so
// a server dripping a byte now and then can't keep it open for ever. Both run on the injected
// clock. It also abandons a reply that grows past maxReplyBytes.
// The clock is the service's: a request can outlive its service (a reply still arriving), and
// the clock need not outlive the service, so the clock is only touched while the service exists,
// and the timers' actions hold the state weakly: one firing after the request ended does nothing.
class IdleTimeout {
public:
    IdleTimeout(Clock &clock, Lifetime::Watch service, Clock::Duration limit)
        : m_clock(clock), m_service(std::move(service)), m_limit(limit) {}
    ~IdleTimeout() {
        stop();
        if (m_state->overall && m_service)
            m_clock.cancel(std::exchange(m_state->overall, 0));
    }
    IdleTimeout(const IdleTimeout &) = delete;
    IdleTimeout &operator=(const IdleTimeout &) = delete;

    void watch(QNetworkReply *reply) {
        m_state->reply = reply;
        // connected through a context of our own, so they end with this object and Qt's own
        // connections to the reply stay untouched
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context, [this] {
            const QPointer<QNetworkReply> &current = m_state->reply;
            const QVariant length = current ? current->header(QNetworkRequest::ContentLengthHeader) : QVariant();
            if (length.isValid() && length.toLongLong() > maxReplyBytes)
                abandonAsTooLarge();
            else
                restart();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [this] {
            if (m_state->reply && m_state->reply->bytesAvailable() > maxReplyBytes)
                abandonAsTooLarge();
            else
                restart();
        });
        QObject::connect(reply, &QNetworkReply::uploadProgress, &m_context, [this](qint64 sent, qint64) {
            if (sent > 0)
                restart();
        });
        restart();
        if (m_service)
            m_state->overall = m_clock.schedule(4 * m_limit, [weak = std::weak_ptr<State>(m_state)] {
                if (const std::shared_ptr<State> state = weak.lock()) {
                    state->overall = 0;
                    state->expire();
                }
            });
    }
    bool fired() const { return m_state->fired; }
    bool tooLarge() const { return m_state->tooLarge; }

private:
    struct State {
        QPointer<QNetworkReply> reply;
        Clock::TimerId timer = 0;
        Clock::TimerId overall = 0;
        bool fired = false;
        bool tooLarge = false;

        void expire() {
            fired = true;
            EngineKit::abortReply(reply);
        }
    };

    void abandonAsTooLarge() {
        m_state->tooLarge = true;
        EngineKit::abortReply(m_state->reply);
    }
    void restart() {
        stop();
        if (!m_service)
            return;
        m_state->timer = m_clock.schedule(m_limit, [weak = std::weak_ptr<State>(m_state)] {
            if (const std::shared_ptr<State> state = weak.lock()) {
                state->timer = 0;
                state->expire();
            }
        });
    }
    void stop() {
        if (m_state->timer && m_service)
            m_clock.cancel(std::exchange(m_state->timer, 0));
    }

    Clock &m_clock;
    Lifetime::Watch m_service;
    Clock::Duration m_limit;
    QObject m_context;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A request body that can be read once only. Qt sends a request again on its own when the
// connection closes before any reply byte; for a POST that would run a rewrite twice. It can
// resend only a body it can rewind, so this one can't be rewound: Qt reports the request as not
// resendable instead (ContentReSendError), and nothing goes out twice.
class OneShotBody final : public QIODevice {
public:
    OneShotBody(QByteArray data, QObject *parent) : QIODevice(parent), m_data(std::move(data)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_data.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, qint64(m_data.size()) - m_read);
        std::copy_n(m_data.constData() + m_read, n, data);
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

// Owns a reply. The frame may end inside the reply's own finished() (abort() emits it at once),
// so the object goes back to the event loop for deletion.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        EngineKit::abortReply(reply);
        reply->deleteLater();
    }
};

} // namespace

QJsonObject TavloService::Account::toJson() const {
    QJsonObject object{{QStringLiteral("provider"), provider}};
    if (email)
        object.insert(QStringLiteral("email"), *email);
    if (name)
        object.insert(QStringLiteral("name"), *name);
    return object;
}

std::optional<TavloService::Account> TavloService::Account::fromJson(const QJsonObject &object, QString *error) {
    Json::Reader reader(object, QStringLiteral("account"));
    Account account;
    account.email = reader.optionalString(QStringLiteral("email"));
    account.name = reader.optionalString(QStringLiteral("name"));
    const std::optional<QString> provider = reader.optionalString(QStringLiteral("provider"));
    if (reader.ok() && !provider)
        reader.fail(QStringLiteral("provider"), QStringLiteral("missing"));
    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    account.provider = *provider;
    return account;
}

TavloService::TavloService(std::optional<QUrl> baseURL, KeychainSecret &keychain, Clock &clock, QObject *parent)
    : QObject(parent), m_keychain(keychain), m_clock(clock) {
    if (baseURL && acceptsBaseURL(*baseURL))
        m_baseURL = std::move(baseURL);
    else if (baseURL)
        Diagnostics::write(QStringLiteral("service: base URL ignored: only https, or http to this computer"));
}

TavloService::~TavloService() {
    m_lifetime.end();
    // A pending prefetch has no one left to take it.
    if (m_nextToken)
        m_nextToken->cancellation->cancel();
    for (const QPointer<QNetworkReply> &reply : std::exchange(m_warmUps, {}))
        EngineKit::abortReply(reply);
}

void TavloService::warmUp() {
    if (!m_baseURL)
        return;
    QNetworkRequest request(*m_baseURL);
    QNetworkReply *reply = EngineKit::followStart(EngineKit::sharedNetworkAccessManager().head(request));
    m_warmUps.removeIf([](const QPointer<QNetworkReply> &p) { return p.isNull(); });
    m_warmUps.append(reply);
    startDetached(runWarmUp(reply)); // runs on by itself and touches nothing of the service
}

QCoro::Task<> TavloService::runWarmUp(QNetworkReply *raw) {
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);
    IdleTimeout idle(m_clock, m_clockInUse.watch(), warmUpTimeout);
    idle.watch(reply.get());
    co_await reply.get();
}

bool TavloService::acceptsBaseURL(const QUrl &url) {
    // "https://a.example@evil.example" is evil.example, and Qt would answer a Basic challenge
    // with the user info on its own: such a URL is no base URL.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host()));
}

void TavloService::setPresence(bool present) {
    ++m_presenceChanges;
    m_sessionKnown = true;
    if (std::exchange(m_hasSession, present) != present)
        emit sessionPresenceChanged();
}

void TavloService::noteSilentKeyring(const char *operation, bool silent) {
    if (!silent) {
        m_reportedSilent = false;
        return;
    }
    if (std::exchange(m_reportedSilent, true))
        return;
    Diagnostics::write(
        QStringLiteral("keychain: the keyring did not answer (%1); going on without it").arg(QLatin1String(operation)));
}

QCoro::Task<bool> TavloService::checkSession() {
    const Lifetime::Watch self = m_lifetime.watch();
    if (!m_search || m_search->isDone()) {
        // made apart first: an answer given at once may lead a listener to check again
        SharedTask<bool> fresh(searchSession());
        m_search = fresh;
    }
    const SharedTask<bool> search = *m_search;
    co_await search;
    if (!self)
        co_return false;
    const bool present = m_hasSession;
    co_return present;
}

QCoro::Task<bool> TavloService::searchSession() {
    const Lifetime::Watch self = m_lifetime.watch();
    // A search that hasn't come back yet would only have company: the known state stands.
    if (m_searchInFlight) {
        const bool known = m_hasSession;
        co_return known;
    }
    const std::optional<bool> found = co_await withDeadline(m_clock, keyringAnswerLimit, askKeyring());
    if (!self)
        co_return false;
    if (!found)
        noteSilentKeyring("search", true);
    const bool present = m_hasSession;
    co_return present;
}

QCoro::Task<bool> TavloService::askKeyring() {
    const Lifetime::Watch self = m_lifetime.watch();
    const quint64 changesBefore = m_presenceChanges;
    m_searchInFlight = true;
    const bool found = co_await m_keychain.exists(sessionService);
    if (!self)
        co_return found;
    m_searchInFlight = false;
    noteSilentKeyring("search", false);
    // Taken also when it comes after the deadline; a sign-in or sign-out meanwhile is newer
    // than what the keyring said.
    if (m_presenceChanges == changesBefore) {
        m_sessionKnown = true;
        if (std::exchange(m_hasSession, found) != found)
            emit sessionPresenceChanged();
    }
    co_return found;
}

QUrl TavloService::endpoint(const QString &path) const {
    QUrl url = *m_baseURL;
    QString full = url.path(QUrl::FullyEncoded);
    if (!full.endsWith(u'/'))
        full += u'/';
    url.setPath(full + path, QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

void TavloService::cacheSession(const QString &token) {
    m_sessionRead = true;
    m_session = token;
}

void TavloService::dropSession() {
    m_sessionRead = true;
    m_session.reset();
    if (const std::shared_ptr<PendingToken> pending = std::exchange(m_nextToken, {}))
        pending->cancellation->cancel();
}

// (Every co_return below names a local copy: g++ 12 moves from a data member named in co_return.)
QCoro::Task<std::optional<QString>> TavloService::session() {
    if (m_sessionRead) {
        const std::optional<QString> cached = m_session;
        co_return cached;
    }
    const Lifetime::Watch self = m_lifetime.watch();
    if (const std::shared_ptr<PendingRead> pending = m_pendingRead) {
        // one keyring read serves every request that needs the token meanwhile
        co_await pending->result.wait();
        if (!self)
            throw serviceGone();
        const std::optional<QString> cached = m_session;
        co_return cached;
    }
    const auto pending = std::make_shared<PendingRead>();
    m_pendingRead = pending;
    const quint64 changesBefore = m_presenceChanges;
    const std::optional<std::optional<QString>> answer =
        co_await withDeadline(m_clock, keyringPromptLimit, m_keychain.read(sessionService));
    if (!self) {
        pending->result.resolve(Done{});
        throw serviceGone();
    }
    if (m_pendingRead == pending)
        m_pendingRead.reset();
    noteSilentKeyring("read", !answer);
    if (!answer) {
        // No answer is no token for this request; the next one asks the keyring again.
        pending->result.resolve(Done{});
        const std::optional<QString> cached = m_sessionRead ? m_session : std::nullopt;
        co_return cached;
    }
    const std::optional<QString> stored = *answer;
    // a sign-in or sign-out during the read is newer than what the keyring said
    if (!m_sessionRead) {
        m_sessionRead = true;
        m_session = stored;
        // a token read is an item that exists
        if (stored && m_presenceChanges == changesBefore) {
            m_sessionKnown = true;
            if (!std::exchange(m_hasSession, true))
                emit sessionPresenceChanged();
        }
    }
    const std::optional<QString> result = m_session;
    pending->result.resolve(Done{});
    co_return result;
}

QCoro::Task<QByteArray> TavloService::send(QString method, QString path, std::optional<QJsonObject> json, bool signedIn,
                                           Clock::Duration timeout, std::shared_ptr<Cancellation> cancellation) {
    if (!m_baseURL)
        throw ServiceError::notConfigured();
    const Lifetime::Watch self = m_lifetime.watch();
    QNetworkRequest request(endpoint(path));
    // a redirect elsewhere must not take the bearer token along
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    std::optional<QString> sentToken;
    if (signedIn) {
        sentToken = co_await session();
        if (!self)
            throw serviceGone();
        // a stored token that can't be a header value is as good as none
        if (!sentToken || !isSendableToken(*sentToken))
            throw ServiceError::signedOut();
        request.setRawHeader("Authorization", "Bearer " + sentToken->toUtf8());
    }
    const quint64 writesBeforeSending = m_sessionWrites;
    if (cancellation && cancellation->cancelled)
        throw serviceGone();

    QByteArray body;
    if (json) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        body = Json::toCompactBytes(*json);
    }

    IdleTimeout idle(m_clock, m_clockInUse.watch(), timeout);
    QNetworkAccessManager &network = EngineKit::sharedNetworkAccessManager();
    const QByteArray verb = method.toLatin1();
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
    if (json) {
        // sent as it is read, never buffered for a second try (see OneShotBody)
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *device = new OneShotBody(body, nullptr);
        reply.reset(EngineKit::followStart(network.sendCustomRequest(request, verb, device)));
        device->setParent(reply.get());
    } else {
        reply.reset(EngineKit::followStart(network.sendCustomRequest(request, verb)));
    }
    idle.watch(reply.get());
    if (cancellation)
        cancellation->reply = reply.get();

    co_await reply.get();
    if (!self)
        throw serviceGone();
    if (idle.tooLarge())
        throw DecodingError(QStringLiteral("it is larger than 16 MiB"));
    if (idle.fired())
        throw ServiceError::network(transportFailure(QNetworkReply::TimeoutError));

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Qt reports 4xx and 5xx as errors too; those are answers, decided by their status below
    if (error != QNetworkReply::NoError && !(statusAttribute.isValid() && isStatusError(error)))
        throw ServiceError::network(transportFailure(error));

    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    const QByteArray data = reply->readAll();
    if (status >= 200 && status <= 299)
        co_return data;

    const QString message =
        errorMessage(data).value_or(QStringLiteral("the server answered ") + QString::number(status));
    if (status == 401) {
        // Only the session this request carried is known to be dead: a 401 that comes back
        // after a newer sign-in must not sign that one out.
        if (signedIn && m_sessionRead && m_session == sentToken) {
            // The keyring item goes only when it is still the one this request was sent with: a
            // sign-in that began writing its session since then keeps it (the removal would
            // run after that write and delete the new session).
            if (m_sessionWrites == writesBeforeSending && m_sessionWritesPending == 0) {
                co_await signOut();
            } else {
                dropSession();
            }
        }
        throw ServiceError::signedOut();
    }
    throw ServiceError::refused(message);
}

QCoro::Task<bool> TavloService::saveSession(QString token) {
    QPointer<TavloService> self(this);
    ++m_sessionWrites;
    ++m_sessionWritesPending;
    const bool saved =
        (co_await withDeadline(m_clock, keyringPromptLimit, m_keychain.save(token, sessionService))).value_or(false);
    if (!self)
        co_return saved;
    --m_sessionWritesPending;
    if (saved)
        setPresence(true);
    else
        startDetached(checkSession()); // the save's delete may or may not have happened: ask
    co_return saved;
}

QCoro::Task<> TavloService::signOut() {
    dropSession();
    setPresence(false);
    const Lifetime::Watch self = m_lifetime.watch();
    const std::optional<bool> removed =
        co_await withDeadline(m_clock, keyringPromptLimit, m_keychain.remove(sessionService));
    if (self)
        noteSilentKeyring("delete", !removed);
}
