// Dictation credentials fetched one ahead, their reuse rules, and the rewrite request's body.
#include "TavloServiceFixture.h"

namespace {

using Kind = TavloService::ServiceError::Kind;
using Testing::FakeBackend;

FakeBackend::Reply credential(const QString &token, const QString &startBy) {
    return FakeBackend::Reply::json({{QStringLiteral("token"), token},
                                     {QStringLiteral("model"), QStringLiteral("gemini-test")},
                                     {QStringLiteral("startBy"), startBy}});
}

const QString tokenPath = QStringLiteral("v1/dictation/token");
const QString post = QStringLiteral("POST");

struct StartByCase {
    const char *name;
    const char *startBy;
    // expected: seconds after the clock's wall time at arrival (12:00:00 on 2026-01-01)
    qint64 expectedMs;
};

class StartByTest : public TavloServiceTest, public ::testing::WithParamInterface<StartByCase> {};

TEST_P(StartByTest, IsReadWithOrWithoutFractionsElseAMinuteFromArrival) {
    signedInAs();
    backend.queue(post, tokenPath, credential(QStringLiteral("t1"), QString::fromLatin1(GetParam().startBy)));
    const TavloService::DictationToken token = run(service().dictationToken());
    EXPECT_EQ(token.token, QStringLiteral("t1"));
    EXPECT_EQ(token.model, QStringLiteral("gemini-test"));
    EXPECT_EQ(clock.wallNow().msecsTo(token.startBy), GetParam().expectedMs)
        << token.startBy.toString(Qt::ISODateWithMs).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, StartByTest,
                         ::testing::Values(StartByCase{"Fractions", "2026-01-01T12:10:00.123Z", 600123},
                                           StartByCase{"Whole", "2026-01-01T12:10:00Z", 600000},
                                           StartByCase{"Offset", "2026-01-01T14:10:00+02:00", 600000},
                                           // beyond the 14 hours Qt's zones take
                                           StartByCase{"LargeOffset", "2026-01-02T03:10:00+15:00", 600000},
                                           StartByCase{"LargeNegativeOffset", "2025-12-31T12:30:00-23:40", 600000},
                                           StartByCase{"LongFraction", "2026-01-01T12:10:00.1239876543Z", 600123},
                                           StartByCase{"OtherFormat", "01/01/2026 12:10", 60000},
                                           StartByCase{"NoZone", "2026-01-01T12:10:00", 60000},
                                           StartByCase{"Empty", "", 60000}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TavloServiceTest, ACredentialReplyWithoutAllThreeMembersIsUnreadable) {
    signedInAs();
    backend.queue(post, tokenPath,
                  FakeBackend::Reply::json({{QStringLiteral("token"), QStringLiteral("t")},
                                            {QStringLiteral("startBy"), QStringLiteral("x")}}));
    EXPECT_THROW(run(service().dictationToken()), TavloService::DecodingError);
    backend.queue(post, tokenPath,
                  FakeBackend::Reply::json({{QStringLiteral("token"), QStringLiteral("t")},
                                            {QStringLiteral("model"), QStringLiteral("m")},
                                            {QStringLiteral("startBy"), 1767268800}}));
    EXPECT_THROW(run(service().dictationToken()), TavloService::DecodingError);
}

struct ReuseCase {
    int secondsLeft;
    bool reused;
};

class PrefetchReuseTest : public TavloServiceTest, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(PrefetchReuseTest, APrefetchedCredentialIsHandedOutOnlyWithMoreThan15sLeft) {
    signedInAs();
    backend.queue(post, tokenPath, credential(QStringLiteral("prefetched"), QStringLiteral("2026-01-01T12:01:00Z")));
    service().prefetchDictationToken();
    ASSERT_TRUE(waitForRequests(tokenPath, 1));
    ASSERT_TRUE(waitUntilIdle());
    // it has arrived; let it age until the given time is left
    clock.advanceSeconds(60 - GetParam().secondsLeft);

    const TavloService::DictationToken token = run(service().dictationToken());
    EXPECT_EQ(token.token == QStringLiteral("prefetched"), GetParam().reused) << token.token.toStdString();
    // either way the next one is already on its way
    EXPECT_TRUE(waitForRequests(tokenPath, GetParam().reused ? 2 : 3));
}

INSTANTIATE_TEST_SUITE_P(Ages, PrefetchReuseTest,
                         ::testing::Values(ReuseCase{50, true}, ReuseCase{20, true}, ReuseCase{16, true},
                                           ReuseCase{15, false}, ReuseCase{10, false}, ReuseCase{0, false}),
                         [](const auto &row) { return std::to_string(row.param.secondsLeft) + "sLeft"; });

TEST_F(TavloServiceTest, TwoCallsInQuickSuccessionNeverShareACredential) {
    signedInAs();
    service().prefetchDictationToken();
    auto first = Testing::start(service().dictationToken());
    auto second = Testing::start(service().dictationToken());
    ASSERT_TRUE(waitUntilDone(first));
    ASSERT_TRUE(waitUntilDone(second));
    EXPECT_NE(first.result().token, second.result().token);
    EXPECT_TRUE(backend.issuedCredentials().contains(first.result().token));
    EXPECT_TRUE(backend.issuedCredentials().contains(second.result().token));
}

TEST_F(TavloServiceTest, PrefetchingTwiceSendsOneRequest) {
    signedInAs();
    service().prefetchDictationToken();
    service().prefetchDictationToken();
    ASSERT_TRUE(waitForRequests(tokenPath, 1));
    const TavloService::DictationToken token = run(service().dictationToken());
    EXPECT_EQ(token.token, backend.issuedCredentials().first());
    EXPECT_TRUE(waitForRequests(tokenPath, 2)); // the one behind it
    EXPECT_EQ(backend.count(tokenPath), 2);
}

TEST_F(TavloServiceTest, WithoutASessionPrefetchSendsNothing) {
    service().prefetchDictationToken();
    service().prefetchDictationToken();
    const auto error = serviceError(service().dictationToken());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::signedOut);
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(keychain.reads, 1);
}

TEST_F(TavloServiceTest, AFailedPrefetchIsReplacedByAFreshRequest) {
    signedInAs();
    backend.queue(post, tokenPath,
                  FakeBackend::Reply::error(500, QStringLiteral("busy"), QStringLiteral("Server is busy")));
    service().prefetchDictationToken();
    ASSERT_TRUE(waitForRequests(tokenPath, 1));
    const TavloService::DictationToken token = run(service().dictationToken());
    EXPECT_EQ(token.token, backend.issuedCredentials().first());
}

TEST_F(TavloServiceTest, WhenTheFreshRequestFailsTooItsErrorIsReported) {
    signedInAs();
    backend.queue(post, tokenPath, FakeBackend::Reply::error(500, QStringLiteral("busy"), QStringLiteral("first")));
    backend.queue(post, tokenPath, FakeBackend::Reply::error(500, QStringLiteral("busy"), QStringLiteral("second")));
    service().prefetchDictationToken();
    const auto error = serviceError(service().dictationToken());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), QStringLiteral("second"));
    EXPECT_EQ(backend.count(tokenPath), 2) << "no prefetch after a failure";
}

