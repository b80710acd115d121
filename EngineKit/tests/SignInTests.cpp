// Browser sign-in (request, callback, token exchange), the development sign-in, the account,
// sign-out and account deletion, against the fake backend.
#include "TavloServiceFixture.h"

#include "Base/Json.h"
#include "EngineKit/Network.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

using Kind = TavloService::ServiceError::Kind;
using Testing::FakeBackend;

const QString session = TavloService::sessionService;

QString base64UrlSha256(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The browser's part, headless: open the start page and take the redirect to the "tavlo" scheme.
QCoro::Task<QUrl> openInBrowser(QUrl url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = EngineKit::sharedNetworkAccessManager().get(request);
    co_await reply;
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // this runs inside the reply's finished(): it is deleted from the event loop
    reply->deleteLater();
    co_return target;
}

class SignInTest : public TavloServiceTest {
protected:
    // request → browser → callback
    std::pair<TavloService::SignInRequest, QUrl> browse(const QString &provider = QStringLiteral("google")) {
        const std::optional<TavloService::SignInRequest> request = service().signInRequest(provider);
        EXPECT_TRUE(request);
        if (!request)
            return {};
        return {*request, run(openInBrowser(request->url))};
    }
};

// --- the request -----------------------------------------------------------------------------

TEST_F(SignInTest, ARequestHasAFreshStateAndAVerifierWhoseChallengeIsInTheURL) {
    const std::optional<TavloService::SignInRequest> request = service().signInRequest(QStringLiteral("google"));
    ASSERT_TRUE(request);
    const QRegularExpression base64url(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"));
    EXPECT_EQ(request->state.size(), 22);
    EXPECT_EQ(request->verifier.size(), 43);
    EXPECT_TRUE(base64url.match(request->state).hasMatch()) << request->state.toStdString();
    EXPECT_TRUE(base64url.match(request->verifier).hasMatch()) << request->verifier.toStdString();

    const QUrl &url = request->url;
    EXPECT_EQ(url.scheme(), QStringLiteral("http"));
    EXPECT_EQ(url.port(), backend.port());
    EXPECT_EQ(url.path(), QStringLiteral("/auth/google/start"));
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0], (QPair<QString, QString>{QStringLiteral("state"), request->state}));
    EXPECT_EQ(items[1], (QPair<QString, QString>{QStringLiteral("challenge"), base64UrlSha256(request->verifier)}));

    const std::optional<TavloService::SignInRequest> another = service().signInRequest(QStringLiteral("google"));
    ASSERT_TRUE(another);
    EXPECT_NE(another->state, request->state);
    EXPECT_NE(another->verifier, request->verifier);
}

TEST_F(SignInTest, OnlyTheBrowserProvidersMakeARequest) {
    EXPECT_TRUE(service().signInRequest(QStringLiteral("apple")));
    EXPECT_TRUE(service().signInRequest(QStringLiteral("google")));
    for (const QString &provider : {QStringLiteral("dev"), QStringLiteral(""), QStringLiteral("Google"),
                                    QStringLiteral("../v1/account"), QStringLiteral("google/start?x=")})
        EXPECT_FALSE(service().signInRequest(provider)) << provider.toStdString();
}

