// Dictation credentials (fetched one ahead) and the AI rewrites.
#include "EngineKit/TavloService.h"

#include "Base/Detached.h"
#include "Base/Json.h"
#include "EngineKit/TavloServicePrivate.h"
#include "Unicode/Text.h"

using namespace TavloServiceDetail;

namespace {

const auto requestTimeout = Clock::seconds(15);
const auto rewriteTimeout = Clock::seconds(40);
// A credential with this little time left before its start-by moment is not handed out.
constexpr Clock::Duration minimumLeft = Clock::milliseconds(15000);
// How long a credential whose start-by time can't be read is taken to be good for.
constexpr qint64 assumedLifeSeconds = 60;

} // namespace

QCoro::Task<TavloService::DictationToken>
TavloService::fetchDictationToken(std::shared_ptr<Cancellation> cancellation) {
    const Lifetime::Watch self = m_lifetime.watch();
    const QByteArray data = co_await send(QStringLiteral("POST"), QStringLiteral("v1/dictation/token"), QJsonObject{},
                                          true, requestTimeout, std::move(cancellation));
    if (!self)
        throw serviceGone();
    const QJsonObject reply = replyObject(data);
    DictationToken credential;
    credential.token = requiredString(reply, QStringLiteral("token"));
    credential.model = requiredString(reply, QStringLiteral("model"));
    const QString startBy = requiredString(reply, QStringLiteral("startBy"));
    // internet date-time with or without fractions; anything else is taken as a minute from now
    credential.startBy = Json::parseDate(startBy).value_or(m_clock.wallNow().addSecs(assumedLifeSeconds));
    co_return credential;
}

void TavloService::prefetchDictationToken() {
    if (m_nextToken || !m_baseURL)
        return;
    if (m_sessionRead && !m_session)
        return; // nobody is signed in
    auto pending = std::make_shared<PendingToken>();
    m_nextToken = pending;
    startDetached(runPrefetch(pending)); // runs on by itself; dictationToken() takes its result
}

QCoro::Task<> TavloService::runPrefetch(std::shared_ptr<PendingToken> pending) {
    const Lifetime::Watch self = m_lifetime.watch();
    std::exception_ptr failure;
    std::optional<DictationToken> credential;
    try {
        // The token may not have been read from the keyring yet; without one, nothing is sent.
        const std::optional<QString> token = co_await session();
        if (!self)
            throw serviceGone();
        if (!token) {
            if (m_nextToken == pending)
                m_nextToken.reset();
            throw ServiceError::signedOut();
        }
        credential = co_await fetchDictationToken(pending->cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (credential)
        pending->result.resolve(*credential);
    else
        pending->result.reject(failure);
}

QCoro::Task<TavloService::DictationToken> TavloService::dictationToken() {
    const Lifetime::Watch self = m_lifetime.watch();
    // taken at once, so a second caller can't get the same credential
    if (const std::shared_ptr<PendingToken> pending = std::exchange(m_nextToken, {})) {
        std::optional<DictationToken> prefetched;
        try {
            prefetched = co_await pending->result.wait();
        } catch (...) {
            // a failed prefetch is dropped; the fresh request below reports its own failure
        }
        if (!self)
            throw serviceGone();
        if (prefetched && Clock::milliseconds(m_clock.wallNow().msecsTo(prefetched->startBy)) > minimumLeft) {
            prefetchDictationToken();
            co_return *prefetched;
        }
    }
    const DictationToken fresh = co_await fetchDictationToken();
    if (!self)
        throw serviceGone();
    prefetchDictationToken();
    co_return fresh;
}

QCoro::Task<QString> TavloService::transform(QString system, QString user, std::optional<QString> writeIn,
                                             bool dictationPass) {
    QJsonObject body{{QStringLiteral("system"), system}, {QStringLiteral("user"), user}};
    if (writeIn)
        body.insert(QStringLiteral("writeIn"), *writeIn);
    if (dictationPass)
        body.insert(QStringLiteral("pass"), QStringLiteral("dictation"));
    const QByteArray data =
        co_await send(QStringLiteral("POST"), QStringLiteral("v1/transform"), body, true, rewriteTimeout);
    // exactly as received, but for half a surrogate pair a JSON escape can carry: it would be
    // pasted and kept as invalid text
    co_return Unicode::replaceLoneSurrogates(requiredString(replyObject(data), QStringLiteral("text")));
}
