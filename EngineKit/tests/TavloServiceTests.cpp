// The backend client's request routine: configuration, authorization, bodies, status and error
// replies, transport failures, idle time-outs, redirects and the 401 rule.
#include "TavloServiceFixture.h"

#include "Base/Diagnostics.h"
#include "EngineKit/Network.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <coroutine>
#include <vector>

namespace {

using Kind = TavloService::ServiceError::Kind;
using Testing::FakeBackend;

const QString busy = QStringLiteral("Server is busy");

// --- configuration ---------------------------------------------------------------------------

struct BaseCase {
    const char *url;
    bool accepted;
};

class BaseURLTest : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BaseURLTest, OnlyHttpsOrLoopbackHttpIsAccepted) {
    const BaseCase &c = GetParam();
    const QUrl url(QString::fromUtf8(c.url));
    EXPECT_EQ(TavloService::acceptsBaseURL(url), c.accepted) << c.url;
    MemoryKeychain keychain;
    ManualClock clock;
    const TavloService service(url, keychain, clock);
    EXPECT_EQ(service.isConfigured(), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, BaseURLTest,
    ::testing::Values(BaseCase{"https://api.tavlo.app", true}, BaseCase{"https://api.tavlo.app/api/", true},
                      BaseCase{"HTTPS://api.tavlo.app", true}, BaseCase{"http://127.0.0.1:8787", true},
                      BaseCase{"http://127.8.9.10/", true}, BaseCase{"http://localhost:3000", true},
                      BaseCase{"http://[::1]:3000", true}, BaseCase{"http://api.tavlo.app", false},
                      BaseCase{"http://10.0.0.2:8787", false}, BaseCase{"http://127.0.0.1.example.com", false},
                      BaseCase{"http://localhost.example.com", false}, BaseCase{"ftp://api.tavlo.app", false},
                      BaseCase{"https://", false}, BaseCase{"api.tavlo.app", false},
                      // user info: another host than it seems, and credentials Qt would send
                      BaseCase{"https://api.tavlo.app@evil.example", false},
                      BaseCase{"https://user:secret@api.tavlo.app/", false},
                      BaseCase{"http://me@127.0.0.1:8787", false}));

TEST_F(TavloServiceTest, WithoutABaseURLEveryCallIsNotConfiguredAndNothingIsSent) {
    signedInAs();
    const auto unconfigured = makeService(std::nullopt);
    EXPECT_FALSE(unconfigured->isConfigured());
    EXPECT_FALSE(unconfigured->baseURL());
    EXPECT_FALSE(unconfigured->signInRequest(QStringLiteral("google")));

    TavloService::SignInRequest request{QUrl(), QStringLiteral("s"), QStringLiteral("v")};
    const QUrl callback(QStringLiteral("tavlo://auth?state=s&code=c"));
    std::vector<std::optional<TavloService::ServiceError>> errors;
    errors.push_back(serviceError(unconfigured->status()));
    errors.push_back(serviceError(unconfigured->deleteAccount()));
    errors.push_back(serviceError(unconfigured->dictationToken()));
    errors.push_back(serviceError(unconfigured->transform(QStringLiteral("sys"), QStringLiteral("text"))));
    errors.push_back(serviceError(unconfigured->completeSignIn(request, callback)));
    errors.push_back(serviceError(unconfigured->signInForDevelopment()));
    for (const auto &error : errors) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::notConfigured);
        EXPECT_EQ(error->description(), QStringLiteral("Tavlo's server isn't set up in this build"));
    }
    unconfigured->prefetchDictationToken();
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST(ServiceErrorTest, DescriptionsAreTheSentencesToShow) {
    using E = TavloService::ServiceError;
    EXPECT_EQ(E::refused(busy).description(), busy);
    EXPECT_EQ(E::network(QStringLiteral("the request timed out")).description(),
              QStringLiteral("can't reach Tavlo's server (the request timed out)"));
    EXPECT_EQ(E::notConfigured().description(), QStringLiteral("Tavlo's server isn't set up in this build"));
    EXPECT_EQ(E::signedOut().description(), QStringLiteral("sign in to Tavlo in Settings"));
    EXPECT_EQ(E::cancelled().description(), QStringLiteral("sign-in was cancelled"));
}

// --- the request itself ----------------------------------------------------------------------