TEST_F(SignInTest, TheRequestGoesBelowTheBaseURLsPath) {
    const auto below = makeService(backend.url(QStringLiteral("api")));
    const auto request = below->signInRequest(QStringLiteral("apple"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url.path(), QStringLiteral("/api/auth/apple/start"));
}

// --- end to end ------------------------------------------------------------------------------

TEST_F(SignInTest, SignsInFromRequestToStoredSessionToAccount) {
    const auto [request, callback] = browse();
    EXPECT_EQ(callback.scheme(), TavloService::callbackScheme);
    EXPECT_FALSE(service().hasSession());

    const TavloService::Account account = run(service().completeSignIn(request, callback));
    EXPECT_EQ(account, (TavloService::Account{QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"),
                                              QStringLiteral("google")}));

    // the token went with the verifier, whose challenge the backend checked
    const FakeBackend::Request exchange = backend.requestsTo(QStringLiteral("auth/token")).first();
    EXPECT_FALSE(exchange.hasHeader("Authorization"));
    EXPECT_EQ(exchange.json(),
              (QJsonObject{{QStringLiteral("code"), QUrlQuery(callback).queryItemValue(QStringLiteral("code"))},
                           {QStringLiteral("verifier"), request.verifier}}));
    const QString token = backend.issuedSessions().first();
    EXPECT_EQ(keychain.item(session), token.toUtf8());
    EXPECT_TRUE(service().hasSession());

    // the session is cached: the next signed request needs no keychain read
    EXPECT_EQ(run(service().status()), account);
    EXPECT_EQ(keychain.reads, 0);
    EXPECT_EQ(backend.requestsTo(QStringLiteral("v1/me")).first().header("Authorization"), "Bearer " + token.toUtf8());

    // and the first dictation credential is already on its way
    EXPECT_TRUE(waitForRequests(QStringLiteral("v1/dictation/token"), 1));
}

TEST_F(SignInTest, ACodeExchangedWithTheWrongVerifierIsRefused) {
    auto [request, callback] = browse();
    request.verifier = QString(43, u'A');
    const auto error = serviceError(service().completeSignIn(request, callback));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::refused);
    EXPECT_EQ(error->description(), QStringLiteral("the verifier doesn't match"));
    EXPECT_FALSE(keychain.item(session));
}

TEST_F(SignInTest, WithoutAKeyringTheSignInIsNotKept) {
    const auto [request, callback] = browse();
    keychain.available = false;
    const auto error = serviceError(service().completeSignIn(request, callback));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::refused);
    EXPECT_EQ(error->description(), QStringLiteral("couldn't save the sign-in to the Keychain"));
    // nothing cached either
    const auto after = serviceError(service().status());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->kind(), Kind::signedOut);
    EXPECT_EQ(backend.count(QStringLiteral("v1/me")), 0);
    EXPECT_EQ(backend.count(QStringLiteral("v1/dictation/token")), 0);
}

TEST_F(SignInTest, A401ToTheTokenExchangeLeavesTheKeychainAsItWas) {
    keychain.setItem(session, "session-kept");
    const auto [request, callback] = browse();
    backend.queue(QStringLiteral("POST"), QStringLiteral("auth/token"),
                  FakeBackend::Reply::error(401, QStringLiteral("unauthorized"), QStringLiteral("no")));
    const auto error = serviceError(service().completeSignIn(request, callback));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::signedOut);
    EXPECT_EQ(keychain.item(session), QByteArray("session-kept"));
}

