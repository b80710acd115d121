#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <optional>

namespace Testing {

// Tavlo's backend REST API on 127.0.0.1 (a port of its own), for tests: browser sign-in with the
// S256 challenge checked, the token exchange, the development sign-in, the account and its
// deletion, dictation credentials and rewrites, each signed call checked against the sessions it
// issued. Every request is recorded. A test can script the reply to any route (status, body,
// redirect, malformed JSON, a dropped connection) or hold it back and release it later, whole
// or in parts.
class FakeBackend : public QAbstractHttpServer {
public:
    struct Request {
        QString method;
        QString path; // without the leading "/", e.g. "v1/me"
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // A header by name, case-insensitively; empty when absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
        // The body as a JSON object (empty when it isn't one).
        QJsonObject json() const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool hold = false; // not sent until release() or releasePart()
        bool drop = false; // the connection is closed without an answer

        static Reply json(const QJsonObject &object, int status = 200);
        // The backend's error shape {"error": {"code": ..., "message": ...}}.
        static Reply error(int status, const QString &code, const QString &message);
        static Reply raw(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
        static Reply redirect(int status, const QUrl &location);
        static Reply dropped();
        Reply held() const;
    };

    struct Account {
        std::optional<QString> email;
        std::optional<QString> name;
        QString provider;
        QJsonObject toJson() const;
    };

    FakeBackend();
    ~FakeBackend() override;

    // "http://127.0.0.1:<port>/" plus `basePath` (such as "api/"), ready to be a base URL.
    QUrl url(const QString &basePath = {}) const;
    quint16 port() const { return m_port; }

    // Scripted replies for one route (method and path, e.g. "POST", "v1/dictation/token"): a
    // queued reply answers the next request only; a fixed one answers all. Queued ones go first.
    void queue(const QString &method, const QString &path, const Reply &reply);
    void fix(const QString &method, const QString &path, const Reply &reply);
    void clearScripts();

    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requestsTo(const QString &path) const;
    int count(const QString &path) const { return int(requestsTo(path).size()); }

    // Held replies, oldest first.
    int heldCount() const;
    // Sends the whole (rest of the) first held reply.
    void release();
    // Sends the status line and headers of the first held reply if not yet sent, then the next
    // `bytes` of its body; the reply is done when the whole body has gone.
    void releasePart(qsizetype bytes);

    // The backend's state.
    // A session the backend knows, as if signed in earlier.
    void addSession(const QString &token, const Account &account);
    bool hasSession(const QString &token) const { return m_sessions.contains(token); }
    void revokeSession(const QString &token) { m_sessions.remove(token); }
    // The account every browser sign-in makes, by provider.
    std::function<Account(const QString &provider)> accountFor = [](const QString &provider) {
        return Account{QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"), provider};
    };
    // The start page's answer: the callback carries this "error" instead of a code when set.
    std::optional<QString> signInError;
    // Credentials: the model, and their start-by time (default: ten minutes from now).
    QString model = QStringLiteral("gemini-live-test");
    std::function<QDateTime()> startBy = [] { return QDateTime::currentDateTimeUtc().addSecs(600); };
    // Rewrites: the answer to a request body (default: the "user" text upper-cased).
    std::function<QString(const QJsonObject &body)> rewrite = [](const QJsonObject &body) {
        return body.value(QStringLiteral("user")).toString().toUpper();
    };
    // Tokens issued so far, in order (sessions and credentials).
    const QStringList &issuedSessions() const { return m_issuedSessions; }
    const QStringList &issuedCredentials() const { return m_issuedCredentials; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        QByteArray head;
        QByteArray body;
        bool headSent = false;
        qsizetype sent = 0;
    };

    Reply answer(const Request &request);
    Reply builtIn(const Request &request);
    std::optional<Account> signedInAccount(const Request &request, QString *token = nullptr) const;
    void write(QTcpSocket *socket, const Reply &reply);
    static QByteArray head(const Reply &reply);

    quint16 m_port = 0;
    QList<Request> m_requests;
    QMap<QString, std::deque<Reply>> m_queued;
    QMap<QString, Reply> m_fixed;
    std::deque<Held> m_held;

    struct PendingCode {
        QString challenge;
        QString provider;
    };
    QHash<QString, PendingCode> m_codes;
    QHash<QString, Account> m_sessions;
    QStringList m_issuedSessions;
    QStringList m_issuedCredentials;
    int m_serial = 0;
};

} // namespace Testing
