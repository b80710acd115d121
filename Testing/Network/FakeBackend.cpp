#include "Testing/Network/FakeBackend.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>

namespace Testing {

namespace {

QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("OTHER");
    }
}

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

QString routeKey(const QString &method, const QString &path) { return method + u' ' + path; }

QString challengeOf(const QString &verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

FakeBackend::Reply unauthorized() {
    return FakeBackend::Reply::error(401, QStringLiteral("unauthorized"), QStringLiteral("sign in again"));
}

} // namespace

QByteArray FakeBackend::Request::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool FakeBackend::Request::hasHeader(const QByteArray &name) const {
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QJsonObject FakeBackend::Request::json() const { return QJsonDocument::fromJson(body).object(); }

FakeBackend::Reply FakeBackend::Reply::json(const QJsonObject &object, int status) {
    return raw(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
}

FakeBackend::Reply FakeBackend::Reply::error(int status, const QString &code, const QString &message) {
    return json(QJsonObject{{QStringLiteral("error"),
                             QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}},
                status);
}

FakeBackend::Reply FakeBackend::Reply::raw(int status, const QByteArray &body, const QByteArray &contentType) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    if (!body.isEmpty())
        reply.headers.append({"Content-Type", contentType});
    return reply;
}

FakeBackend::Reply FakeBackend::Reply::redirect(int status, const QUrl &location) {
    Reply reply;
    reply.status = status;
    reply.headers.append({"Location", location.toEncoded()});
    return reply;
}

FakeBackend::Reply FakeBackend::Reply::dropped() {
    Reply reply;
    reply.drop = true;
    return reply;
}

FakeBackend::Reply FakeBackend::Reply::held() const {
    Reply reply = *this;
    reply.hold = true;
    return reply;
}

QJsonObject FakeBackend::Account::toJson() const {
    QJsonObject object{{QStringLiteral("provider"), provider}};
    if (email)
        object.insert(QStringLiteral("email"), *email);
    if (name)
        object.insert(QStringLiteral("name"), *name);
    return object;
}

FakeBackend::FakeBackend() { m_port = listen(QHostAddress::LocalHost, 0); }

FakeBackend::~FakeBackend() = default;

QUrl FakeBackend::url(const QString &basePath) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(basePath));
}

void FakeBackend::queue(const QString &method, const QString &path, const Reply &reply) {
    m_queued[routeKey(method, path)].push_back(reply);
}

void FakeBackend::fix(const QString &method, const QString &path, const Reply &reply) {
    m_fixed.insert(routeKey(method, path), reply);
}

void FakeBackend::clearScripts() {
    m_queued.clear();
    m_fixed.clear();
}