TEST_F(TavloServiceTest, SignedRequestsCarryTheBearerTokenAndACompactJsonBody) {
    signedInAs(QStringLiteral("session-a"));
    EXPECT_EQ(run(service().transform(QStringLiteral("Fix it."), QStringLiteral("hello"))), QStringLiteral("HELLO"));
    EXPECT_EQ(run(service().transform(QStringLiteral("Again."), QStringLiteral("bye"))), QStringLiteral("BYE"));

    ASSERT_EQ(backend.count(QStringLiteral("v1/transform")), 2);
    for (const FakeBackend::Request &each : backend.requests())
        EXPECT_EQ(each.header("Authorization"), QByteArray("Bearer session-a")) << "every request, not just the first";
    const FakeBackend::Request sent = backend.requestsTo(QStringLiteral("v1/transform")).first();
    EXPECT_EQ(sent.method, QStringLiteral("POST"));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent.body, QByteArray(R"({"system":"Fix it.","user":"hello"})"));
    EXPECT_EQ(sent.json(), (QJsonObject{{QStringLiteral("system"), QStringLiteral("Fix it.")},
                                        {QStringLiteral("user"), QStringLiteral("hello")}}));
}

TEST_F(TavloServiceTest, ASignedRequestWithoutASessionSendsNothing) {
    const auto error = serviceError(service().transform(QStringLiteral("sys"), QStringLiteral("text")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::signedOut);
    EXPECT_EQ(error->description(), QStringLiteral("sign in to Tavlo in Settings"));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(TavloServiceTest, TheKeychainIsReadOnceAndOnlyWhenATokenIsNeeded) {
    signedInAs();
    EXPECT_EQ(keychain.reads, 0);
    run(service().transform(QStringLiteral("a"), QStringLiteral("b")));
    run(service().transform(QStringLiteral("a"), QStringLiteral("c")));
    run(service().status());

    EXPECT_EQ(keychain.reads, 1);
}

TEST_F(TavloServiceTest, AKeychainItemWithOnlyBlanksIsNoSession) {
    keychain.setItem(TavloService::sessionService, " \n\t");
    EXPECT_TRUE(run(service().checkSession()));
    const auto error = serviceError(service().status());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::signedOut);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(TavloServiceTest, TheTokenIsReadTrimmedOfItsLineBreak) {
    signedInAs(QStringLiteral("session-a"));
    keychain.setItem(TavloService::sessionService, "session-a\n");
    run(service().status());
    EXPECT_EQ(backend.requests().first().header("Authorization"), QByteArray("Bearer session-a"));
}

TEST_F(TavloServiceTest, PathsGoBelowTheBaseURLsOwnPath) {
    signedInAs();
    for (const QString &base : {QStringLiteral("api"), QStringLiteral("api/")}) {
        backend.queue(QStringLiteral("POST"), QStringLiteral("api/v1/transform"),
                      FakeBackend::Reply::json({{QStringLiteral("text"), QStringLiteral("ok")}}));
        const auto below = makeService(backend.url(base));
        EXPECT_EQ(run(below->transform(QStringLiteral("a"), QStringLiteral("b"))), QStringLiteral("ok"))
            << base.toStdString();
    }
    EXPECT_EQ(backend.count(QStringLiteral("api/v1/transform")), 2);
}

// A keychain whose reads wait until the test opens the gate, as a keyring that asks to unlock.
class GatedKeychain final : public KeychainSecret {
public:
    QCoro::Task<std::optional<QString>> read(QString service) override {
        ++reads;
        // what the keyring holds now is what this read answers, however late
        const std::optional<QString> value = co_await inner.read(service);
        if (closed)
            co_await Gate{*this};
        co_return value;
    }
    QCoro::Task<bool> exists(QString service) override { co_return co_await inner.exists(service); }
    QCoro::Task<bool> remove(QString service) override { co_return co_await inner.remove(service); }
    QCoro::Task<bool> save(QString text, QString service) override { co_return co_await inner.save(text, service); }

    void open() {
        closed = false;
        for (std::coroutine_handle<> handle : std::exchange(waiting, {}))
            handle.resume();
    }

    MemoryKeychain inner;
    bool closed = true;
    int reads = 0;

private:
    struct Gate {
        GatedKeychain &keychain;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { keychain.waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    std::vector<std::coroutine_handle<>> waiting;
};

class SlowKeychainTest : public TavloServiceTest {
protected:
    SlowKeychainTest() {
        gated.inner.setItem(TavloService::sessionService, "session-old");
        backend.addSession(QStringLiteral("session-old"), {std::nullopt, std::nullopt, QStringLiteral("apple")});
    }
    GatedKeychain gated;
    TavloService slow{backend.url(), gated, clock};
};

TEST_F(SlowKeychainTest, RequestsWaitingForTheFirstReadShareIt) {
    auto first = Testing::start(slow.transform(QStringLiteral("a"), QStringLiteral("one")));
    auto second = Testing::start(slow.transform(QStringLiteral("a"), QStringLiteral("two")));
    gated.open();
    ASSERT_TRUE(waitUntilDone(first));
    ASSERT_TRUE(waitUntilDone(second));
    EXPECT_EQ(first.result(), QStringLiteral("ONE"));
    EXPECT_EQ(second.result(), QStringLiteral("TWO"));
    EXPECT_EQ(gated.reads, 1);
}

TEST_F(SlowKeychainTest, ASignOutDuringTheReadIsNotUndoneByIt) {
    auto pending = Testing::start(slow.transform(QStringLiteral("a"), QStringLiteral("b")));
    Testing::runTask(slow.signOut());
    gated.open();
    ASSERT_TRUE(waitUntilDone(pending));
    try {
        pending.result();
        ADD_FAILURE() << "sent with a signed-out session";
    } catch (const TavloService::ServiceError &error) {
        EXPECT_EQ(error.kind(), Kind::signedOut);
    }
    EXPECT_TRUE(backend.requests().isEmpty());
}

// --- whether a session is stored --------------------------------------------------------------

// hasSession() answers at once from what is known; the keyring is asked by checkSession(), and
// this process's own sign-in and sign-out tell it too.
TEST_F(TavloServiceTest, HasSessionAnswersFromTheLastKnownState) {
    signedInAs();
    int changes = 0;
    QObject::connect(&service(), &TavloService::sessionPresenceChanged, [&] { ++changes; });
    EXPECT_FALSE(service().sessionKnown());
    EXPECT_FALSE(service().hasSession()) << "nothing known before the keyring answered";
    EXPECT_TRUE(run(service().checkSession()));
    EXPECT_TRUE(service().sessionKnown());
    EXPECT_EQ(changes, 1);

    // another program removes the item: known only at the next check
    (void)run(keychain.remove(TavloService::sessionService));
    EXPECT_TRUE(service().hasSession());
    EXPECT_FALSE(run(service().checkSession()));
    EXPECT_EQ(changes, 2);

    // sign-out says so at once, before the keyring's deletion is done
    signedInAs();
    EXPECT_TRUE(run(service().checkSession()));
    keychain.hold = true;
    auto signingOut = Testing::start(service().signOut());
    EXPECT_FALSE(service().hasSession());
    keychain.hold = false;
    keychain.release();
    ASSERT_TRUE(signingOut.done());
    EXPECT_FALSE(keychain.item(TavloService::sessionService));
    EXPECT_EQ(keychain.searches, 3) << "sign-out needed no search of its own";
}

// A keyring that takes the search and never answers: the check gives up at its deadline with the
// state as it was, the log says so once, no search piles up behind the first, and an answer that
// comes at last is taken.
TEST_F(TavloServiceTest, AKeyringThatNeverAnswersLeavesTheStateAsItWasAndIsLoggedOnce) {
    QStringList log;
    Diagnostics::setSink([&](const QString &line) { log << line; });
    signedInAs();
    EXPECT_TRUE(run(service().checkSession()));
    keychain.holdSearches = true;

    auto first = Testing::start(service().checkSession());
    EXPECT_FALSE(first.done());
    clock.advanceSeconds(Clock::toSeconds(TavloService::keyringAnswerLimit) - 0.01);
    EXPECT_FALSE(first.done());
    clock.advanceSeconds(0.01);
    ASSERT_TRUE(first.done());
    EXPECT_TRUE(first.result()) << "the state as it was";
    auto second = Testing::start(service().checkSession());
    ASSERT_TRUE(second.done()) << "the first search is still out: nothing to wait for";
    EXPECT_TRUE(second.result());
    EXPECT_EQ(keychain.heldSearches(), 1);
    EXPECT_EQ(log, QStringList{QStringLiteral("keychain: the keyring did not answer (search); going on without it")});

    // the answer that comes at last counts
    (void)run(keychain.remove(TavloService::sessionService));
    keychain.holdSearches = false;
    keychain.releaseSearches();
    EXPECT_FALSE(service().hasSession());
    Diagnostics::setSink({});
}

// Reads and writes wait for the keyring too (it may be asking the user to unlock), within their
// own, longer deadline: a read that never answers is no session for that request and is asked
// again by the next, a write that never answers is a failed save.
TEST_F(TavloServiceTest, KeyringReadsAndWritesEndAtTheirDeadline) {
    signedInAs();
    keychain.hold = true;
    auto request = Testing::start(service().status());
    clock.advanceSeconds(Clock::toSeconds(TavloService::keyringPromptLimit));
    ASSERT_TRUE(waitUntilDone(request));
    try {
        request.result();
        ADD_FAILURE() << "sent without a token";
    } catch (const TavloService::ServiceError &error) {
        EXPECT_EQ(error.kind(), Kind::signedOut);
    }
    keychain.hold = false;
    keychain.release();
    EXPECT_NO_THROW(run(service().status())) << "the keyring is asked again";
    EXPECT_EQ(keychain.reads, 2);
}

// --- status and error replies ----------------------------------------------------------------

struct StatusCase {
    const char *name;
    FakeBackend::Reply reply;
    Kind kind;
    QString description;
};

class StatusTest : public TavloServiceTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, TheStatusDecidesAndTheServersMessageIsShown) {
    signedInAs();
    backend.fix(QStringLiteral("POST"), QStringLiteral("v1/transform"), GetParam().reply); // also for a resend
    const auto error = serviceError(service().transform(QStringLiteral("a"), QStringLiteral("b")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), GetParam().kind);
    EXPECT_EQ(error->description(), GetParam().description);
    EXPECT_TRUE(keychain.item(TavloService::sessionService)) << "only a 401 drops the session";
}

QJsonObject errorWithout(const char *member) {
    QJsonObject inner{{QStringLiteral("code"), QStringLiteral("busy")}, {QStringLiteral("message"), busy}};
    inner.remove(QString::fromLatin1(member));
    return {{QStringLiteral("error"), inner}};
}

INSTANTIATE_TEST_SUITE_P(
    Replies, StatusTest,
    ::testing::Values(
        StatusCase{"serverMessage", FakeBackend::Reply::error(500, QStringLiteral("busy"), busy), Kind::refused, busy},
        StatusCase{"htmlBody", FakeBackend::Reply::raw(502, "<html><body>Bad gateway</body></html>", "text/html"),
                   Kind::refused, QStringLiteral("the server answered 502")},
        StatusCase{"forbidden",
                   FakeBackend::Reply::error(403, QStringLiteral("forbidden"), QStringLiteral("not on your plan")),
                   Kind::refused, QStringLiteral("not on your plan")},
        StatusCase{"errorWithoutCode", FakeBackend::Reply::json(errorWithout("code"), 400), Kind::refused,
                   QStringLiteral("the server answered 400")},
        StatusCase{"errorWithoutMessage", FakeBackend::Reply::json(errorWithout("message"), 400), Kind::refused,
                   QStringLiteral("the server answered 400")},
        StatusCase{"errorAsText", FakeBackend::Reply::json({{QStringLiteral("error"), busy}}, 503), Kind::refused,
                   QStringLiteral("the server answered 503")},
        StatusCase{"emptyBody", FakeBackend::Reply::raw(404, {}), Kind::refused,
                   QStringLiteral("the server answered 404")},
        StatusCase{"redirectNotFollowed", FakeBackend::Reply::raw(304, {}), Kind::refused,
                   QStringLiteral("the server answered 304")},
        StatusCase{"loneSurrogateInMessage",
                   FakeBackend::Reply::raw(500, R"({"error": {"code": "busy", "message": "try \ud800later"}})",
                                           "application/json"),
                   Kind::refused, QStringLiteral("try \uFFFDlater")},
        StatusCase{"dropped", FakeBackend::Reply::dropped(), Kind::network,
                   QStringLiteral("can't reach Tavlo's server (the connection was closed)")}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(TavloServiceTest, ANoContentReplyIsASuccess) {
    signedInAs();
    Testing::FakeBackend::Reply noContent;
    noContent.status = 204;
    backend.queue(QStringLiteral("DELETE"), QStringLiteral("v1/account"), noContent);
    EXPECT_NO_THROW(run(service().deleteAccount()));
}

struct DecodeCase {
    const char *name;
    QByteArray body;
};

class UnreadableReplyTest : public TavloServiceTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(UnreadableReplyTest, IsADecodingErrorNotAServiceError) {
    signedInAs();
    backend.queue(QStringLiteral("POST"), QStringLiteral("v1/transform"),
                  FakeBackend::Reply::raw(200, GetParam().body, "application/json"));
    EXPECT_THROW(run(service().transform(QStringLiteral("a"), QStringLiteral("b"))), TavloService::DecodingError);
}

INSTANTIATE_TEST_SUITE_P(Bodies, UnreadableReplyTest,
                         ::testing::Values(DecodeCase{"malformed", "{\"text\": \"unfinished"}, DecodeCase{"empty", ""},
                                           DecodeCase{"array", "[\"text\"]"},
                                           DecodeCase{"missing", "{\"answer\": \"x\"}"},
                                           DecodeCase{"null", "{\"text\": null}"},
                                           DecodeCase{"number", "{\"text\": 42}"},
                                           DecodeCase{"notUtf8", "{\"text\": \"caf\xe9\"}"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TavloServiceTest, TheRewriteIsReturnedExactlyAsReceivedAndUnknownMembersAreIgnored) {
    signedInAs();
    backend.queue(QStringLiteral("POST"), QStringLiteral("v1/transform"),
                  FakeBackend::Reply::json({{QStringLiteral("text"), QStringLiteral("  Hello,\nworld.  \n")},
                                            {QStringLiteral("usage"), QJsonObject{{QStringLiteral("tokens"), 12}}}}));
    EXPECT_EQ(run(service().transform(QStringLiteral("a"), QStringLiteral("b"))),
              QStringLiteral("  Hello,\nworld.  \n"));
}

TEST_F(TavloServiceTest, ARewriteWithHalfASurrogatePairComesBackAsValidText) {
    signedInAs();
    backend.queue(QStringLiteral("POST"), QStringLiteral("v1/transform"),
                  FakeBackend::Reply::raw(200, R"({"text": "a\udc00b \ud83d\ude00 c\ud83d"})", "application/json"));
    EXPECT_EQ(run(service().transform(QStringLiteral("a"), QStringLiteral("b"))),
              QStringLiteral("a\uFFFDb \U0001F600 c\uFFFD"));
}

// --- 401 -------------------------------------------------------------------------------------

TEST_F(TavloServiceTest, A401ToASignedRequestSignsOut) {
    signedInAs(QStringLiteral("session-a"));
    backend.revokeSession(QStringLiteral("session-a"));
    const auto error = serviceError(service().status());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::signedOut);
    EXPECT_FALSE(keychain.item(TavloService::sessionService));
    EXPECT_FALSE(service().hasSession());

    // the next request knows without asking the keychain or the server
    const auto again = serviceError(service().transform(QStringLiteral("a"), QStringLiteral("b")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind(), Kind::signedOut);
    EXPECT_EQ(keychain.reads, 1);
    EXPECT_EQ(backend.requests().size(), 1);
}

TEST_F(TavloServiceTest, ALate401DoesNotSignOutTheSessionThatReplacedIt) {
    signedInAs(QStringLiteral("session-old"));
    backend.queue(QStringLiteral("POST"), QStringLiteral("v1/transform"),
                  FakeBackend::Reply::error(401, QStringLiteral("expired"), QStringLiteral("sign in again")).held());
    auto old = Testing::start(service().transform(QStringLiteral("a"), QStringLiteral("b")));
    ASSERT_TRUE(waitForRequests(QStringLiteral("v1/transform"), 1));

    // meanwhile the user signs in again
    const TavloService::Account account = run(service().signInForDevelopment());
    EXPECT_EQ(account.provider, QStringLiteral("dev"));
    const QString fresh = backend.issuedSessions().last();

    backend.release();
    ASSERT_TRUE(waitUntilDone(old));
    EXPECT_THROW(old.result(), TavloService::ServiceError);
    EXPECT_EQ(keychain.item(TavloService::sessionService), fresh.toUtf8());
    run(service().status());
    EXPECT_EQ(backend.requests().last().header("Authorization"), "Bearer " + fresh.toUtf8());
}

// --- the token as a header value -------------------------------------------------------------

// The session token goes into the Authorization header as it is: a line break in it would end
// that header and add others of its own. Such a token is never sent, wherever it came from.
const QList<QByteArray> unsendableTokens{"session-a\r\nX-Injected: yes", "session-a\nX-Injected: yes",
                                         QByteArray("session-a\0X", 11), "session-a\x7f"};

bool anyRequestInjected(const FakeBackend &backend) {
    for (const FakeBackend::Request &each : backend.requests())
        if (each.hasHeader("X-Injected"))
            return true;
    return false;
}

TEST_F(TavloServiceTest, AStoredTokenThatIsNoHeaderValueIsNotSent) {
    for (const QByteArray &stored : unsendableTokens) {
        keychain.setItem(TavloService::sessionService, stored);
        const auto fresh = makeService(backend.url());
        const auto error = serviceError(fresh->status());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::signedOut);
    }
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(TavloServiceTest, ASignInWhoseTokenIsNoHeaderValueIsUnreadableAndNotKept) {
    const QJsonObject account{{QStringLiteral("provider"), QStringLiteral("dev")}};
    QList<QByteArray> tokens = unsendableTokens;
    tokens << QByteArray() << QByteArray("session-a\n");
    for (const QByteArray &token : tokens) {
        backend.queue(QStringLiteral("POST"), QStringLiteral("auth/dev"),
                      FakeBackend::Reply::json(
                          {{QStringLiteral("token"), QString::fromUtf8(token)}, {QStringLiteral("account"), account}}));
        const auto fresh = makeService(backend.url());
        EXPECT_THROW(run(fresh->signInForDevelopment()), TavloService::DecodingError);
        EXPECT_FALSE(keychain.item(TavloService::sessionService));
        const auto error = serviceError(fresh->status());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::signedOut);
    }
    EXPECT_FALSE(anyRequestInjected(backend));
    EXPECT_EQ(backend.count(QStringLiteral("v1/me")), 0);
}

// --- transport -------------------------------------------------------------------------------

TEST_F(TavloServiceTest, AnUnreachableServerIsANetworkError) {
    QUrl closed;
    {
        FakeBackend gone;
        closed = gone.url();
    }
    const auto unreachable = makeService(closed);
    const auto error = serviceError(unreachable->signInForDevelopment());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::network);
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("can't reach Tavlo's server (")))
        << error->description().toStdString();
    EXPECT_FALSE(error->description().contains(QStringLiteral("127.0.0.1"))) << "no URL in what the user sees";
}

struct IdleCase {
    const char *name;
    bool rewrite;   // v1/transform (40 s) or v1/dictation/token (15 s)
    double silence; // seconds without data before the reply comes
    bool succeeds;
};

class IdleTimeoutTest : public TavloServiceTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleTimeoutTest, ARequestFailsOnlyAfterItsTimeOutWithoutData) {
    const IdleCase &c = GetParam();
    signedInAs();
    const QString path = c.rewrite ? QStringLiteral("v1/transform") : QStringLiteral("v1/dictation/token");
    const QJsonObject body = c.rewrite
                                 ? QJsonObject{{QStringLiteral("text"), QStringLiteral("late")}}
                                 : QJsonObject{{QStringLiteral("token"), QStringLiteral("t")},
                                               {QStringLiteral("model"), QStringLiteral("m")},
                                               {QStringLiteral("startBy"), QStringLiteral("2026-01-01T13:00:00Z")}};
    backend.queue(QStringLiteral("POST"), path, FakeBackend::Reply::json(body).held());

    auto call = c.rewrite ? Testing::start(service().transform(QStringLiteral("a"), QStringLiteral("b")))
                          : Testing::start([](TavloService &s) -> QCoro::Task<QString> {
                                co_return (co_await s.dictationToken()).token;
                            }(service()));
    ASSERT_TRUE(waitForRequests(path, 1));
    clock.advanceSeconds(c.silence);
    if (c.succeeds) {
        EXPECT_FALSE(call.done());
        backend.release();
        ASSERT_TRUE(waitUntilDone(call));
        EXPECT_NO_THROW(call.result());
    } else {
        ASSERT_TRUE(call.done()) << "the idle timer aborts the request";
        try {
            call.result();
            ADD_FAILURE() << "no time-out";
        } catch (const TavloService::ServiceError &error) {
            EXPECT_EQ(error.kind(), Kind::network);
            EXPECT_EQ(error.description(), QStringLiteral("can't reach Tavlo's server (the request timed out)"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, IdleTimeoutTest,
                         ::testing::Values(IdleCase{"RewriteAfter30s", true, 30, true},
                                           IdleCase{"RewriteAfter40s", true, 40, false},
                                           IdleCase{"CredentialAfter14s", false, 14, true},
                                           IdleCase{"CredentialAfter20s", false, 20, false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TavloServiceTest, TheTimeOutIsIdleTimeNotTotalTime) {
    signedInAs();
    QJsonObject body{{QStringLiteral("text"), QString(40, u'x')}};
    backend.queue(QStringLiteral("POST"), QStringLiteral("v1/transform"), FakeBackend::Reply::json(body).held());
    auto call = Testing::start(service().transform(QStringLiteral("a"), QStringLiteral("b")));
    ASSERT_TRUE(waitForRequests(QStringLiteral("v1/transform"), 1));

    // a byte every 30 s: 120 s in all, never 40 s of silence
    for (int part = 0; part < 4; ++part) {
        clock.advanceSeconds(30);
        ASSERT_FALSE(call.done()) << "part " << part;
        const int before = clock.schedules;
        backend.releasePart(part == 3 ? 1000 : 1);
        if (part < 3) {
            ASSERT_TRUE(Testing::waitUntil([&] { return clock.schedules > before; })) << "data restarts the timer";
        }
    }
    ASSERT_TRUE(waitUntilDone(call));
    EXPECT_EQ(call.result(), QString(40, u'x'));
}

// A server that sends a byte just before each idle time-out still can't keep a request open
// longer than four idle time-outs.
TEST_F(TavloServiceTest, ARequestEndsAfterFourIdleTimeOutsWhateverArrives) {
    signedInAs();
    QJsonObject body{{QStringLiteral("text"), QString(40, u'x')}};
    backend.queue(QStringLiteral("POST"), QStringLiteral("v1/transform"), FakeBackend::Reply::json(body).held());
    auto call = Testing::start(service().transform(QStringLiteral("a"), QStringLiteral("b")));
    ASSERT_TRUE(waitForRequests(QStringLiteral("v1/transform"), 1));
    // a byte every 30 s: never 40 s of silence
    for (int part = 0; part < 5; ++part) {
        clock.advanceSeconds(30);
        ASSERT_FALSE(call.done()) << "before 160 s";
        const int before = clock.schedules;
        backend.releasePart(1);
        ASSERT_TRUE(Testing::waitUntil([&] { return clock.schedules > before; })) << "data restarts the idle timer";
    }
    clock.advanceSeconds(9.5);
    ASSERT_FALSE(call.done()) << "at 159.5 s";
    clock.advanceSeconds(1); // 160.5 s in all
    ASSERT_TRUE(waitUntilDone(call));
    try {
        call.result();
        ADD_FAILURE() << "no time-out";
    } catch (const TavloService::ServiceError &error) {
        EXPECT_EQ(error.description(), QStringLiteral("can't reach Tavlo's server (the request timed out)"));
    }
}

// A reply body past 16 MiB is unreadable, whether it says so up front or not.
TEST_F(TavloServiceTest, AReplyLargerThan16MiBIsAbandonedAsUnreadable) {
    constexpr qsizetype limit = 16 * 1024 * 1024;
    const QByteArray frame = R"({"text":"")"
                             "}";
    struct Row {
        const char *situation;
        qsizetype size;
        bool declared; // with its true Content-Length (else a larger one comes up front)
        bool readable;
    };
    const Row rows[] = {
        {"exactly 16 MiB", limit, true, true},
        {"one byte more", limit + 1, true, false},
        {"a huge length up front", 64, false, false},
    };
    signedInAs();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        QByteArray bytes = R"({"text":")" + QByteArray(row.size - frame.size(), 'x') + R"("})";
        ASSERT_EQ(bytes.size(), row.size);
        FakeBackend::Reply reply = FakeBackend::Reply::raw(200, bytes, "application/json");
        if (!row.declared) {
            // the body as announced never comes: only the header can end it
            reply = FakeBackend::Reply::raw(200, QByteArray(3 * limit, ' '), "application/json").held();
        }
        backend.queue(QStringLiteral("POST"), QStringLiteral("v1/transform"), reply);
        auto call = Testing::start(service().transform(QStringLiteral("a"), QStringLiteral("b")));
        if (!row.declared) {
            ASSERT_TRUE(Testing::waitUntil([&] { return backend.heldCount() == 1; }));
            backend.releasePart(1);
        }
        ASSERT_TRUE(waitUntilDone(call));
        if (row.readable) {
            EXPECT_EQ(call.result().size(), row.size - frame.size());
        } else {
            try {
                call.result();
                ADD_FAILURE() << "read";
            } catch (const TavloService::DecodingError &error) {
                EXPECT_EQ(error.description(), QStringLiteral("Tavlo's server sent a reply that couldn't be read."));
                EXPECT_EQ(
                    error.detail(),
                    QStringLiteral("Tavlo's server sent a reply that couldn't be read (it is larger than 16 MiB)"));
            }
        }
        backend.clearScripts();
    }
}

// Qt sends a request again when its connection closes before any reply byte; a POST (a rewrite
// that may cost and run twice) must not go out a second time.
TEST_F(TavloServiceTest, APostWhoseConnectionClosedIsNotSentAgain) {
    signedInAs();
    backend.queue(QStringLiteral("POST"), QStringLiteral("v1/transform"), FakeBackend::Reply::dropped());
    const auto error = serviceError(service().transform(QStringLiteral("a"), QStringLiteral("b")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), QStringLiteral("can't reach Tavlo's server (the connection was closed)"));
    EXPECT_EQ(backend.count(QStringLiteral("v1/transform")), 1);
    // the next call is a new request and goes out as usual
    EXPECT_EQ(run(service().transform(QStringLiteral("a"), QStringLiteral("b"))), QStringLiteral("B"));
    EXPECT_EQ(backend.count(QStringLiteral("v1/transform")), 2);
}

// --- redirects -------------------------------------------------------------------------------

TEST_F(TavloServiceTest, ASameOriginRedirectIsFollowedWithTheToken) {
    signedInAs(QStringLiteral("session-a"));
    QUrl moved = backend.url(QStringLiteral("v2/me"));
    backend.queue(QStringLiteral("GET"), QStringLiteral("v1/me"), FakeBackend::Reply::redirect(307, moved));
    backend.queue(QStringLiteral("GET"), QStringLiteral("v2/me"),
                  FakeBackend::Reply::json({{QStringLiteral("account"),
                                             QJsonObject{{QStringLiteral("provider"), QStringLiteral("apple")}}}}));
    EXPECT_EQ(run(service().status()).provider, QStringLiteral("apple"));
    ASSERT_EQ(backend.count(QStringLiteral("v2/me")), 1);
    EXPECT_EQ(backend.requestsTo(QStringLiteral("v2/me")).first().header("Authorization"),
              QByteArray("Bearer session-a"));
}

TEST_F(TavloServiceTest, ARedirectToAnotherOriginIsNotFollowed) {
    signedInAs(QStringLiteral("session-a"));
    FakeBackend elsewhere;
    backend.queue(QStringLiteral("GET"), QStringLiteral("v1/me"),
                  FakeBackend::Reply::redirect(307, elsewhere.url(QStringLiteral("v1/me"))));
    const auto error = serviceError(service().status());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::network);
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the token must not reach another server";
    EXPECT_TRUE(keychain.item(TavloService::sessionService));
}

// --- lifetime --------------------------------------------------------------------------------

TEST_F(TavloServiceTest, ARequestOutlivingItsServiceEndsWithAnError) {
    signedInAs();
    backend.queue(QStringLiteral("POST"), QStringLiteral("v1/transform"),
                  FakeBackend::Reply::json({{QStringLiteral("text"), QStringLiteral("late")}}).held());
    auto doomed = makeService(backend.url());
    auto call = Testing::start(doomed->transform(QStringLiteral("a"), QStringLiteral("b")));
    ASSERT_TRUE(waitForRequests(QStringLiteral("v1/transform"), 1));
    doomed.reset();
    backend.release();
    ASSERT_TRUE(waitUntilDone(call));
    EXPECT_THROW(call.result(), TavloService::ServiceError);
}

// The clock only has to outlive the service, not the requests still arriving after it.
TEST_F(TavloServiceTest, ARequestOutlivingItsServiceAndClockTouchesNeither) {
    signedInAs();
    backend.queue(QStringLiteral("POST"), QStringLiteral("v1/transform"),
                  FakeBackend::Reply::json({{QStringLiteral("text"), QStringLiteral("late")}}).held());
    auto ownClock = std::make_unique<ManualClock>();
    auto doomed = std::make_unique<TavloService>(backend.url(), keychain, *ownClock);
    auto call = Testing::start(doomed->transform(QStringLiteral("a"), QStringLiteral("b")));
    ASSERT_TRUE(waitForRequests(QStringLiteral("v1/transform"), 1));
    doomed.reset();
    ownClock.reset();
    backend.release(); // headers and body arrive: each would restart the idle timer
    ASSERT_TRUE(waitUntilDone(call));
    EXPECT_THROW(call.result(), TavloService::ServiceError);
}

// A request called off at once, before the event loop ran: Qt has not started it yet. It ends
// once, with what called it off, and nothing of it comes back afterwards (a reply that finished
// a second time would resume a coroutine long gone).
TEST_F(TavloServiceTest, ARequestCalledOffBeforeItWentOutEndsOnce) {
    enum class Off { signOut, serviceGone, idleTimeOut };
    struct Row {
        const char *situation;
        Off off;
    };
    const Row rows[] = {
        {"the prefetched credential, at sign-out", Off::signOut},
        {"the prefetched credential, with its service", Off::serviceGone},
        {"a rewrite, at its idle time-out", Off::idleTimeOut},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        signedInAs();
        auto doomed = makeService(backend.url());
        run(doomed->status()); // the session is cached: the request is made without a wait
        std::optional<Testing::Started<QString>> rewrite;
        if (row.off == Off::idleTimeOut)
            rewrite = Testing::start(doomed->transform(QStringLiteral("a"), QStringLiteral("b")));
        else
            doomed->prefetchDictationToken();
        const QList<QNetworkReply *> replies =
            EngineKit::sharedNetworkAccessManager().findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(replies.isEmpty());
        const QPointer<QNetworkReply> reply = replies.last();
        ASSERT_FALSE(reply->isFinished());
        auto finishes = std::make_shared<int>(0);
        QObject::connect(reply, &QNetworkReply::finished, reply, [finishes] { ++*finishes; });

        switch (row.off) {
        case Off::signOut:
            run(doomed->signOut());
            break;
        case Off::serviceGone:
            doomed.reset();
            break;
        case Off::idleTimeOut:
            clock.advanceSeconds(40);
            break;
        }
        if (rewrite) {
            ASSERT_TRUE(waitUntilDone(*rewrite));
            try {
                rewrite->result();
                ADD_FAILURE() << "no time-out";
            } catch (const TavloService::ServiceError &error) {
                EXPECT_EQ(error.description(), QStringLiteral("can't reach Tavlo's server (the request timed out)"));
            }
        }
        // A request made after it goes out and comes back; by then a request Qt started late
        // has had its answer too.
        backend.clearScripts();
        signedInAs(); // again, after the sign-out
        auto later = makeService(backend.url());
        EXPECT_NO_THROW(run(later->dictationToken()));
        ASSERT_TRUE(Testing::waitUntil([&] { return !reply || reply->isFinished(); }));
        EXPECT_EQ(*finishes, 1) << "the reply finished again";
        doomed.reset();
    }
}

} // namespace
