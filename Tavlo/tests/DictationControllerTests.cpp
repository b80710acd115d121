#include "Tavlo/DictationController.h"

#include "Platform/AXText.h"
#include "Tavlo/Notifications.h"
#include "Testing/App/ControllerFixture.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using Phase = DictationController::Phase;
using Testing::Answer;
using Testing::RecordingSounds;
using Testing::ScriptedSessions;

namespace {

// Interleaved stereo frames at the simulated microphone's 48 kHz: `frames` of one level.
std::vector<float> frames(int count, float level = 0.25f) { return std::vector<float>(std::size_t(count) * 2, level); }

class DictationControllerTest : public Testing::ControllerFixture {
protected:
    void SetUp() override {
        FocusedText::resetProcessState();
        service->signIn();
        controller = std::make_unique<DictationController>(*store, *service, desktop, clock, indicator, audio.factory(),
                                                           makeSession(), sounds);
        controller->isSignedIn = [this] { return service->hasSession(); };
        controller->onChange = [this] { ++changes; };
        QObject::connect(&Notifications::center(), &Notifications::tavloOpenSettings, &receiver,
                         [this] { ++openedSettings; });
        controller->fn().start();
    }
    ~DictationControllerTest() override { controller.reset(); }

    virtual LiveSessionFactory makeSession() { return sessions.factory(); }

    double now() const { return Clock::toSeconds(clock.now()); }
    // Moves virtual time to `seconds` from the start of the test.
    void at(double seconds) {
        if (seconds > now())
            advance(seconds - now());
    }
    void hold(double from, double to) {
        at(from);
        fnDown();
        at(to);
        fnUp();
    }
    void editSettings(const std::function<void(AppStore::Settings &)> &edit) {
        AppStore::Settings settings = store->settings();
        edit(settings);
        store->setSettings(settings);
    }
    QList<RecordingSounds::Played> played() const { return sounds.played; }
    QList<Testing::RecordingIndicator::Call> callsNamed(const QString &name) const {
        QList<Testing::RecordingIndicator::Call> out;
        for (const auto &call : indicator.calls)
            if (call.name == name)
                out << call;
        return out;
    }
    QStringList linesStarting(const QString &prefix) const {
        QStringList out;
        for (const QString &line : Testing::logLines())
            if (line.startsWith(prefix))
                out << line;
        return out;
    }

