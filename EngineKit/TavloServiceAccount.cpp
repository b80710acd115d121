// Browser sign-in, the development sign-in, the account and its deletion.
#include "EngineKit/TavloService.h"

#include "Base/Diagnostics.h"
#include "EngineKit/TavloServicePrivate.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QUrlQuery>

#include <sys/random.h>

#include <cerrno>

using namespace TavloServiceDetail;

namespace {

QString base64Url(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// `count` bytes from the kernel's secure random source as unpadded base64url; none when the
// source fails (a guessable verifier or state would defeat their purpose).
std::optional<QString> randomText(qsizetype count) {
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(bytes.data() + filled, size_t(count - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += got;
    }
    return base64Url(bytes);
}

// The value of the first query item called `name`; an item without "=" has no value.
std::optional<QString> queryValue(const QUrl &url, const QString &name) {
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QString key = QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toUtf8());
        if (key != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

const QStringList &browserProviders() {
    static const QStringList providers{QStringLiteral("apple"), QStringLiteral("google")};
    return providers;
}

const auto requestTimeout = Clock::seconds(15);

} // namespace

std::optional<TavloService::SignInRequest> TavloService::signInRequest(const QString &provider) const {
    if (!m_baseURL || !browserProviders().contains(provider))
        return std::nullopt;
    const std::optional<QString> verifier = randomText(32);
    const std::optional<QString> state = randomText(16);
    if (!verifier || !state) {
        Diagnostics::write(QStringLiteral("sign-in: no secure random source"));
        return std::nullopt;
    }
    // RFC 7636, method S256
    const QString challenge = base64Url(QCryptographicHash::hash(verifier->toUtf8(), QCryptographicHash::Sha256));
    QUrl url = endpoint(QStringLiteral("auth/") + provider + QStringLiteral("/start"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), *state);
    query.addQueryItem(QStringLiteral("challenge"), challenge);
    url.setQuery(query);
    if (!url.isValid())
        return std::nullopt;
    return SignInRequest{url, *state, *verifier};
}

QCoro::Task<std::pair<QString, TavloService::Account>> TavloService::exchange(QString path, QJsonObject body) {
    const QByteArray data = co_await send(QStringLiteral("POST"), path, body, false, requestTimeout);
    const QJsonObject reply = replyObject(data);
    const QString token = requiredString(reply, QStringLiteral("token"));
    // checked before it is kept: every signed request sends it as a header value, and the keyring
    // gives a stored token back trimmed, so one with blanks at its ends would go out differently
    // after a restart
    if (!isSendableToken(token) || token != token.trimmed())
        throw DecodingError(QStringLiteral("\"token\" is not a usable session token"));
    QString problem;
    const std::optional<Account> account =
        Account::fromJson(requiredObject(reply, QStringLiteral("account")), &problem);
    if (!account)
        throw DecodingError(problem);
    co_return std::pair{token, *account};
}

QCoro::Task<TavloService::Account> TavloService::completeSignIn(SignInRequest request, QUrl callback) {
    // checked in this order, and the first failure decides
    const std::optional<QString> state = queryValue(callback, QStringLiteral("state"));
    if (!state || *state != request.state)
        throw ServiceError::refused(QStringLiteral("sign-in came back for another request; try again"));
    if (const std::optional<QString> error = queryValue(callback, QStringLiteral("error"))) {
        if (error->contains(QLatin1String("cancel")))
            throw ServiceError::cancelled();
        if (*error == QLatin1String("account_disabled"))
            throw ServiceError::refused(QStringLiteral("this account can't be used"));
        throw ServiceError::refused(QStringLiteral("sign-in didn't work (") + *error + u')');
    }
    const std::optional<QString> code = queryValue(callback, QStringLiteral("code"));
    if (!code)
        throw ServiceError::refused(QStringLiteral("sign-in didn't finish"));

    const Lifetime::Watch self = m_lifetime.watch();
    // (built apart: g++ 12 rejects an initializer list inside a co_await expression)
    QJsonObject body;
    body.insert(QStringLiteral("code"), *code);
    body.insert(QStringLiteral("verifier"), request.verifier);
    const std::pair<QString, Account> reply = co_await exchange(QStringLiteral("auth/token"), body);
    const QString &token = reply.first;
    if (!self)
        throw serviceGone();
    const bool saved = co_await saveSession(token);
    if (!self)
        throw serviceGone();
    if (!saved)
        throw ServiceError::refused(QStringLiteral("couldn't save the sign-in to the Keychain"));
    cacheSession(token);
    prefetchDictationToken();
    co_return reply.second;
}

QCoro::Task<TavloService::Account> TavloService::signInForDevelopment() {
    if (!m_baseURL)
        throw ServiceError::notConfigured();
    // the test account exists only on a developer's own server
    if (!isLoopbackHost(m_baseURL->host()))
        throw ServiceError::refused(QStringLiteral("the test account works only with a server on this computer"));
    const Lifetime::Watch self = m_lifetime.watch();
    const std::pair<QString, Account> reply = co_await exchange(QStringLiteral("auth/dev"), QJsonObject{});
    if (!self)
        throw serviceGone();
    co_await saveSession(reply.first); // kept for this run even if the keyring refuses
    if (!self)
        throw serviceGone();
    cacheSession(reply.first);
    co_return reply.second;
}

QCoro::Task<TavloService::Account> TavloService::status() {
    const QByteArray data =
        co_await send(QStringLiteral("GET"), QStringLiteral("v1/me"), std::nullopt, true, requestTimeout);
    QString problem;
    const std::optional<Account> account =
        Account::fromJson(requiredObject(replyObject(data), QStringLiteral("account")), &problem);
    if (!account)
        throw DecodingError(problem);
    co_return *account;
}

QCoro::Task<> TavloService::deleteAccount() {
    const Lifetime::Watch self = m_lifetime.watch();
    co_await send(QStringLiteral("DELETE"), QStringLiteral("v1/account"), std::nullopt, true, requestTimeout);
    if (!self)
        throw serviceGone();
    co_await signOut();
}
