#include "EngineKit/GeminiLive.h"

#include "Testing/ManualClock.h"
#include "Testing/Network/FakeLiveServer.h"
#include "Testing/TaskRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Testing::FakeLiveServer;
using Step = FakeLiveServer::Step;
using Trigger = FakeLiveServer::Trigger;
using Kind = GeminiLiveSession::LiveError::Kind;
using Reason = GeminiLiveSession::LiveError::Reason;

namespace {

const QString token = u"TOPSECRET+tok/en=&"_s;

QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

// The error a finished task threw, when it is a LiveError.
template <typename T> std::optional<GeminiLiveSession::LiveError> liveError(Testing::Started<T> &task) {
    if (!task.failed())
        return std::nullopt;
    try {
        std::rethrow_exception(task.error());
    } catch (const GeminiLiveSession::LiveError &error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// Records when the finish returned on the session's clock (the moment its last wait ended).
QCoro::Task<QString> timedFinish(GeminiLiveSession *session, Clock::Duration timeout, Clock *clock,
                                 std::shared_ptr<Clock::Duration> finishedAt) {
    QString text = co_await session->finish(timeout);
    *finishedAt = clock->now();
    co_return text;
}

class GeminiLiveTest : public ::testing::Test {
protected:
    GeminiLiveSession::Options options() const {
        GeminiLiveSession::Options o;
        o.endpoint = server.origin();
        return o;
    }
    GeminiLiveSession &
    makeSession(GeminiLiveSession::Options o, Clock &clock = Clock::system(),
                GeminiLiveSession::Credential credential = GeminiLiveSession::Credential::ephemeralToken(token)) {
        session = std::make_unique<GeminiLiveSession>(std::move(credential), std::move(o), clock);
        return *session;
    }
    GeminiLiveSession &makeSession() { return makeSession(options()); }

    // start() on the system clock, against the fake server
    void startSession() { Testing::runTask(session->start()); }

    bool waitForEvent(const QString &event) {
        return Testing::waitUntil([&] { return server.events().contains(event); });
    }

    ManualClock manual;
    FakeLiveServer server;
    std::unique_ptr<GeminiLiveSession> session;
};

// --- the whole conversation

TEST_F(GeminiLiveTest, SendsSetupAudioAndStreamEndThenClosesNormally) {
    server.script(Trigger::audioStreamEnd, {Step::send(FakeLiveServer::transcription(u"Hello"_s)),
                                            Step::send(FakeLiveServer::transcription(u"world."_s)),
                                            Step::send(FakeLiveServer::generationComplete())});
    makeSession();
    startSession();
    EXPECT_GT(session->connectSeconds(), Clock::Duration::zero());
    Testing::runTask(session->send(std::vector<float>(2000, 0.25f)));
    EXPECT_EQ(Testing::runTask(session->finish(6s)), u"Hello world."_s);
    ASSERT_TRUE(Testing::waitUntil([&] { return server.clientGone(); }));

    QStringList expected{u"setup"_s};
    for (int i = 0; i < 10; ++i)
        expected << u"audio"_s;
    expected << u"audioStreamEnd"_s << u"close 1000"_s;
    EXPECT_EQ(server.events(), expected);
    // 2000 samples, then 12,800 of trailing silence: nine full chunks and the rest
    EXPECT_EQ(server.chunkSampleCounts(), QList<int>({1600, 1600, 1600, 1600, 1600, 1600, 1600, 1600, 1600, 400}));
    EXPECT_EQ(server.mimeTypes(), QStringList{u"audio/pcm;rate=16000"_s});
    EXPECT_EQ(server.setup(), json(R"({"model": "models/gemini-3.5-transcribe-live",
        "generationConfig": {"responseModalities": ["TEXT"]},
        "inputAudioTranscription": {"mode": "SMART", "languageCodes": ["en-US"]}})"));
}

struct SetupCase {
    const char *name;
    std::function<void(GeminiLiveSession::Options &)> change;
    GeminiLiveSession::Credential credential;
    const char *setup;
    const char *path;
    const char *queryKey;
};
void PrintTo(const SetupCase &c, std::ostream *os) { *os << c.name; }

class GeminiLiveSetupTest : public GeminiLiveTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(GeminiLiveSetupTest, SetupMessageAndUrlFollowOptionsAndCredential) {
    const SetupCase &c = GetParam();
    GeminiLiveSession::Options o = options();
    c.change(o);
    makeSession(o, Clock::system(), c.credential);
    startSession();
    session->close();
    EXPECT_EQ(server.setup(), json(c.setup));
    EXPECT_EQ(server.requestUrl().path(), QString::fromLatin1(c.path));
    // the credential reaches the server intact, in its one query field
    const QUrlQuery query(server.requestUrl());
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded),
              (QList<std::pair<QString, QString>>{{QString::fromLatin1(c.queryKey), c.credential.value}}));
}

const char *constrained = "/ws/google.ai.generativelanguage.v1alpha.GenerativeService.BidiGenerateContentConstrained";
const char *withKey = "/ws/google.ai.generativelanguage.v1beta.GenerativeService.BidiGenerateContent";

INSTANTIATE_TEST_SUITE_P(
    Cases, GeminiLiveSetupTest,
    ::testing::Values(
        SetupCase{"vocabulary",
                  [](auto &o) {
                      o.model = u"models/m"_s;
                      o.mode = u"VERBATIM"_s;
                      o.languageCodes = {u"de-DE"_s, u"fr-FR"_s};
                      o.vocabulary = {u"Tavlo"_s, u"Gemini"_s};
                  },
                  GeminiLiveSession::Credential::ephemeralToken(token),
                  R"({"model": "models/m", "generationConfig": {"responseModalities": ["TEXT"]},
                      "inputAudioTranscription": {"mode": "VERBATIM", "languageCodes": ["de-DE", "fr-FR"],
                                                  "customVocabulary": ["Tavlo", "Gemini"]}})",
                  constrained, "access_token"},
        SetupCase{
            "anyLanguage", [](auto &o) { o.languageCodes = {}; }, GeminiLiveSession::Credential::ephemeralToken(u"t"_s),
            R"({"model": "models/gemini-3.5-transcribe-live", "generationConfig": {"responseModalities": ["TEXT"]},
                      "inputAudioTranscription": {"mode": "SMART", "languageCodes": []}})",
            constrained, "access_token"},
        SetupCase{
            "apiKey", [](auto &) {}, GeminiLiveSession::Credential::apiKey(u"k&ey=1+2 ü"_s),
            R"({"model": "models/gemini-3.5-transcribe-live", "generationConfig": {"responseModalities": ["TEXT"]},
                      "inputAudioTranscription": {"mode": "SMART", "languageCodes": ["en-US"]}})",
            withKey, "key"}),
    [](const auto &row) { return std::string(row.param.name); });