    std::unique_ptr<DictationController> controller;
    QObject receiver;
    int changes = 0;
    int openedSettings = 0;
};

// ---- the key grammar ----

enum class Key { none, down, up, escape, feed };

struct Step {
    double at;
    Key key;
    std::optional<Phase> phase = std::nullopt; // after the key
    std::optional<bool> micOn = std::nullopt;
};

struct GrammarCase {
    const char *name;
    std::vector<Step> steps;
    int changes;
    QList<RecordingSounds::Played> sounds;
    int sessions;
    bool audioSent;
    QStringList indicator; // the names of the indicator's calls, in order
};

const Phase idle = Phase::idle();
const Phase armed = Phase::armed();
const Phase finishing = Phase::finishing();
const Phase held = Phase::recording(false);
const Phase handsFree = Phase::recording(true);

const std::vector<GrammarCase> grammarCases = {
    {"tap",
     {{0, Key::down, armed, true},
      {0.1, Key::up, armed, true},
      {0.449, Key::none, armed, true},
      {0.45, Key::none, idle, false},
      {2, Key::none, idle, false}},
     0,
     {},
     0,
     false,
     {}},
    {"hold",
     {{0, Key::down, armed},
      {0.149, Key::none, armed},
      {0.15, Key::none, held, true},
      {2, Key::up, finishing, true},
      {2.249, Key::none, finishing, true},
      {2.25, Key::none, std::nullopt, false},
      {3, Key::none, idle, false}},
     3,
     {{0.15, Sound::start}, {2, Sound::stop}},
     1,
     false,
     {u"show"_s, u"show"_s}},
    {"double tap, then a press stops it",
     {{0, Key::down, armed},
      {0.05, Key::feed},
      {0.1, Key::up},
      {0.3, Key::down, handsFree},
      {0.4, Key::up, handsFree},
      {0.45, Key::none, handsFree, true},
      {5, Key::down, finishing},
      {5.1, Key::up, finishing},
      {6, Key::none, idle, false},
      {8, Key::none, idle, false}},
     3,
     {{0.3, Sound::start}, {5, Sound::stop}},
     1,
     true,
     {u"show"_s, u"show"_s}},
    {"second press after the expiry, held",
     {{0, Key::down, armed},
      {0.1, Key::up},
      {0.42, Key::down, armed, true},
      {0.45, Key::none, idle, false},
      {0.57, Key::none, held, true},
      {1, Key::up, finishing},
      {2, Key::none, idle, false}},
     3,
     {{0.57, Sound::start}, {1, Sound::stop}},
     1,
     false,
     {u"show"_s, u"show"_s}},
    {"second press after the expiry, tapped, then a third",
     {{0, Key::down},
      {0.1, Key::up},
      {0.42, Key::down},
      {0.45, Key::none, idle},
      {0.5, Key::up, idle},
      {0.6, Key::down, handsFree, true},
      {0.7, Key::up, handsFree},
      {2, Key::down, finishing},
      {2.1, Key::up},
      {3, Key::none, idle, false}},
     3,
     {{0.6, Sound::start}, {2, Sound::stop}},
     1,
     false,
     {u"show"_s, u"show"_s}},
    {"escape while armed",
     {{0, Key::down, armed}, {0.05, Key::escape, idle, false}, {0.1, Key::up, idle}, {1, Key::none, idle, false}},
     1,
     {},
     0,
     false,
     {}},
    {"escape while held",
     {{0, Key::down},
      {0.15, Key::none, held},
      {1, Key::escape, idle, false},
      {2, Key::up, idle},
      {3, Key::none, idle, false}},
     2,
     {{0.15, Sound::start}},
     1,
     false,
     {u"show"_s, u"showCancelled"_s}},
    {"held past the limit",
     {{0, Key::down},
      {0.15, Key::none, held},
      {360.149, Key::none, held, true},
      {360.15, Key::none, finishing},
      {361, Key::none, idle, false}},
     3,
     {{0.15, Sound::start}, {360.15, Sound::stop}},
     1,
     false,
     {u"show"_s, u"show"_s}},
};

class KeyGrammar : public DictationControllerTest, public ::testing::WithParamInterface<GrammarCase> {};

TEST_P(KeyGrammar, PhasesMicrophoneSoundsAndChanges) {
    const GrammarCase &c = GetParam();
    for (const Step &step : c.steps) {
        at(step.at);
        SCOPED_TRACE(::testing::Message() << "at " << step.at);
        switch (step.key) {
        case Key::none:
            break;
        case Key::down:
            fnDown();
            break;
        case Key::up:
            fnUp();
            break;
        case Key::escape:
            escape();
            break;
        case Key::feed:
            ASSERT_TRUE(audio.feed(frames(4800)));
            advance(0); // let the capture thread hand the blocks over
            break;
        }
        if (step.phase) {
            EXPECT_EQ(controller->phase().toString(), step.phase->toString());
        }
        if (step.micOn) {
            EXPECT_EQ(audio.isCapturing(), *step.micOn);
        }
    }
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(played(), c.sounds);
    ASSERT_EQ(int(sessions.sessions().size()), c.sessions);
    if (c.sessions > 0) {
        EXPECT_EQ(!sessions.last()->samples().empty(), c.audioSent);
    }
    QStringList names;
    for (const auto &call : indicator.calls)
        names << call.name;
    EXPECT_EQ(names, c.indicator);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyGrammar, ::testing::ValuesIn(grammarCases), [](const auto &info) {
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(DictationPhase, TextForms) {
    EXPECT_EQ(Phase::idle().toString(), u"idle"_s);
    EXPECT_EQ(Phase::armed().toString(), u"armed"_s);
    EXPECT_EQ(Phase::finishing().toString(), u"finishing"_s);
    EXPECT_EQ(Phase::recording(true).toString(), u"recording(handsFree: true)"_s);
    EXPECT_EQ(Phase::recording(false).toString(), u"recording(handsFree: false)"_s);
    EXPECT_NE(Phase::recording(true), Phase::recording(false));
    EXPECT_EQ(Phase::recording(true), Phase::recording(true));
}

using DictationKeys = DictationControllerTest;

TEST_F(DictationKeys, TapLogsEachChangeAndShowsNothing) {
    fnDown();
    at(0.1);
    fnUp();
    at(1);
    EXPECT_EQ(linesStarting(u"fn "_s), (QStringList{u"fn down phase=idle"_s, u"fn up phase=armed"_s}));
    EXPECT_TRUE(indicator.calls.isEmpty());
    EXPECT_EQ(service->count(u"prefetchDictationToken"_s), 1);
}

TEST_F(DictationKeys, RepeatedDownArmsOnce) {
    controller->fn().onFnChange(true);
    controller->fn().onFnChange(true);
    EXPECT_EQ(controller->phase(), Phase::armed());
    EXPECT_EQ(audio.sessionsMade(), 1);
    EXPECT_EQ(service->count(u"prefetchDictationToken"_s), 1);
}

TEST_F(DictationKeys, HeldPressAfterHandsFreeStopStartsNothing) {
    fnDown();
    at(0.1);
    fnUp();
    at(0.2);
    fnDown(); // double tap
    at(0.3);
    fnUp();
    at(1);
    fnDown(); // stops; held on
    at(3);
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_FALSE(audio.isCapturing());
    fnUp();
    at(3.5);
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_EQ(sessions.sessions().size(), 1u);
}

TEST_F(DictationKeys, MicrophoneFailureShowsItsProblemOnEveryTry) {
    audio.setStartError(AudioError(u"test"_s, 7, u"The device is busy"_s));
    fnDown();
    at(0.15); // the hold's begin tries again
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_EQ(linesStarting(u"microphone failed: "_s), QStringList(2, u"microphone failed: The device is busy"_s));
    const auto shows = callsNamed(u"show"_s);
    ASSERT_EQ(shows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(shows[i].at, i == 0 ? 0 : 0.15);
        EXPECT_EQ(shows[i].state, PillState::problem(u"The microphone didn't start: The device is busy"_s));
        EXPECT_EQ(shows[i].seconds, 4);
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(DictationKeys, LevelsReachTheIndicatorOnTheMainThread) {
    fnDown();
    ASSERT_TRUE(audio.feed(frames(MicrophoneCapture::tapBufferFrames, 0.5f)));
    audio.waitUntilDelivered();
    // the capture thread only queued the reading
    EXPECT_TRUE(indicator.levels.isEmpty());
    at(0.01);
    ASSERT_EQ(indicator.levels.size(), 1);
    EXPECT_NEAR(indicator.levels[0].level, 0.5f, 0.1f); // the peak after resampling
    fnUp();
    at(1);
}

TEST_F(DictationKeys, EscapeInTheTailKeepsTheNextRecordingsAudio) {
    hold(0, 2);
    at(2.05);
    escape();
    at(2.1);
    fnDown();
    at(2.25);
    EXPECT_TRUE(audio.isCapturing());
    EXPECT_EQ(controller->phase(), Phase::recording(false));
    at(2.3);
    ASSERT_TRUE(audio.feed(frames(4800)));
    at(3);
    fnUp();
    at(4);
    ASSERT_EQ(sessions.sessions().size(), 2u);
    const auto first = sessions.sessions()[0];
    const auto second = sessions.sessions()[1];
    EXPECT_TRUE(first->samples().empty());
    EXPECT_FALSE(second->samples().empty());
    EXPECT_FALSE(first->names().contains(u"finish"_s));
    EXPECT_TRUE(first->names().contains(u"close"_s));
    EXPECT_TRUE(second->names().contains(u"finish"_s));
    EXPECT_EQ(controller->phase(), Phase::idle());
}

TEST_F(DictationKeys, CancelledHoldClosesItsSession) {
    fnDown();
    at(1);
    escape();
    at(2);
    fnUp();
    at(3);
    ASSERT_EQ(sessions.sessions().size(), 1u);
    EXPECT_EQ(sessions.last()->names(), (QStringList{u"start"_s, u"close"_s}));
    EXPECT_EQ(callsNamed(u"showCancelled"_s).size(), 1);
}

TEST_F(DictationKeys, CancelWhileTheCredentialIsHeldClosesAfterTheStart) {
    service->tokenAnswers.push_back(service->standingToken.heldBack());
    sessions.startAnswers().push_back(sessions.standingStart().heldBack());
    fnDown();
    at(0.5);
    escape();
    at(1);
    EXPECT_TRUE(sessions.sessions().empty());
    ASSERT_TRUE(service->release());
    at(1.1);
    ASSERT_EQ(sessions.sessions().size(), 1u);
    // the close waits for the start, which would otherwise open a socket after it
    EXPECT_EQ(sessions.last()->names(), QStringList{u"start"_s});
    ASSERT_TRUE(sessions.release());
    at(1.2);
    EXPECT_EQ(sessions.last()->names(), (QStringList{u"start"_s, u"close"_s}));
}

TEST_F(DictationKeys, DestroyedWhileRecordingLeavesNothingRunning) {
    fnDown();
    at(1);
    ASSERT_EQ(controller->phase(), Phase::recording(false));
    controller.reset();
    const auto calls = indicator.calls.size();
    const auto lines = Testing::logLines().size();
    fnUp();
    at(401);
    EXPECT_EQ(indicator.calls.size(), calls);
    EXPECT_EQ(Testing::logLines().size(), lines);
    EXPECT_EQ(played().size(), 1);
    EXPECT_FALSE(audio.isCapturing());
}

// ---- begin ----

using DictationBegin = DictationControllerTest;

TEST_F(DictationBegin, SignedOutAsksForSignInWithoutACredential) {
    controller->isSignedIn = [] { return false; };
    fnDown();
    at(0.1);
    EXPECT_TRUE(audio.isCapturing());
    at(0.15);
    EXPECT_FALSE(audio.isCapturing());
    EXPECT_EQ(controller->phase(), Phase::idle());
    ASSERT_EQ(indicator.calls.size(), 1);
    EXPECT_EQ(indicator.calls[0].state, PillState::problem(u"Sign in to Tavlo to start dictating."_s));
    EXPECT_EQ(indicator.calls[0].seconds, 4);
    EXPECT_EQ(openedSettings, 1);
    EXPECT_EQ(service->count(u"dictationToken"_s), 0);
    EXPECT_TRUE(sessions.sessions().empty());
    EXPECT_TRUE(played().isEmpty());
}

TEST_F(DictationBegin, LogsTheStart) {
    hold(0, 0.5);
    at(2);
    EXPECT_EQ(linesStarting(u"begin "_s),
              QStringList(u"begin handsFree=false app=org.example.editor field=AXTextArea accessibility=true "
                          u"context=other tone=formal cleanup=light"_s));
}

TEST_F(DictationBegin, PasswordFieldRefuses) {
    editor->focusField(SimField::password());
    fnDown();
    at(0.15);
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_FALSE(audio.isCapturing());
    EXPECT_EQ(linesStarting(u"begin "_s),
              QStringList(u"begin handsFree=false app=org.example.editor field=AXTextField accessibility=true "
                          u"context=other tone=formal cleanup=light"_s));
    ASSERT_EQ(indicator.calls.size(), 1);
    EXPECT_EQ(indicator.calls[0].state, PillState::problem(u"That's a password field. Tavlo doesn't listen there."_s));
    EXPECT_EQ(indicator.calls[0].seconds, 3);
    EXPECT_TRUE(played().isEmpty());
    EXPECT_EQ(service->count(u"dictationToken"_s), 0);
    EXPECT_TRUE(sessions.sessions().empty());
    fnUp();
    at(1);
    EXPECT_EQ(changes, 0);
}

TEST_F(DictationBegin, ReleasedDuringTheAccessibilityPauseStopsAtOnce) {
    editor->exposure = SimApp::FocusExposure::afterManualAccessibility;
    fnDown();
    at(0.2);
    fnUp();
    at(0.299);
    EXPECT_EQ(controller->phase(), Phase::armed());
    at(0.3);
    EXPECT_EQ(controller->phase(), Phase::finishing());
    EXPECT_EQ(played(), (QList<RecordingSounds::Played>{{0.3, Sound::start}, {0.3, Sound::stop}}));
    at(1);
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_EQ(changes, 3);
    ASSERT_EQ(sessions.sessions().size(), 1u);
    EXPECT_TRUE(sessions.last()->names().contains(u"finish"_s));
}

TEST_F(DictationBegin, EscapeDuringTheAccessibilityPauseRequestsNothing) {
    editor->exposure = SimApp::FocusExposure::afterManualAccessibility;
    fnDown();
    at(0.2);
    escape();
    at(1);
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_EQ(service->count(u"dictationToken"_s), 0);
    EXPECT_TRUE(sessions.sessions().empty());
    EXPECT_TRUE(indicator.calls.isEmpty());
    EXPECT_TRUE(played().isEmpty());
}

TEST_F(DictationBegin, SoundsFollowTheSetting) {
    editSettings([](AppStore::Settings &s) { s.sounds = false; });
    hold(0, 1);
    at(2);
    EXPECT_TRUE(played().isEmpty());
    EXPECT_EQ(indicator.shownStates(), (QList<PillState>{PillState::listening(false), PillState::writing()}));
}

struct OptionsCase {
    const char *name;
    std::function<void(AppStore::Settings &)> edit;
    QString mode;
    QStringList languages;
};

class DictationOptions : public DictationControllerTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(DictationOptions, SessionIsMadeWithThem) {
    editSettings(GetParam().edit);
    fnDown();
    at(0.5);
    ASSERT_EQ(sessions.sessions().size(), 1u);
    const GeminiLiveOptions &options = sessions.last()->options;
    EXPECT_EQ(options.mode, GetParam().mode);
    EXPECT_EQ(options.languageCodes, GetParam().languages);
    EXPECT_EQ(options.model, u"gemini-live-test"_s);
    EXPECT_EQ(sessions.last()->credential, GeminiLiveCredential::ephemeralToken(u"live-token"_s));
    fnUp();
    at(2); // the dictation runs out before the fixture goes
}

const QStringList english{u"en-US"_s};

INSTANTIATE_TEST_SUITE_P(
    Cases, DictationOptions,
    ::testing::Values(OptionsCase{"cleanupNone", [](AppStore::Settings &s) { s.cleanup = CleanupLevel::none; },
                                  u"VERBATIM"_s, english},
                      OptionsCase{"cleanupLight", [](AppStore::Settings &s) { s.cleanup = CleanupLevel::light; },
                                  u"SMART"_s, english},
                      OptionsCase{"transliterating",
                                  [](AppStore::Settings &s) {
                                      s.cleanup = CleanupLevel::medium;
                                      s.translit = true;
                                  },
                                  u"VERBATIM"_s,
                                  {}},
                      OptionsCase{"translating",
                                  [](AppStore::Settings &s) {
                                      s.zorozodizez = true;
                                      s.writeIn = u"German"_s;
                                  },
                                  u"SMART"_s,
                                  {}},
                      OptionsCase{"translatingIntoNoLanguage",
                                  [](AppStore::Settings &s) {
                                      s.zorozodizez = true;
                                      s.writeIn = u"Nowhereish"_s;
                                  },
                                  u"SMART"_s, english}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DictationBegin, VocabularyIsCutToItsFirstThousand) {
    QStringList words;
    for (int i = 0; i < 1500; ++i)
        words << u"word%1"_s.arg(i);
    editSettings([&](AppStore::Settings &s) { s.dictionary = words; });
    fnDown();
    at(0.5);
    ASSERT_EQ(sessions.sessions().size(), 1u);
    EXPECT_EQ(sessions.last()->options.vocabulary, words.mid(0, 1000));
    fnUp();
    at(2); // the dictation runs out before the fixture goes
}

// ---- failures ----

using DictationFailures = DictationControllerTest;

TEST_F(DictationFailures, SignedOutCredentialFailsTheDictation) {
    service->tokenAnswers.push_back(
        Answer<TavloService::DictationToken>::failing(TavloService::ServiceError::signedOut()));
    hold(0, 1);
    at(2);
    EXPECT_EQ(linesStarting(u"gemini "_s), QStringList(u"gemini failed: sign in to Tavlo in Settings"_s));
    const auto failures = callsNamed(u"showFailure"_s);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].what, u"Dictation"_s);
    EXPECT_EQ(failures[0].error, u"sign in to Tavlo in Settings"_s);
    EXPECT_TRUE(sessions.sessions().empty());
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_EQ(changes, 3);
}

TEST_F(DictationFailures, TranscriptTimeOutClosesTheSession) {
    sessions.finishAnswers().push_back(
        Answer<QString>::failing(GeminiLiveError(GeminiLiveError::Kind::timeout, u"setup"_s)));
    hold(0, 1);
    at(2);
    EXPECT_EQ(linesStarting(u"gemini "_s), QStringList(u"gemini failed: Gemini timed out: setup"_s));
    ASSERT_EQ(sessions.sessions().size(), 1u);
    const auto names = sessions.last()->names();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last(), u"close"_s);
    EXPECT_EQ(sessions.last()->events.last().at, sessions.last()->events[names.indexOf(u"finish"_s)].at);
    const auto finish = sessions.last()->events[names.indexOf(u"finish"_s)];
    EXPECT_DOUBLE_EQ(finish.timeout, 6);
    EXPECT_DOUBLE_EQ(finish.at, 1.25);
    ASSERT_EQ(callsNamed(u"showFailure"_s).size(), 1);
    EXPECT_EQ(callsNamed(u"showFailure"_s)[0].error, u"Gemini timed out: setup"_s);
    EXPECT_EQ(controller->phase(), Phase::idle());
}

TEST_F(DictationFailures, RefusedStartSkipsTheTranscript) {
    sessions.startAnswers().push_back(
        Answer<Testing::Unit>::failing(GeminiLiveError(GeminiLiveError::Kind::connection, u"refused"_s)));
    hold(0, 1);
    at(2);
    EXPECT_EQ(linesStarting(u"gemini "_s), QStringList(u"gemini failed: Gemini connection: refused"_s));
    ASSERT_EQ(sessions.sessions().size(), 1u);
    EXPECT_FALSE(sessions.last()->names().contains(u"finish"_s));
    EXPECT_EQ(sessions.last()->names().last(), u"close"_s);
    ASSERT_EQ(callsNamed(u"showFailure"_s).size(), 1);
    EXPECT_EQ(callsNamed(u"showFailure"_s)[0].error, u"Gemini connection: refused"_s);
    EXPECT_EQ(controller->phase(), Phase::idle());
}

TEST_F(DictationFailures, CancelledWhileFinishingShowsNoFailure) {
    sessions.finishAnswers().push_back(
        Answer<QString>::failing(GeminiLiveError(GeminiLiveError::Kind::timeout, u"setup"_s)).heldBack());
    hold(0, 1);
    at(1.5);
    ASSERT_EQ(controller->phase(), Phase::finishing());
    escape();
    EXPECT_EQ(controller->phase(), Phase::idle());
    ASSERT_TRUE(sessions.release());
    at(2);
    EXPECT_EQ(linesStarting(u"gemini "_s), QStringList(u"gemini failed: Gemini timed out: setup"_s));
    EXPECT_TRUE(callsNamed(u"showFailure"_s).isEmpty());
    EXPECT_EQ(callsNamed(u"showCancelled"_s).size(), 1);
    EXPECT_EQ(changes, 3); // begin, stop, cancel
}

// A session that gives up sending from its third block on, as a dead socket does, and otherwise
// behaves as the scripted one it wraps.
class DyingSession final : public GeminiLiveSession {
public:
    DyingSession(std::unique_ptr<GeminiLiveSession> inner, Clock &clock, int *sends)
        : GeminiLiveSession(GeminiLiveCredential{}, GeminiLiveOptions{}, clock), m_inner(std::move(inner)),
          m_sends(sends) {}
    QCoro::Task<> start() override { return m_inner->start(); }
    QCoro::Task<> send(std::vector<float> samples) override {
        if (++*m_sends >= 3)
            throw GeminiLiveError(GeminiLiveError::Kind::connection, u"the socket is closed"_s);
        return m_inner->send(std::move(samples));
    }
    QCoro::Task<QString> finish(double timeoutSeconds) override { return m_inner->finish(timeoutSeconds); }
    void close() override { m_inner->close(); }

private:
    std::unique_ptr<GeminiLiveSession> m_inner;
    int *m_sends;
};

class DictationDeadSocket : public DictationControllerTest {
protected:
    LiveSessionFactory makeSession() override {
        return [this, inner = sessions.factory()](GeminiLiveCredential credential, GeminiLiveOptions options) {
            return std::unique_ptr<GeminiLiveSession>(
                std::make_unique<DyingSession>(inner(std::move(credential), std::move(options)), clock, &sends));
        };
    }
    int sends = 0;
};

TEST_F(DictationDeadSocket, StopsSendingAndStillFinishes) {
    fnDown();
    at(0.5);
    // five tapped blocks of the microphone
    ASSERT_TRUE(audio.feed(frames(5 * MicrophoneCapture::tapBufferFrames)));
    at(1);
    fnUp();
    at(2);
    EXPECT_EQ(sends, 3);
    ASSERT_EQ(sessions.sessions().size(), 1u);
    EXPECT_EQ(sessions.last()->names().count(u"send"_s), 2);
    EXPECT_TRUE(sessions.last()->names().contains(u"finish"_s));
    EXPECT_EQ(controller->phase(), Phase::idle());
}

} // namespace