// A 401 to a request sent with the old session, arriving while the keyring operations wait (a
// keyring daemon answers in the order it was asked): only the item that request was about may go.
TEST_F(SignInTest, ALate401SignsOutOnlyTheSessionItWasSentWith) {
    struct Row {
        const char *situation;
        bool signInPending; // a new sign-in's keyring write waits when the 401 arrives
        std::optional<QByteArray> kept;
    };
    const Row rows[] = {
        {"no sign-in meanwhile: the dead session is removed", false, std::nullopt},
        {"a new sign-in writing its session: that session stays", true, QByteArray()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        keychain.hold = false;
        signedInAs();
        auto local = makeService(backend.url());
        run(local->status()); // the old session is read and cached
        backend.queue(QStringLiteral("GET"), QStringLiteral("v1/me"),
                      FakeBackend::Reply::error(401, QStringLiteral("unauthorized"), QStringLiteral("gone")).held());
        const int before = backend.count(QStringLiteral("v1/me"));
        auto stale = Testing::start(local->status());
        ASSERT_TRUE(waitForRequests(QStringLiteral("v1/me"), before + 1));

        std::optional<Testing::Started<TavloService::Account>> signIn;
        if (row.signInPending) {
            const std::optional<TavloService::SignInRequest> request = local->signInRequest(QStringLiteral("google"));
            ASSERT_TRUE(request);
            const QUrl callback = run(openInBrowser(request->url));
            keychain.hold = true;
            signIn = Testing::start(local->completeSignIn(*request, callback));
            ASSERT_TRUE(Testing::waitUntil([&] { return keychain.heldCount() == 1; })) << "the save isn't waiting";
        }
        keychain.hold = true;
        backend.release();
        ASSERT_TRUE(Testing::waitUntil([&] { return stale.done() || keychain.heldCount() == (signIn ? 2 : 1); }));
        keychain.hold = false;
        keychain.release();
        ASSERT_TRUE(Testing::waitUntil([&] { return stale.done() && (!signIn || signIn->done()); }));
        EXPECT_TRUE(stale.failed());

        if (signIn) {
            EXPECT_NO_THROW(signIn->result());
            const QByteArray token = backend.issuedSessions().last().toUtf8();
            EXPECT_EQ(keychain.item(session), token);
            // and the next launch is signed in with it
            auto next = makeService(backend.url());
            EXPECT_TRUE(run(next->checkSession()));
            EXPECT_NO_THROW(run(next->status()));
            EXPECT_EQ(backend.requestsTo(QStringLiteral("v1/me")).last().header("Authorization"), "Bearer " + token);
        } else {
            EXPECT_EQ(keychain.item(session), row.kept);
            EXPECT_FALSE(local->hasSession());
        }
    }
}

// The keyring gives a stored token back trimmed: a token with blanks at its ends would go out one
// way now and another after a restart, so it is unreadable and not kept.
TEST_F(SignInTest, ASessionTokenWithBlanksAtItsEndsIsNotKept) {
    for (const QString &token :
         {QStringLiteral(" sess-1"), QStringLiteral("sess-1 "), QStringLiteral("\u00A0sess-1")}) {
        SCOPED_TRACE(token.toStdString());
        const auto [request, callback] = browse();
        backend.queue(QStringLiteral("POST"), QStringLiteral("auth/token"),
                      FakeBackend::Reply::json({{QStringLiteral("token"), token},
                                                {QStringLiteral("account"), QJsonObject{{QStringLiteral("provider"),
                                                                                         QStringLiteral("google")}}}}));
        EXPECT_THROW(run(service().completeSignIn(request, callback)), TavloService::DecodingError);
        EXPECT_FALSE(keychain.item(session));
        EXPECT_FALSE(service().hasSession());
    }
    EXPECT_EQ(backend.count(QStringLiteral("v1/me")), 0);
}

TEST_F(SignInTest, ATokenReplyThatIsNotWholeIsUnreadable) {
    const QJsonObject account{{QStringLiteral("provider"), QStringLiteral("google")}};
    const QList<QJsonObject> replies{
        {{QStringLiteral("token"), QStringLiteral("t")}},
        {{QStringLiteral("account"), account}},
        {{QStringLiteral("token"), QStringLiteral("t")},
         {QStringLiteral("account"), QJsonObject{{QStringLiteral("email"), QStringLiteral("a@b.c")}}}},
        {{QStringLiteral("token"), 7}, {QStringLiteral("account"), account}},
    };
    for (const QJsonObject &reply : replies) {
        const auto [request, callback] = browse();
        backend.queue(QStringLiteral("POST"), QStringLiteral("auth/token"), FakeBackend::Reply::json(reply));
        EXPECT_THROW(run(service().completeSignIn(request, callback)), TavloService::DecodingError)
            << Json::toCompactBytes(reply).toStdString();
    }
    EXPECT_FALSE(keychain.item(session));
}

// --- the callback ----------------------------------------------------------------------------

struct CallbackCase {
    const char *name;
    const char *query; // "{state}" stands for the request's state
    Kind kind;
    const char *description;
};

class CallbackTest : public SignInTest, public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(CallbackTest, IsCheckedBeforeAnythingIsSent) {
    const std::optional<TavloService::SignInRequest> request = service().signInRequest(QStringLiteral("apple"));
    ASSERT_TRUE(request);
    const QUrl callback(QStringLiteral("tavlo://auth?") +
                        QString::fromLatin1(GetParam().query).replace(QStringLiteral("{state}"), request->state));
    const auto error = serviceError(service().completeSignIn(*request, callback));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), GetParam().kind);
    EXPECT_EQ(error->description(), QString::fromUtf8(GetParam().description));
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(keychain.saves, 0);
}