// --- the audio path

TEST_F(GeminiLiveTest, AudioSentBeforeSetupGoesOutWhenSetupCompletes) {
    makeSession();
    auto started = Testing::start(session->start());
    // the handshake has not even happened yet: this only queues
    Testing::runTask(session->send(std::vector<float>(2000, 0.0f)));
    ASSERT_TRUE(Testing::waitUntil([&] { return started.done(); }));
    started.result();
    EXPECT_EQ(server.events().first(), u"setup"_s);
    ASSERT_TRUE(Testing::waitUntil([&] { return server.chunkSampleCounts().size() == 2; }));
    EXPECT_EQ(server.chunkSampleCounts(), QList<int>({1600, 400}));
}

TEST_F(GeminiLiveTest, AudioSentAfterSetupLeavesTheRemainderWaiting) {
    makeSession();
    startSession();
    Testing::runTask(session->send(std::vector<float>(2000, 0.0f)));
    ASSERT_TRUE(Testing::waitUntil([&] { return !server.chunkSampleCounts().isEmpty(); }));
    Testing::runTask(session->send(std::vector<float>(1199, 0.0f)));
    Testing::runTask(session->send(std::vector<float>(1, 0.0f)));
    ASSERT_TRUE(Testing::waitUntil([&] { return server.chunkSampleCounts().size() == 2; }));
    EXPECT_EQ(server.chunkSampleCounts(), QList<int>({1600, 1600}));
}