QList<FakeBackend::Request> FakeBackend::requestsTo(const QString &path) const {
    QList<Request> found;
    for (const Request &request : m_requests) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

int FakeBackend::heldCount() const { return int(m_held.size()); }

void FakeBackend::release() {
    if (m_held.empty())
        return;
    releasePart(m_held.front().body.size() - m_held.front().sent);
}

void FakeBackend::releasePart(qsizetype bytes) {
    if (m_held.empty())
        return;
    Held &held = m_held.front();
    if (held.socket && !held.headSent)
        held.socket->write(held.head);
    held.headSent = true;
    const QByteArray part = held.body.mid(held.sent, bytes);
    if (held.socket && !part.isEmpty())
        held.socket->write(part);
    held.sent += part.size();
    if (held.sent >= held.body.size())
        m_held.pop_front();
}

void FakeBackend::addSession(const QString &token, const Account &account) { m_sessions.insert(token, account); }

bool FakeBackend::handleRequest(const QHttpServerRequest &incoming, QTcpSocket *socket) {
    Request request;
    request.method = methodName(incoming.method());
    request.path = incoming.url().path().mid(1);
    request.query = incoming.query();
    request.headers = incoming.headers();
    request.body = incoming.body();
    m_requests.append(request);
    write(socket, answer(request));
    return true;
}

void FakeBackend::missingHandler(const QHttpServerRequest &, QTcpSocket *socket) {
    write(socket, Reply::error(404, QStringLiteral("not_found"), QStringLiteral("no such endpoint")));
}

FakeBackend::Reply FakeBackend::answer(const Request &request) {
    const QString key = routeKey(request.method, request.path);
    if (auto queued = m_queued.find(key); queued != m_queued.end() && !queued->empty()) {
        Reply reply = queued->front();
        queued->pop_front();
        return reply;
    }
    if (auto fixed = m_fixed.find(key); fixed != m_fixed.end())
        return *fixed;
    return builtIn(request);
}

std::optional<FakeBackend::Account> FakeBackend::signedInAccount(const Request &request, QString *token) const {
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    const QString bearer = QString::fromUtf8(authorization.mid(7));
    if (!m_sessions.contains(bearer))
        return std::nullopt;
    if (token)
        *token = bearer;
    return m_sessions.value(bearer);
}

FakeBackend::Reply FakeBackend::builtIn(const Request &request) {
    const QString &path = request.path;
    const QString &method = request.method;
    const QJsonObject body = request.json();

    if (method == u"HEAD" && path.isEmpty())
        return Reply{}; // the connection-warming request

    // The browser's start page: straight back to the app's callback with a one-time code.
    if (method == u"GET" && path.startsWith(u"auth/") && path.endsWith(u"/start")) {
        const QString provider = path.mid(5, path.size() - 5 - 6);
        const QString state = request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        const QString challenge = request.query.queryItemValue(QStringLiteral("challenge"), QUrl::FullyDecoded);
        if ((provider != u"apple" && provider != u"google") || state.isEmpty() || challenge.isEmpty())
            return Reply::error(400, QStringLiteral("bad_request"),
                                QStringLiteral("unknown provider or missing state"));
        QUrlQuery callback;
        callback.addQueryItem(QStringLiteral("state"), state);
        if (signInError) {
            callback.addQueryItem(QStringLiteral("error"), *signInError);
        } else {
            const QString code = QStringLiteral("code-%1").arg(++m_serial);
            m_codes.insert(code, PendingCode{challenge, provider});
            callback.addQueryItem(QStringLiteral("code"), code);
        }
        QUrl location(QStringLiteral("tavlo://auth"));
        location.setQuery(callback);
        return Reply::redirect(302, location);
    }

    if (method == u"POST" && path == u"auth/token") {
        const QString code = body.value(QStringLiteral("code")).toString();
        const QString verifier = body.value(QStringLiteral("verifier")).toString();
        const auto pending = m_codes.find(code);
        if (pending == m_codes.end())
            return Reply::error(400, QStringLiteral("invalid_grant"), QStringLiteral("this sign-in code isn't valid"));
        const PendingCode exchanged = *pending;
        m_codes.erase(pending); // one use, right verifier or not
        if (challengeOf(verifier) != exchanged.challenge)
            return Reply::error(400, QStringLiteral("invalid_grant"), QStringLiteral("the verifier doesn't match"));
        const QString token = QStringLiteral("session-%1").arg(++m_serial);
        const Account account = accountFor(exchanged.provider);
        m_sessions.insert(token, account);
        m_issuedSessions.append(token);
        return Reply::json(
            QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("account"), account.toJson()}});
    }

    if (method == u"POST" && path == u"auth/dev") {
        const QString token = QStringLiteral("dev-session-%1").arg(++m_serial);
        const Account account{std::nullopt, QStringLiteral("Test account"), QStringLiteral("dev")};
        m_sessions.insert(token, account);
        m_issuedSessions.append(token);
        return Reply::json(
            QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("account"), account.toJson()}});
    }

    if (method == u"GET" && path == u"v1/me") {
        const std::optional<Account> account = signedInAccount(request);
        if (!account)
            return unauthorized();
        return Reply::json(QJsonObject{{QStringLiteral("account"), account->toJson()},
                                       {QStringLiteral("plan"), QStringLiteral("free")}});
    }

    if (method == u"DELETE" && path == u"v1/account") {
        QString token;
        if (!signedInAccount(request, &token))
            return unauthorized();
        m_sessions.remove(token);
        Reply reply;
        reply.status = 204;
        return reply;
    }

    if (method == u"POST" && path == u"v1/dictation/token") {
        if (!signedInAccount(request))
            return unauthorized();
        const QString credential = QStringLiteral("credential-%1").arg(++m_serial);
        m_issuedCredentials.append(credential);
        return Reply::json(QJsonObject{
            {QStringLiteral("token"), credential},
            {QStringLiteral("model"), model},
            {QStringLiteral("startBy"), startBy().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"))},
        });
    }

    if (method == u"POST" && path == u"v1/transform") {
        if (!signedInAccount(request))
            return unauthorized();
        if (!body.value(QStringLiteral("system")).isString() || !body.value(QStringLiteral("user")).isString())
            return Reply::error(400, QStringLiteral("bad_request"), QStringLiteral("system and user are required"));
        return Reply::json(QJsonObject{{QStringLiteral("text"), rewrite(body)}});
    }

    return Reply::error(404, QStringLiteral("not_found"), QStringLiteral("no such endpoint"));
}

QByteArray FakeBackend::head(const Reply &reply) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    for (const auto &[key, value] : reply.headers)
        head += key + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    return head;
}

void FakeBackend::write(QTcpSocket *socket, const Reply &reply) {
    if (reply.drop) {
        // after the server is done with this request
        QMetaObject::invokeMethod(socket, &QTcpSocket::abort, Qt::QueuedConnection);
        return;
    }
    Held held{socket, head(reply), reply.body};
    if (reply.hold) {
        m_held.push_back(held);
        return;
    }
    socket->write(held.head + held.body);
}

} // namespace Testing