TEST_F(TavloServiceTest, SignOutCancelsThePendingPrefetch) {
    signedInAs();
    backend.queue(post, tokenPath, credential(QStringLiteral("stale"), QStringLiteral("2026-01-01T13:00:00Z")).held());
    service().prefetchDictationToken();
    ASSERT_TRUE(waitForRequests(tokenPath, 1));
    run(service().signOut());
    backend.release();

    const auto error = serviceError(service().dictationToken());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::signedOut);
    EXPECT_EQ(backend.count(tokenPath), 1);
    EXPECT_FALSE(keychain.item(TavloService::sessionService));
}

TEST_F(TavloServiceTest, ACredentialRequestIsAnEmptyJsonObject) {
    signedInAs(QStringLiteral("session-a"));
    run(service().dictationToken());
    const FakeBackend::Request sent = backend.requestsTo(tokenPath).first();
    EXPECT_EQ(sent.body, QByteArray("{}"));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer session-a"));
}

struct RewriteCase {
    const char *name;
    std::optional<QString> writeIn;
    bool dictationPass;
    QJsonObject extra; // members beyond "system" and "user"
};

class RewriteBodyTest : public TavloServiceTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteBodyTest, SendsExactlyTheMembersAskedFor) {
    signedInAs();
    run(service().transform(QStringLiteral("instruction"), QStringLiteral("text"), GetParam().writeIn,
                            GetParam().dictationPass));
    QJsonObject expected = GetParam().extra;
    expected.insert(QStringLiteral("system"), QStringLiteral("instruction"));
    expected.insert(QStringLiteral("user"), QStringLiteral("text"));
    EXPECT_EQ(backend.requestsTo(QStringLiteral("v1/transform")).first().json(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, RewriteBodyTest,
    ::testing::Values(
        RewriteCase{"plain", std::nullopt, false, {}},
        RewriteCase{
            "writeIn", QStringLiteral("German"), false, {{QStringLiteral("writeIn"), QStringLiteral("German")}}},
        RewriteCase{"emptyWriteIn", QString(), false, {{QStringLiteral("writeIn"), QString()}}},
        RewriteCase{"dictationPass", std::nullopt, true, {{QStringLiteral("pass"), QStringLiteral("dictation")}}},
        RewriteCase{"both",
                    QStringLiteral("Japanese"),
                    true,
                    {{QStringLiteral("writeIn"), QStringLiteral("Japanese")},
                     {QStringLiteral("pass"), QStringLiteral("dictation")}}}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