TEST_F(GeminiLiveTest, SamplesBecomeClampedSixteenBitPcm) {
    auto o = options();
    o.trailingSilenceSeconds = Clock::Duration::zero();
    makeSession(o);
    startSession();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> in{2.0f,  1.0f,     0.5f,      0.0f,          -0.5f, -1.0f,
                                -2.0f, 0.99999f, -0.00001f, std::nanf(""), inf,   -inf};
    Testing::runTask(session->send(in));
    server.script(Trigger::audioStreamEnd, {Step::send(FakeLiveServer::generationComplete())});
    Testing::runTask(session->finish(6s));
    EXPECT_EQ(server.audioSamples(),
              (std::vector<std::int16_t>{32767, 32767, 16383, 0, -16383, -32767, -32767, 32766, 0, 0, 32767, -32767}));
}

TEST_F(GeminiLiveTest, EightKilohertzAveragesPairsAndCarriesTheOddSample) {
    auto o = options();
    o.inputSampleRate = 8000;
    makeSession(o);
    startSession();
    Testing::runTask(session->send({0.2f, 0.4f, 0.6f, 0.8f, 1.0f}));
    Testing::runTask(session->send({}));
    Testing::runTask(session->send({0.0f, 0.5f, 0.5f}));
    server.script(Trigger::audioStreamEnd, {Step::send(FakeLiveServer::generationComplete())});
    Testing::runTask(session->finish(6s));
    const std::vector<std::int16_t> samples = server.audioSamples();
    ASSERT_EQ(samples.size(), 4u + 6400u); // 0.8 s of silence at 8 kHz
    EXPECT_EQ(std::vector<std::int16_t>(samples.begin(), samples.begin() + 4),
              (std::vector<std::int16_t>{9830, 22936, 16383, 16383}));
    EXPECT_TRUE(std::all_of(samples.begin() + 4, samples.end(), [](std::int16_t s) { return s == 0; }));
    EXPECT_EQ(server.mimeTypes(), QStringList{u"audio/pcm;rate=8000"_s});
}

// --- transcript assembly

struct TranscriptCase {
    const char *name;
    QList<Step> reply; // the server's answer to the stream end
    QString text;
};
void PrintTo(const TranscriptCase &c, std::ostream *os) { *os << c.name; }

class GeminiLiveTranscriptTest : public GeminiLiveTest, public ::testing::WithParamInterface<TranscriptCase> {};

TEST_P(GeminiLiveTranscriptTest, FinishAssemblesTheTranscript) {
    QList<Step> reply = GetParam().reply;
    reply << Step::send(FakeLiveServer::generationComplete());
    server.script(Trigger::audioStreamEnd, reply);
    makeSession();
    startSession();
    EXPECT_EQ(Testing::runTask(session->finish(1s)), GetParam().text);
}

const QByteArray loneInFinal = R"({"serverContent": {"inputTranscription": {"text": "caf\ud800e"}}})";
const QByteArray wholePair = R"({"serverContent": {"inputTranscription": {"text": "\ud83d\ude00"}}})";
const QByteArray loneInInterim = R"({"serverContent": {"interimInputTranscription": {"text": "x\udfff"}}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, GeminiLiveTranscriptTest,
    ::testing::Values(
        TranscriptCase{"nothing", {}, QString()},
        TranscriptCase{"interimThenFinalInOneMessage",
                       {Step::send(json(R"({"serverContent": {"interimInputTranscription": {"text": "hel"},
                                                               "inputTranscription": {"text": " hello "}}})"))},
                       u"hello"_s},
        TranscriptCase{"blankFinalClearsInterim",
                       {Step::send(FakeLiveServer::interimTranscription(u"abc"_s)),
                        Step::send(FakeLiveServer::transcription(u" \n\t "_s))},
                       QString()},
        // an interim still waiting for its final holds the session until the deadline
        TranscriptCase{"pendingInterimIsKept",
                       {Step::send(FakeLiveServer::transcription(u"Hello"_s)),
                        Step::send(FakeLiveServer::transcription(u"world."_s)),
                        Step::send(FakeLiveServer::interimTranscription(u"again"_s))},
                       u"Hello world. again"_s},
        TranscriptCase{"latestInterimWins",
                       {Step::send(FakeLiveServer::interimTranscription(u"the"_s)),
                        Step::send(FakeLiveServer::interimTranscription(u" the cat "_s))},
                       u"the cat"_s},
        // an escaped half of a surrogate pair is no text to paste
        TranscriptCase{"loneSurrogatesAreReplaced",
                       {Step::sendText(loneInFinal), Step::sendText(wholePair), Step::sendText(loneInInterim)},
                       u"caf\uFFFDe \U0001F600 x\uFFFD"_s},
        TranscriptCase{"binaryFramesCount",
                       {Step::sendBinary(QJsonDocument(FakeLiveServer::transcription(u"binary words"_s))
                                             .toJson(QJsonDocument::Compact))},
                       u"binary words"_s},
        TranscriptCase{"malformedFramesAreIgnored",
                       {Step::sendText("not json"), Step::sendText("[1, 2]"), Step::sendBinary("\xff\xfe{}"),
                        Step::send(json(R"({"serverContent": "x"})")),
                        Step::send(json(R"({"serverContent": {"inputTranscription": {"text": 5}}})")),
                        Step::send(json(R"({"serverContent": {"inputTranscription": "flat"}})")),
                        Step::send(json(R"({"voiceActivity": "ACTIVITY_START", "error": "no object"})")),
                        Step::send(FakeLiveServer::transcription(u"kept"_s))},
                       u"kept"_s}),
    [](const auto &row) { return std::string(row.param.name); });

