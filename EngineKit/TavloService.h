#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "Base/SharedTask.h"
#include "Base/UserFacingError.h"
#include "EngineKit/BackendClient.h"
#include "EngineKit/Keychain.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkReply;

// The client of Tavlo's backend: browser sign-in and the session token, the account, the
// short-lived dictation credentials and the AI rewrites. One per process, on the main thread.
//
// Its operations are coroutines; another operation may run wherever one awaits the network or
// the keyring, so each request reads the session token just before it is sent, and a result that
// comes back after the state moved on (a new sign-in, a sign-out) does not undo that state.
class TavloService : public QObject, public BackendClient {
    Q_OBJECT

public:
    struct Account {
        std::optional<QString> email;
        std::optional<QString> name;
        QString provider; // the identity provider the account was made with

        bool operator==(const Account &) const = default;

        QJsonObject toJson() const;
        // Strict: "provider" is required, "email" and "name" may be absent or null, a present
        // value of the wrong type fails. Unknown members are ignored.
        static std::optional<Account> fromJson(const QJsonObject &object, QString *error = nullptr);
    };

    // One pending browser sign-in. The callback is accepted only together with the request it
    // answers; the client keeps no list of them.
    struct SignInRequest {
        QUrl url;         // the backend's start page to open in the browser
        QString state;    // 22 characters of base64url; the callback must echo it
        QString verifier; // 43 characters of base64url; exchanged with the code for the token

        bool operator==(const SignInRequest &) const = default;
    };

    using DictationToken = BackendClient::DictationToken;

    static inline const QString sessionService = QStringLiteral("app.tavlo.session");
    static inline const QString callbackScheme = QStringLiteral("tavlo");

    // A base URL that fails acceptsBaseURL() is treated as none (not configured).
    TavloService(std::optional<QUrl> baseURL, KeychainSecret &keychain, Clock &clock, QObject *parent = nullptr);
    ~TavloService() override;

    // https, or plain http only to this computer: the bearer token must never travel in the clear,
    // and the base URL comes from a setting anyone can edit.
    static bool acceptsBaseURL(const QUrl &url);

    const std::optional<QUrl> &baseURL() const override { return m_baseURL; }
    bool isConfigured() const { return m_baseURL.has_value(); }
    // Why the address in the user's settings was not taken, as the Account card says it; none when
    // there was none to refuse. Set once by the start-up, before anyone reads it.
    const std::optional<QString> &addressRefusal() const { return m_addressRefusal; }
    void setAddressRefusal(std::optional<QString> why) { m_addressRefusal = std::move(why); }
    // Whether a session item is in the keyring, as last known: from the last answer of the
    // keyring, or from this process's own sign-in and sign-out since. False until the first
    // answer. Answers at once; checkSession() asks the keyring.
    bool hasSession() const { return m_hasSession; }
    // Whether the keyring has answered about the session item at least once (or a sign-in or
    // sign-out of this process told).
    bool sessionKnown() const { return m_sessionKnown; }
    // Asks the keyring whether the session item exists (never prompting for an unlock), keeps
    // the answer and gives hasSession() after it. Calls while one is on its way share it. A
    // keyring that doesn't answer within keyringAnswerLimit leaves the known state as it was
    // (said once in the log until it answers again).
    QCoro::Task<bool> checkSession();

    // How long the keyring may take over a search, and over a read or write (which may wait
    // for the user to unlock it).
    static constexpr Clock::Duration keyringAnswerLimit = Clock::seconds(3);
    static constexpr Clock::Duration keyringPromptLimit = Clock::seconds(60);

    // Sign-in and account.
    // None without a base URL, for a provider other than "apple" and "google", or when the
    // system's secure random source fails.
    std::optional<SignInRequest> signInRequest(const QString &provider) const;
    QCoro::Task<Account> completeSignIn(SignInRequest request, QUrl callback);
    // The local test account; only against a server on this computer.
    QCoro::Task<Account> signInForDevelopment();
    // Never fails. The session is dropped at once; the awaited part is the keyring deletion.
    QCoro::Task<> signOut();
    QCoro::Task<Account> status();
    QCoro::Task<> deleteAccount();

    // Dictation credentials and rewrites.
    // A credential valid for more than 15 s, with the next one already being fetched behind it.
    QCoro::Task<DictationToken> dictationToken() override;
    // Starts fetching the next credential unless one is on its way or nobody is signed in.
    void prefetchDictationToken() override;
    QCoro::Task<QString> transform(QString system, QString user, std::optional<QString> writeIn = std::nullopt,
                                   bool dictationPass = false) override;
    // Opens a connection to the backend ahead of a request: a bare HEAD to the base URL, without
    // the session token, through the shared network manager. Abandoned after 5 s without data;
    // its answer and its errors are ignored. Nothing without a base URL.
    void warmUp() override;

signals:
    // hasSession() changed.
    void sessionPresenceChanged();

private:
    struct Cancellation;
    struct PendingToken;
    struct PendingRead;

    QCoro::Task<QByteArray> send(QString method, QString path, std::optional<QJsonObject> json, bool signedIn,
                                 Clock::Duration timeout, std::shared_ptr<Cancellation> cancellation = {});
    QCoro::Task<std::optional<QString>> session();
    QCoro::Task<DictationToken> fetchDictationToken(std::shared_ptr<Cancellation> cancellation = {});
    QCoro::Task<> runPrefetch(std::shared_ptr<PendingToken> pending);
    QCoro::Task<std::pair<QString, Account>> exchange(QString path, QJsonObject body);
    // The part of a sign-out that touches our state, done in one step.
    void dropSession();
    void cacheSession(const QString &token);
    // What this process itself knows about the item now; newer than any keyring answer on
    // its way.
    void setPresence(bool present);
    void noteSilentKeyring(const char *operation, bool silent);
    QCoro::Task<bool> searchSession();
    QCoro::Task<bool> askKeyring();
    // Writes a new session to the keyring, counted, so a sign-out caused by an older request
    // knows that the item is no longer the one it was about.
    QCoro::Task<bool> saveSession(QString token);
    QUrl endpoint(const QString &path) const;
    QCoro::Task<> runWarmUp(QNetworkReply *reply);

    // Ends only once the whole service is destroyed: until then the clock, which outlives the
    // service, may still be used (cancelling a request's timers while the service goes).
    Lifetime m_clockInUse;
    std::optional<QUrl> m_baseURL;
    std::optional<QString> m_addressRefusal;
    KeychainSecret &m_keychain;
    Clock &m_clock;
    // The session token as last read from or written to the keyring: not read yet, read and
    // absent (m_sessionRead with no token), or a token.
    bool m_sessionRead = false;
    std::optional<QString> m_session;
    std::shared_ptr<PendingRead> m_pendingRead;
    // Whether the session item exists, as last known; m_presenceChanges counts this process's
    // own changes, so a keyring answer that began before one is not taken over it.
    bool m_hasSession = false;
    bool m_sessionKnown = false;
    quint64 m_presenceChanges = 0;
    std::optional<SharedTask<bool>> m_search;
    bool m_searchInFlight = false;
    bool m_reportedSilent = false;
    // Session writes to the keyring started so far, and those not yet done.
    quint64 m_sessionWrites = 0;
    int m_sessionWritesPending = 0;
    std::shared_ptr<PendingToken> m_nextToken;
    // warm-up requests in flight, abandoned with the service
    QList<QPointer<QNetworkReply>> m_warmUps;
    // a call resuming after the service is gone touches nothing
    Lifetime m_lifetime;
};