const char *const anotherRequest = "sign-in came back for another request; try again";

INSTANTIATE_TEST_SUITE_P(
    Queries, CallbackTest,
    ::testing::Values(
        CallbackCase{"foreignState", "state=someoneElse&code=C", Kind::refused, anotherRequest},
        CallbackCase{"foreignStateWithError", "state=x&error=access_denied_cancelled", Kind::refused, anotherRequest},
        CallbackCase{"noState", "code=C", Kind::refused, anotherRequest},
        CallbackCase{"stateWithoutValue", "state&code=C", Kind::refused, anotherRequest},
        CallbackCase{"noQuery", "", Kind::refused, anotherRequest},
        CallbackCase{"firstStateDecides", "state=x&state={state}&code=C", Kind::refused, anotherRequest},
        CallbackCase{"cancelled", "state={state}&error=access_denied_cancelled", Kind::cancelled,
                     "sign-in was cancelled"},
        CallbackCase{"cancelIsCaseSensitive", "state={state}&error=CANCEL", Kind::refused,
                     "sign-in didn't work (CANCEL)"},
        CallbackCase{"disabled", "state={state}&error=account_disabled", Kind::refused, "this account can't be used"},
        CallbackCase{"otherError", "state={state}&error=server_error", Kind::refused,
                     "sign-in didn't work (server_error)"},
        CallbackCase{"encodedError", "state={state}&error=bad%20thing", Kind::refused,
                     "sign-in didn't work (bad thing)"},
        CallbackCase{"errorWinsOverCode", "state={state}&code=C&error=server_error", Kind::refused,
                     "sign-in didn't work (server_error)"},
        CallbackCase{"noCode", "state={state}", Kind::refused, "sign-in didn't finish"},
        CallbackCase{"codeWithoutValue", "state={state}&code", Kind::refused, "sign-in didn't finish"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(SignInTest, ASecondStateItemIsIgnored) {
    const auto [request, callback] = browse();
    QUrl doubled = callback;
    doubled.setQuery(callback.query() + QStringLiteral("&state=another"));
    EXPECT_NO_THROW(run(service().completeSignIn(request, doubled)));
}

TEST_F(SignInTest, TheBrowserReportsACancelledSignIn) {
    backend.signInError = QStringLiteral("user_cancelled");
    const auto [request, callback] = browse();
    const auto error = serviceError(service().completeSignIn(request, callback));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::cancelled);
}

// --- development sign-in ---------------------------------------------------------------------

TEST_F(SignInTest, TheDevelopmentSignInKeepsTheSessionWithoutAPrefetch) {
    const TavloService::Account account = run(service().signInForDevelopment());
    EXPECT_EQ(account.provider, QStringLiteral("dev"));
    EXPECT_FALSE(account.email);
    const QString token = backend.issuedSessions().first();
    EXPECT_EQ(keychain.item(session), token.toUtf8());
    EXPECT_EQ(backend.requestsTo(QStringLiteral("auth/dev")).first().body, QByteArray("{}"));
    run(service().status());
    EXPECT_EQ(backend.count(QStringLiteral("v1/dictation/token")), 0);
}

TEST_F(SignInTest, TheDevelopmentSessionIsUsedEvenWhenTheKeyringRefusesIt) {
    keychain.available = false;
    run(service().signInForDevelopment());
    EXPECT_EQ(run(service().status()).provider, QStringLiteral("dev"));
}

TEST_F(SignInTest, TheDevelopmentSignInNeedsAServerOnThisComputer) {
    const auto remote = makeService(QUrl(QStringLiteral("https://api.tavlo.invalid")));
    const auto error = serviceError(remote->signInForDevelopment());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::refused);
    EXPECT_EQ(error->description(), QStringLiteral("the test account works only with a server on this computer"));
    EXPECT_EQ(keychain.saves, 0);
}

// --- account ---------------------------------------------------------------------------------

TEST_F(SignInTest, TheAccountIsAPlainGetAndIgnoresUnknownMembers) {
    signedInAs(QStringLiteral("session-a"));
    EXPECT_EQ(run(service().status()).provider, QStringLiteral("google"));
    const FakeBackend::Request sent = backend.requests().first();
    EXPECT_EQ(sent.method, QStringLiteral("GET"));
    EXPECT_TRUE(sent.body.isEmpty());
    EXPECT_FALSE(sent.hasHeader("Content-Type"));
}

struct AccountCase {
    const char *json;
    std::optional<TavloService::Account> account;
};

class AccountJsonTest : public ::testing::TestWithParam<AccountCase> {};

TEST_P(AccountJsonTest, ProviderIsRequiredAndTheRestOptional) {
    const QJsonObject object = QJsonDocument::fromJson(GetParam().json).object();
    EXPECT_EQ(TavloService::Account::fromJson(object), GetParam().account) << GetParam().json;
    if (GetParam().account) {
        EXPECT_EQ(TavloService::Account::fromJson(GetParam().account->toJson()), GetParam().account);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Objects, AccountJsonTest,
    ::testing::Values(AccountCase{R"({"provider":"apple"})",
                                  TavloService::Account{std::nullopt, std::nullopt, QStringLiteral("apple")}},
                      AccountCase{R"({"provider":"apple","email":null,"name":null,"plan":3})",
                                  TavloService::Account{std::nullopt, std::nullopt, QStringLiteral("apple")}},
                      AccountCase{R"({"provider":"google","email":"a@b.c","name":"Ada"})",
                                  TavloService::Account{QStringLiteral("a@b.c"), QStringLiteral("Ada"),
                                                        QStringLiteral("google")}},
                      AccountCase{R"({"email":"a@b.c"})", std::nullopt},
                      AccountCase{R"({"provider":null})", std::nullopt}, AccountCase{R"({"provider":1})", std::nullopt},
                      AccountCase{R"({"provider":"apple","email":true})", std::nullopt},
                      AccountCase{R"({"provider":"apple","name":["Ada"]})", std::nullopt}));

TEST_F(SignInTest, DeletingTheAccountSignsOut) {
    signedInAs(QStringLiteral("session-a"));
    run(service().deleteAccount());
    EXPECT_EQ(backend.requests().first().method, QStringLiteral("DELETE"));
    EXPECT_FALSE(backend.hasSession(QStringLiteral("session-a")));
    EXPECT_FALSE(keychain.item(session));
    const auto error = serviceError(service().status());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::signedOut);
    EXPECT_EQ(backend.requests().size(), 1);
}

TEST_F(SignInTest, ARefusedDeletionLeavesTheUserSignedIn) {
    signedInAs(QStringLiteral("session-a"));
    backend.queue(
        QStringLiteral("DELETE"), QStringLiteral("v1/account"),
        FakeBackend::Reply::error(403, QStringLiteral("has_subscription"), QStringLiteral("cancel your plan first")));
    const auto error = serviceError(service().deleteAccount());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::refused);
    EXPECT_EQ(error->description(), QStringLiteral("cancel your plan first"));
    EXPECT_EQ(keychain.item(session), QByteArray("session-a"));
    EXPECT_NO_THROW(run(service().status()));
}

TEST_F(SignInTest, AfterSignOutTheKeychainIsNotAskedAgain) {
    signedInAs(QStringLiteral("session-a"));
    run(service().status());
    run(service().signOut());
    EXPECT_FALSE(keychain.item(session));
    EXPECT_FALSE(service().hasSession());
    // another program writes a token meanwhile: not seen until the next launch
    keychain.setItem(session, "session-a");
    const auto error = serviceError(service().status());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::signedOut);
    EXPECT_EQ(keychain.reads, 1);
    EXPECT_EQ(backend.requests().size(), 1);
}

} // namespace