// --- failures

struct FailureCase {
    const char *name;
    std::function<void(FakeLiveServer &)> arrange;
    Kind kind;
    std::function<void(const QString &payload)> check;
    // what the user is told is chosen by this
    GeminiLiveError::Reason reason;
};
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class GeminiLiveStartFailureTest : public GeminiLiveTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GeminiLiveStartFailureTest, StartReportsWhySetupFailed) {
    GetParam().arrange(server);
    // None of these failures needs the setup limit, but a slow machine can take seconds to move a
    // 16 MiB frame: the session's clock runs at a tenth of the wall clock's pace.
    makeSession(options(), manual);
    auto started = Testing::start(session->start());
    QElapsedTimer wall;
    wall.start();
    const Clock::Duration t0 = manual.now();
    ASSERT_TRUE(Testing::waitUntil(
        [&] {
            manual.advance(t0 + Clock::milliseconds(wall.elapsed() / 10) - manual.now());
            return started.done();
        },
        std::chrono::seconds(70)));
    const auto error = liveError(started);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), GetParam().kind);
    EXPECT_EQ(error->detail(), u"Gemini connection: "_s + error->payload());
    EXPECT_EQ(error->reason(), GetParam().reason) << error->detail().toStdString();
    GetParam().check(error->payload());
    for (const QString &secret : {token, u"TOPSECRET"_s, u"TOPSECRET%2Btok"_s}) {
        EXPECT_FALSE(error->description().contains(secret)) << error->description().toStdString();
        EXPECT_FALSE(error->detail().contains(secret)) << error->detail().toStdString();
    }
    session->close();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeminiLiveStartFailureTest,
    ::testing::Values(
        FailureCase{"serverError",
                    [](auto &s) { s.script(Trigger::setup, {Step::send(FakeLiveServer::error(u"quota"_s))}); },
                    Kind::connection, [](const QString &p) { EXPECT_EQ(p, u"quota"_s); }, Reason::serverMessage},
        FailureCase{"errorWithoutMessage",
                    [](auto &s) {
                        s.script(Trigger::setup,
                                 {Step::send(FakeLiveServer::errorObject(json(R"({"code": 500, "status": "X"})")))});
                    },
                    Kind::connection, [](const QString &p) { EXPECT_EQ(p, uR"({"code":500,"status":"X"})"_s); },
                    Reason::refused},
        FailureCase{"closedBeforeSetup", [](auto &s) { s.script(Trigger::setup, {Step::close(4001, u"nope"_s)}); },
                    Kind::connection,
                    [](const QString &p) { EXPECT_TRUE(p.endsWith(u" 4001 nope"_s)) << p.toStdString(); },
                    Reason::refused},
        // no close frame: the abnormal-closure code
        FailureCase{"droppedBeforeSetup", [](auto &s) { s.script(Trigger::setup, {Step::abort()}); }, Kind::connection,
                    [](const QString &p) { EXPECT_TRUE(p.endsWith(u" 1006 "_s)) << p.toStdString(); }, Reason::lost},
        // a received message may be up to 16 MiB; a larger one fails the receive
        FailureCase{"oversizedMessage",
                    [](auto &s) {
                        s.script(Trigger::setup,
                                 {Step::sendBinary(QByteArray(GeminiLiveSession::maxIncomingMessageBytes + 1, ' ')),
                                  Step::wait(50), Step::send(FakeLiveServer::setupComplete())});
                    },
                    Kind::connection, [](const QString &p) { EXPECT_TRUE(p.contains(u" 1009 "_s)) << p.toStdString(); },
                    Reason::refused},
        FailureCase{
            "errorWithLoneSurrogate",
            [](auto &s) { s.script(Trigger::setup, {Step::sendText(R"({"error": {"message": "quota\udc00"}})")}); },
            Kind::connection, [](const QString &p) { EXPECT_EQ(p, u"quota\uFFFD"_s); }, Reason::serverMessage},
        FailureCase{"handshakeRefused", [](auto &s) { s.setRejectHandshake(true); }, Kind::connection,
                    [](const QString &p) { EXPECT_EQ(p, u"the speech service refused the connection (HTTP 403)"_s); },
                    Reason::credentialRefused},
        FailureCase{
            "nobodyListening", [](auto &s) { s.stopListening(); }, Kind::connection,
            [](const QString &p) { EXPECT_TRUE(p.contains(u"refused"_s, Qt::CaseInsensitive)) << p.toStdString(); },
            Reason::unreachable}),
    [](const auto &row) { return std::string(row.param.name); });

// A server that answers the WebSocket upgrade with a plain HTTP status, as a gateway does.
class HttpStatusServer {
public:
    explicit HttpStatusServer(QByteArray response) : m_response(std::move(response)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (m_request.contains("\r\n\r\n")) {
                        socket->write(m_response);
                        socket->disconnectFromHost();
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QString origin() const { return u"ws://127.0.0.1:"_s + QString::number(m_server.serverPort()); }
    const QByteArray &request() const { return m_request; }

private:
    QTcpServer m_server;
    QByteArray m_response;
    QByteArray m_request;
};

TEST_F(GeminiLiveTest, ARefusedHandshakeIsReportedInOurWordsWithItsStatus) {
    HttpStatusServer gateway("HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\nContent-Length: 26\r\n"
                             "Connection: close\r\n\r\naccess_token=TOPSECRET bad");
    auto o = options();
    o.endpoint = gateway.origin();
    makeSession(o);
    auto started = Testing::start(session->start());
    ASSERT_TRUE(Testing::waitUntil([&] { return started.done(); }));
    const auto error = liveError(started);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::connection);
    EXPECT_EQ(error->payload(), u"the speech service refused the connection (HTTP 401)"_s);
    EXPECT_EQ(error->reason(), Reason::credentialRefused);
    EXPECT_EQ(error->description(), u"Your sign-in expired."_s);
    EXPECT_TRUE(gateway.request().startsWith("GET /ws/")) << gateway.request().toStdString();
    session->close();
}

// The user reads a plain sentence chosen by the reason; the protocol's wording is the log's.
TEST(GeminiLiveErrorWords, TheUserReadsPlainWordsAndTheLogTheDetail) {
    struct Case {
        GeminiLiveError error;
        QString shown;
        QString logged;
    };
    const Case cases[] = {
        {GeminiLiveError(Kind::connection, u"Connection refused"_s, Reason::unreachable),
         u"Can't reach the speech service. Check your connection."_s, u"Gemini connection: Connection refused"_s},
        {GeminiLiveError(Kind::connection, u"x 4001 nope"_s, Reason::refused),
         u"The speech service refused the connection."_s, u"Gemini connection: x 4001 nope"_s},
        {GeminiLiveError(Kind::connection, u"quota"_s, Reason::serverMessage), u"The speech service reported: quota"_s,
         u"Gemini connection: quota"_s},
        {GeminiLiveError(Kind::timeout, u"setup"_s), u"The speech service didn't answer in time."_s,
         u"Gemini timed out: setup"_s},
        {GeminiLiveError(Kind::connection, u"closed"_s), u"The connection to the speech service was lost."_s,
         u"Gemini connection: closed"_s},
        {GeminiLiveError(Kind::connection, u"bad URL"_s), u"Tavlo couldn't start the speech service."_s,
         u"Gemini connection: bad URL"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.error.description(), c.shown);
        EXPECT_EQ(c.error.detail(), c.logged);
        EXPECT_EQ(UserFacingError::detailOf(c.error), c.logged);
        EXPECT_EQ(QString::fromUtf8(c.error.what()), c.logged);
    }
}

TEST_F(GeminiLiveTest, InsecureOrMalformedEndpointIsABadUrl) {
    for (const QString &endpoint : {u"ws://example.com"_s, u"wss://example.com/path"_s, u"not a url"_s}) {
        auto o = options();
        o.endpoint = endpoint;
        makeSession(o);
        auto started = Testing::start(session->start());
        ASSERT_TRUE(started.done());
        const auto error = liveError(started);
        ASSERT_TRUE(error) << endpoint.toStdString();
        EXPECT_EQ(error->detail(), u"Gemini connection: bad URL"_s);
        EXPECT_EQ(error->reason(), GeminiLiveError::Reason::internal);
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(GeminiLiveTest, UseBeforeStartOrAfterCloseFails) {
    makeSession();
    auto early = Testing::start(session->finish(6s));
    ASSERT_TRUE(early.done());
    ASSERT_TRUE(liveError(early));
    EXPECT_EQ(liveError(early)->detail(), u"Gemini connection: not started"_s);
    session->close(); // nothing to close: harmless

    startSession();
    session->close();
    auto send = Testing::start(session->send(std::vector<float>(1600, 0.0f)));
    ASSERT_TRUE(send.done());
    ASSERT_TRUE(liveError(send));
    EXPECT_EQ(liveError(send)->payload(), u"closed"_s);
    auto late = Testing::start(session->finish(6s));
    ASSERT_TRUE(liveError(late));
    EXPECT_EQ(liveError(late)->payload(), u"not started"_s);

    ASSERT_TRUE(waitForEvent(u"close 1000"_s));
    EXPECT_EQ(server.events(), (QStringList{u"setup"_s, u"close 1000"_s}));
}

TEST_F(GeminiLiveTest, CloseWhileWaitingForSetupEndsStart) {
    server.setSilent();
    makeSession();
    auto started = Testing::start(session->start());
    ASSERT_TRUE(waitForEvent(u"setup"_s));
    session->close();
    ASSERT_TRUE(Testing::waitUntil([&] { return started.done(); }));
    ASSERT_TRUE(liveError(started));
    EXPECT_EQ(liveError(started)->payload(), u"closed"_s);
    ASSERT_TRUE(waitForEvent(u"close 1000"_s));
}

TEST_F(GeminiLiveTest, DestroyingTheSessionMidWaitIsSafe) {
    server.setSilent();
    makeSession();
    auto started = Testing::start(session->start());
    ASSERT_TRUE(waitForEvent(u"setup"_s));
    session.reset();
    ASSERT_TRUE(Testing::waitUntil([&] { return started.done(); }));
    EXPECT_TRUE(liveError(started));
    ASSERT_TRUE(waitForEvent(u"close 1000"_s));
}

TEST_F(GeminiLiveTest, FinishTimesOutWhenSetupNeverCompletes) {
    server.setSilent();
    makeSession();
    auto started = Testing::start(session->start());
    ASSERT_TRUE(waitForEvent(u"setup"_s));
    auto finished = Testing::start(session->finish(200ms));
    ASSERT_TRUE(Testing::waitUntil([&] { return finished.done(); }));
    ASSERT_TRUE(liveError(finished));
    EXPECT_EQ(liveError(finished)->kind(), Kind::timeout);
    EXPECT_EQ(liveError(finished)->detail(), u"Gemini timed out: setup"_s);
    EXPECT_FALSE(server.events().contains(u"audioStreamEnd"_s));
    session->close();
    ASSERT_TRUE(Testing::waitUntil([&] { return started.done(); }));
}

// The socket failing after setup but before finish: what was heard is still the dictation.
struct DeadSocketCase {
    const char *name;
    QList<Step> onSetup;
    bool waitForClose;
    std::optional<QString> text;  // the transcript, or
    std::optional<QString> error; // the payload of the connection error
};
void PrintTo(const DeadSocketCase &c, std::ostream *os) { *os << c.name; }

class GeminiLiveDeadSocketTest : public GeminiLiveTest, public ::testing::WithParamInterface<DeadSocketCase> {};

TEST_P(GeminiLiveDeadSocketTest, FinishKeepsWhatWasHeard) {
    const DeadSocketCase &c = GetParam();
    server.script(Trigger::setup, c.onSetup);
    makeSession();
    startSession();
    if (c.waitForClose) {
        ASSERT_TRUE(Testing::waitUntil([&] { return server.clientGone(); }));
    }
    auto finished = Testing::start(session->finish(6s));
    ASSERT_TRUE(Testing::waitUntil([&] { return finished.done(); }));
    if (c.text) {
        EXPECT_EQ(finished.result(), *c.text);
    } else {
        ASSERT_TRUE(liveError(finished));
        EXPECT_EQ(liveError(finished)->kind(), Kind::connection);
        EXPECT_EQ(liveError(finished)->payload(), *c.error);
    }
    session->close();
    ASSERT_TRUE(Testing::waitUntil([&] { return server.clientGone(); }));
    EXPECT_FALSE(server.events().contains(u"audioStreamEnd"_s)) << server.events().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeminiLiveDeadSocketTest,
    ::testing::Values(
        DeadSocketCase{"serverClosed",
                       {Step::send(FakeLiveServer::setupComplete()),
                        Step::send(FakeLiveServer::transcription(u"hello there"_s)),
                        Step::send(FakeLiveServer::interimTranscription(u"and"_s)), Step::close(1011, u"overloaded"_s)},
                       true,
                       u"hello there and"_s,
                       std::nullopt},
        // the error comes ahead of setupComplete so it is certainly seen before finish
        DeadSocketCase{"serverError",
                       {Step::send(FakeLiveServer::transcription(u"hi"_s)),
                        Step::send(FakeLiveServer::error(u"internal"_s)), Step::send(FakeLiveServer::setupComplete())},
                       false,
                       u"hi"_s,
                       std::nullopt},
        DeadSocketCase{
            "serverErrorWithNothingHeard",
            {Step::send(FakeLiveServer::error(u"overloaded"_s)), Step::send(FakeLiveServer::setupComplete())},
            false,
            std::nullopt,
            u"overloaded"_s}),
    [](const auto &row) { return std::string(row.param.name); });

// --- timing, on the manual clock

class GeminiLiveTimingTest : public GeminiLiveTest {
protected:
    // Pumps socket events and moves virtual time on in poll-sized steps until the task is done.
    template <typename T> void drive(Testing::Started<T> &task, Clock::Duration limit = Clock::seconds(30)) {
        const Clock::Duration end = manual.now() + limit;
        while (!task.done() && manual.now() < end) {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            manual.advance(Clock::milliseconds(20));
        }
    }

    void startOnManualClock() {
        makeSession(options(), manual);
        auto started = Testing::start(session->start());
        drive(started);
        ASSERT_TRUE(started.done());
        started.result();
    }

    // Seconds from the call of finish to its return, on the manual clock.
    double finishSeconds(Clock::Duration timeout, QString *text) {
        auto at = std::make_shared<Clock::Duration>();
        const Clock::Duration called = manual.now();
        auto finished = Testing::start(timedFinish(session.get(), timeout, &manual, at));
        drive(finished);
        EXPECT_TRUE(finished.done());
        *text = finished.result();
        return Clock::toSeconds(*at - called);
    }
};

TEST_F(GeminiLiveTimingTest, StartGivesUpEightSecondsAfterOpening) {
    server.setSilent();
    makeSession(options(), manual);
    const Clock::Duration t0 = manual.now();
    auto started = Testing::start(session->start());
    ASSERT_TRUE(waitForEvent(u"setup"_s)); // no virtual time passes while connecting
    drive(started);
    ASSERT_TRUE(liveError(started));
    EXPECT_EQ(liveError(started)->detail(), u"Gemini timed out: no setupComplete after 8 s"_s);
    EXPECT_EQ(manual.now() - t0, Clock::seconds(8));
    session->close();
}

struct QuietCase {
    const char *name;
    QList<Step> onSetup; // before setupComplete, so it is certainly handled before finish
    QList<Step> onEnd;
    QString text;
    double atLeast, below; // bounds on finish's seconds, timeout 6
};
void PrintTo(const QuietCase &c, std::ostream *os) { *os << c.name; }

class GeminiLiveQuietTest : public GeminiLiveTimingTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(GeminiLiveQuietTest, FinishWaitsForTheTranscriptToSettle) {
    const QuietCase &c = GetParam();
    QList<Step> onSetup = c.onSetup;
    onSetup << Step::send(FakeLiveServer::setupComplete());
    server.script(Trigger::setup, onSetup);
    server.script(Trigger::audioStreamEnd, c.onEnd);
    startOnManualClock();
    QString text;
    const double seconds = finishSeconds(6s, &text);
    EXPECT_EQ(text, c.text);
    EXPECT_GE(seconds, c.atLeast);
    EXPECT_LT(seconds, c.below);
}

const Step activityStart = Step::send(FakeLiveServer::voiceActivity(u"ACTIVITY_START"_s));
const Step activityEnd = Step::send(FakeLiveServer::voiceActivity(u"ACTIVITY_END"_s));
const Step complete = Step::send(FakeLiveServer::generationComplete());
Step finalText(const QString &text) { return Step::send(FakeLiveServer::transcription(text)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, GeminiLiveQuietTest,
    ::testing::Values(
        // no speech reported: more than 0.4 s of quiet and since the end
        QuietCase{"quietAfterEnd", {}, {finalText(u"one"_s)}, u"one"_s, 0.4, 1.5},
        QuietCase{"silentServer", {}, {}, QString(), 0.4, 1.5},
        QuietCase{"speechEnded", {activityStart}, {finalText(u"one"_s), activityEnd}, u"one"_s, 0.4, 1.5},
        // generationComplete after the end: at once, or after 0.2 s of quiet while speech is reported
        QuietCase{"completeAfterEnd", {}, {finalText(u"two"_s), complete}, u"two"_s, 0.0, 0.4},
        QuietCase{"completeWhileSpeaking", {activityStart}, {finalText(u"two"_s), complete}, u"two"_s, 0.2, 1.5},
        // a generationComplete from before the end does not count
        QuietCase{
            "completeBeforeEndIgnored", {activityStart, complete}, {finalText(u"three"_s)}, u"three"_s, 6.0, 6.001},
        // speech reported and never ended: the deadline
        QuietCase{"voiceStuck", {activityStart}, {finalText(u"partial"_s)}, u"partial"_s, 6.0, 6.001},
        // the server hangs up after its last words: at once, without an error
        QuietCase{"serverClosesAfterLastWords",
                  {activityStart},
                  {finalText(u"done"_s), Step::close(1000, u"bye"_s)},
                  u"done"_s,
                  0.0,
                  1.5}),
    [](const auto &row) { return std::string(row.param.name); });

// --- the debug trace, written to stderr: checked in a child process, whose stderr is its own

// Not a case of its own (disabled, so no run lists it as skipped): the child that the case below
// starts runs it.
TEST(GeminiLiveTrace, DISABLED_ChildSession) {
    FakeLiveServer server;
    server.script(Trigger::audioStreamEnd, {Step::send(FakeLiveServer::transcription(u"hi"_s)),
                                            Step::send(FakeLiveServer::generationComplete())});
    GeminiLiveSession::Options o;
    o.endpoint = server.origin();
    GeminiLiveSession session(GeminiLiveSession::Credential::ephemeralToken(token), o, Clock::system());
    Testing::runTask(session.start());
    EXPECT_EQ(Testing::runTask(session.finish(6s)), u"hi"_s);
}

TEST(GeminiLiveTrace, WritesOneLinePerFrameWhenTheVariableIsOne) {
    const auto traceLines = [](const QString &value) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TAVLO_GEMINI_DEBUG"_s, value);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--gtest_filter=GeminiLiveTrace.DISABLED_ChildSession"_s, u"--gtest_also_run_disabled_tests"_s});
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        QStringList lines;
        for (const QString &line : QString::fromUtf8(child.readAllStandardError()).split(u'\n'))
            if (line.startsWith(u"[gemini "_s))
                lines << line;
        return lines;
    };

    const QStringList lines = traceLines(u"1"_s);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], uR"([gemini while speaking] {"setupComplete":{}})"_s);
    for (const QString &line : lines.mid(1))
        EXPECT_TRUE(line.contains(QRegularExpression(uR"(^\[gemini \+\d+\.\d\ds after end\] \{"serverContent")"_s)))
            << line.toStdString();
    EXPECT_EQ(traceLines(u"true"_s), QStringList());
}

} // namespace
