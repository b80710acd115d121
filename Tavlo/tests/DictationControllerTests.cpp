#include <QTest>

#include "Tavlo/Controllers/DictationController.h"

#include "EngineKit/GeminiLive.h"
#include "Platform/AXText.h"
#include "Platform/KeyCodes.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/System/Log.h"
#include "Testing/App/ControllerFixture.h"

#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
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
        service->signIn();
        controller = std::make_unique<DictationController>(*store, *service, desktop, clock, indicator, audio.factory(),
                                                           makeSession(), sounds, notifications);
        controller->isSignedIn = [this] { return service->hasSession(); };
        controller->onChange = [this] { ++changes; };
        QObject::connect(&notifications, &Notifications::tavloOpenSettings, &receiver, [this] { ++openedSettings; });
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
    QStringList indicator; // the names of the indicator's calls, in order (an empty transcript is nothing heard)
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
     {u"show"_s, u"show"_s, u"showNothingHeard"_s}},
    {"double tap, then a press stops it",
     {{0, Key::down, armed},
      {0.05, Key::feed},
      {0.1, Key::up},
      {0.3, Key::down, handsFree},
      {0.4, Key::up, handsFree},
      {0.45, Key::none, handsFree, true},
      {5, Key::down, handsFree, true}, // stops once the press proved to be no chord
      {5.1, Key::up, finishing},
      {6, Key::none, idle, false},
      {8, Key::none, idle, false}},
     3,
     {{0.3, Sound::start}, {5.1, Sound::stop}},
     1,
     true,
     {u"show"_s, u"show"_s, u"showNothingHeard"_s}},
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
     {u"show"_s, u"show"_s, u"showNothingHeard"_s}},
    {"second press after the expiry, tapped, then a third",
     {{0, Key::down},
      {0.1, Key::up},
      {0.42, Key::down},
      {0.45, Key::none, idle},
      {0.5, Key::up, idle},
      {0.6, Key::down, handsFree, true},
      {0.7, Key::up, handsFree},
      {2, Key::down, handsFree},
      {2.1, Key::up, finishing},
      {3, Key::none, idle, false}},
     3,
     {{0.6, Sound::start}, {2.1, Sound::stop}},
     1,
     false,
     {u"show"_s, u"show"_s, u"showNothingHeard"_s}},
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
     {u"show"_s, u"show"_s, u"showNothingHeard"_s}},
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

INSTANTIATE_TEST_SUITE_P(Cases, KeyGrammar, ::testing::ValuesIn(grammarCases), [](const auto &row) {
    std::string name;
    for (const char *p = row.param.name; *p; ++p)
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
    fnDown(); // stops at its release; held on
    at(3);
    EXPECT_EQ(controller->phase(), Phase::recording(true));
    fnUp();
    at(5);
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_FALSE(audio.isCapturing());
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

// cancel() closes the session; the stale finishing task, which waited for the same start, must not
// close it again.
TEST_F(DictationKeys, EscapeAfterTheStopClosesTheSessionOnce) {
    service->tokenAnswers.push_back(service->standingToken.heldBack());
    hold(0, 2);
    at(3);
    escape();
    at(4);
    ASSERT_TRUE(service->release());
    at(5);
    ASSERT_EQ(sessions.sessions().size(), 1u);
    EXPECT_EQ(sessions.last()->names(), (QStringList{u"start"_s, u"close"_s}));
    EXPECT_EQ(controller->phase(), Phase::idle());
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

// An application started before accessibility was switched on can't be read: its field (a
// password field too) is unknown, and the dictation goes ahead as for any unreadable field.
TEST_F(DictationBegin, AnUnseenApplicationsFieldIsLoggedAsUnknownAndTheDictationGoesAhead) {
    editor->focusField(SimField::password());
    editor->exposure = SimApp::FocusExposure::never;
    desktop.setUnseenApplications({editor->pid()});
    fnDown();
    at(0.3);
    EXPECT_TRUE(controller->phase().isRecording());
    EXPECT_EQ(linesStarting(u"begin "_s),
              QStringList(u"begin handsFree=false app=org.example.editor field=unknown (the app isn't on the "
                          u"accessibility bus) accessibility=true context=other tone=formal cleanup=light"_s));
    fnUp();
    at(2);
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

// A real application answers the reads of its focused element later, each in its own time and
// out of the order they were asked in (a role that takes a second call, an element that goes);
// the dictation ends as it would with answers at once, whatever the order.
enum class MidRead { nothing, focusMoves, applicationQuits };

struct LateReadCase {
    const char *name;
    const char *role; // the element's own role; none: a text area
    int roleMs;       // how long the field takes to answer its role
    int subroleMs;    // and its subrole (the password check asks both)
    bool password;
    MidRead midRead;   // at 155 ms: after the lookup (at 150 ms) sent its reads, before any answer
    const char *field; // how the begin line's field starts ("": whatever the quit left)
    bool recording;    // the dictation goes ahead
};

class DictationLateReads : public DictationControllerTest, public ::testing::WithParamInterface<LateReadCase> {};

TEST_P(DictationLateReads, EndAsTheyWouldAtOnce) {
    const LateReadCase &c = GetParam();
    sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
    SimField &field = editor->focusField(c.password ? SimField::password() : SimField{});
    if (c.role)
        field.role = QString::fromUtf8(c.role); // made at run time, as a role read from the bus is
    field.answerDelays[AXName::role] = Clock::milliseconds(c.roleMs);
    field.answerDelays[AXName::subrole] = Clock::milliseconds(c.subroleMs);
    fnDown();
    at(0.155);
    if (c.midRead == MidRead::focusMoves)
        editor->focusField();
    else if (c.midRead == MidRead::applicationQuits)
        desktop.quit(*editor);
    at(0.3);
    EXPECT_EQ(controller->phase().isRecording(), c.recording);
    const QStringList begun = linesStarting(u"begin "_s);
    ASSERT_EQ(begun.size(), 1);
    EXPECT_TRUE(begun[0].contains(u" field="_s + QString::fromUtf8(c.field))) << begun[0].toStdString();
    at(1);
    fnUp();
    at(8);
    EXPECT_EQ(controller->phase(), Phase::idle());
    if (c.password) {
        EXPECT_EQ(indicator.last(u"show"_s)->state,
                  PillState::problem(u"That's a password field. Tavlo doesn't listen there."_s));
        EXPECT_TRUE(sessions.sessions().empty());
    } else if (c.midRead == MidRead::nothing) {
        EXPECT_EQ(field.value, u"Hello there."_s);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DictationLateReads,
    ::testing::Values(
        LateReadCase{"RoleBeforeSubrole", nullptr, 10, 30, false, MidRead::nothing, "AXTextArea", true},
        LateReadCase{"SubroleBeforeRole", nullptr, 30, 10, false, MidRead::nothing, "AXTextArea", true},
        LateReadCase{"BothTogether", nullptr, 20, 20, false, MidRead::nothing, "AXTextArea", true},
        LateReadCase{"AButtonRoleBeforeSubrole", "atspi:push button", 10, 30, false, MidRead::nothing,
                     "atspi:push button", true},
        LateReadCase{"AButtonSubroleBeforeRole", "atspi:push button", 30, 10, false, MidRead::nothing,
                     "atspi:push button", true},
        LateReadCase{"ASectionBothTogether", "atspi:section", 20, 20, false, MidRead::nothing, "atspi:section", true},
        LateReadCase{"PasswordRoleBeforeSubrole", nullptr, 10, 30, true, MidRead::nothing, "AXTextField", false},
        LateReadCase{"PasswordSubroleBeforeRole", nullptr, 30, 10, true, MidRead::nothing, "AXTextField", false},
        LateReadCase{"TheFocusMovesMidRead", "atspi:push button", 10, 30, false, MidRead::focusMoves,
                     "atspi:push button", true},
        LateReadCase{"TheApplicationQuitsMidRead", nullptr, 10, 30, false, MidRead::applicationQuits, "", true}),
    [](const auto &row) { return std::string(row.param.name); });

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
    [](const auto &row) { return std::string(row.param.name); });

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

// A live session that can't be opened ends the recording the moment that is known, while the key
// is still down: nothing said from then on could reach anyone.
struct OpenFailureCase {
    const char *name;
    std::function<void(Testing::ScriptedService &, ScriptedSessions &)> arrange;
    QString shown;  // the error's sentence, which the indicator puts after "Dictation failed: "
    QString logged; // after "gemini failed: "
    bool sessionMade;
};
void PrintTo(const OpenFailureCase &c, std::ostream *os) { *os << c.name; }

class DictationOpenFailures : public DictationControllerTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(DictationOpenFailures, StopTheRecordingAtOnceWithTheKeyStillDown) {
    const OpenFailureCase &c = GetParam();
    c.arrange(*service, sessions);
    at(0);
    fnDown();
    at(0.5);
    ASSERT_EQ(controller->phase(), held) << "the session hasn't failed yet";
    if (c.sessionMade)
        ASSERT_TRUE(sessions.release());
    else
        ASSERT_TRUE(service->release());
    at(0.6);

    // before the release: the key is still down
    EXPECT_EQ(controller->phase(), idle);
    EXPECT_FALSE(audio.isCapturing());
    const auto failures = callsNamed(u"showFailure"_s);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].what, u"Dictation"_s);
    EXPECT_EQ(failures[0].error, c.shown);
    EXPECT_LE(failures[0].at, 0.55);
    EXPECT_EQ(linesStarting(u"gemini "_s), QStringList(u"gemini failed: "_s + c.logged));
    EXPECT_EQ(sessions.sessions().size(), c.sessionMade ? 1u : 0u);
    if (c.sessionMade) {
        EXPECT_FALSE(sessions.last()->names().contains(u"finish"_s));
        EXPECT_EQ(sessions.last()->names().last(), u"close"_s);
    }

    // the release finds nothing to stop, and nothing is said twice
    fnUp();
    at(3);
    EXPECT_EQ(callsNamed(u"showFailure"_s).size(), 1);
    EXPECT_EQ(callsNamed(u"show"_s).size(), 1) << "only the listening state was shown";
    EXPECT_EQ(played(), (QList<RecordingSounds::Played>{{0.15, Sound::start}}));
    EXPECT_EQ(changes, 2); // begin, and the return to idle
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DictationOpenFailures,
    ::testing::Values(
        OpenFailureCase{
            "signedOut",
            [](auto &service, auto &) {
                service.tokenAnswers.push_back(
                    Answer<TavloService::DictationToken>::failing(TavloService::ServiceError::signedOut()).heldBack());
            },
            u"sign in to Tavlo in Settings"_s, u"sign in to Tavlo in Settings"_s, false},
        OpenFailureCase{"unreachable",
                        [](auto &, auto &sessions) {
                            sessions.startAnswers().push_back(
                                Answer<Testing::Unit>::failing(GeminiLiveError(GeminiLiveError::Kind::connection,
                                                                               u"Connection refused"_s,
                                                                               GeminiLiveError::Reason::unreachable))
                                    .heldBack());
                        },
                        u"Can't reach the speech service. Check your connection."_s,
                        u"Gemini connection: Connection refused"_s, true},
        OpenFailureCase{"credentialRefused",
                        [](auto &, auto &sessions) {
                            sessions.startAnswers().push_back(
                                Answer<Testing::Unit>::failing(
                                    GeminiLiveError(GeminiLiveError::Kind::connection,
                                                    u"the speech service refused the connection (HTTP 401)"_s,
                                                    GeminiLiveError::Reason::credentialRefused))
                                    .heldBack());
                        },
                        u"Your sign-in expired."_s,
                        u"Gemini connection: the speech service refused the connection (HTTP 401)"_s, true},
        OpenFailureCase{"setupNeverAnswered",
                        [](auto &, auto &sessions) {
                            sessions.startAnswers().push_back(
                                Answer<Testing::Unit>::failing(
                                    GeminiLiveError(GeminiLiveError::Kind::timeout, u"no setupComplete after 8 s"_s))
                                    .heldBack());
                        },
                        u"The speech service didn't answer in time."_s,
                        u"Gemini timed out: no setupComplete after 8 s"_s, true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(DictationFailures, AHandsFreeRecordingWhoseSessionFailsEndsByItself) {
    sessions.startAnswers().push_back(Answer<Testing::Unit>::failing(
        GeminiLiveError(GeminiLiveError::Kind::connection, u"refused"_s, GeminiLiveError::Reason::refused)));
    hold(0, 0.1);
    hold(0.2, 0.25);
    at(1);
    EXPECT_EQ(controller->phase(), idle);
    EXPECT_FALSE(audio.isCapturing());
    ASSERT_EQ(callsNamed(u"showFailure"_s).size(), 1);
    EXPECT_EQ(callsNamed(u"showFailure"_s)[0].error, u"The speech service refused the connection."_s);
    // the next press starts a new dictation rather than stopping the failed one
    hold(2, 2.05);
    EXPECT_EQ(controller->phase(), armed);
}

// A session that opened and fails later is reported when the recording ends, as before.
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
    EXPECT_EQ(finish.timeout, std::chrono::seconds(6));
    EXPECT_DOUBLE_EQ(finish.at, 1.25);
    ASSERT_EQ(callsNamed(u"showFailure"_s).size(), 1);
    EXPECT_EQ(callsNamed(u"showFailure"_s)[0].error, u"The speech service didn't answer in time."_s);
    EXPECT_GE(callsNamed(u"showFailure"_s)[0].at, 1.25);
    EXPECT_EQ(controller->phase(), Phase::idle());
}

// Released before the session's start failed: the finishing task reports it.
TEST_F(DictationFailures, AStartThatFailsAfterTheReleaseIsReportedOnce) {
    sessions.startAnswers().push_back(
        Answer<Testing::Unit>::failing(GeminiLiveError(GeminiLiveError::Kind::connection, u"refused"_s)).heldBack());
    hold(0, 1);
    at(1.5);
    ASSERT_EQ(controller->phase(), finishing);
    ASSERT_TRUE(sessions.release());
    at(2);
    ASSERT_EQ(callsNamed(u"showFailure"_s).size(), 1);
    EXPECT_EQ(linesStarting(u"gemini "_s), QStringList(u"gemini failed: Gemini connection: refused"_s));
    EXPECT_FALSE(sessions.last()->names().contains(u"finish"_s));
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
    // cancel() closed the session; the failing finish must not close it again
    EXPECT_EQ(sessions.last()->names().count(u"close"_s), 1);
}

// A session that gives up sending from its third block on, as a dead socket does, and otherwise
// behaves as the scripted one it wraps.
class DyingSession final : public LiveSession {
public:
    DyingSession(std::unique_ptr<LiveSession> inner, int *sends) : m_inner(std::move(inner)), m_sends(sends) {}
    QCoro::Task<> start() override { return m_inner->start(); }
    QCoro::Task<> send(std::vector<float> samples) override {
        if (++*m_sends >= 3)
            throw GeminiLiveError(GeminiLiveError::Kind::connection, u"the socket is closed"_s);
        return m_inner->send(std::move(samples));
    }
    QCoro::Task<QString> finish(Clock::Duration timeout) override { return m_inner->finish(timeout); }
    void close() override { m_inner->close(); }

private:
    std::unique_ptr<LiveSession> m_inner;
    int *m_sends;
};

class DictationDeadSocket : public DictationControllerTest {
protected:
    LiveSessionFactory makeSession() override {
        return [this, inner = sessions.factory()](GeminiLiveCredential credential, GeminiLiveOptions options) {
            return std::unique_ptr<LiveSession>(
                std::make_unique<DyingSession>(inner(std::move(credential), std::move(options)), &sends));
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

// ---- from transcript to typed text ----

class DictationDelivery : public DictationControllerTest {
protected:
    // The Editor counts as a personal application (casual tone, abbreviations on by default).
    void makeEditorPersonal() {
        editSettings([](AppStore::Settings &s) { s.styleApps[u"personal"_s] = QStringList{u"org.example.editor"_s}; });
    }
    // One held dictation from 0 s to 1 s whose session hears `transcript`; time then runs to `until`.
    void dictate(const QString &transcript, double until = 3) {
        sessions.finishAnswers().push_back(Answer<QString>::with(transcript));
        hold(0, 1);
        at(until);
    }
    QString typed() const { return editor->focusedField()->value; }
};

TEST_F(DictationDelivery, PersonalContextTypesTheStyledText) {
    makeEditorPersonal();
    dictate(u"Um, hello there."_s);
    EXPECT_EQ(linesStarting(u"gemini "_s), QStringList(u"gemini done: 12 chars"_s));
    EXPECT_EQ(typed(), u"Hello there"_s);
    ASSERT_EQ(store->history().size(), 1);
    const AppStore::HistoryItem &item = store->history()[0];
    EXPECT_EQ(item.kind, AppStore::HistoryItem::Kind::dictation);
    EXPECT_EQ(item.text, u"Hello there"_s);
    EXPECT_EQ(item.original, u"Hello there."_s);
    EXPECT_EQ(item.app, u"Editor"_s);
    EXPECT_FALSE(item.id.isNull());
    ASSERT_TRUE(item.seconds.has_value());
    EXPECT_GT(*item.seconds, 1.0);
    EXPECT_LT(*item.seconds, 3.0);
    EXPECT_EQ(linesStarting(u"insert: "_s),
              QStringList(u"insert: inserted into org.example.editor field=AXTextArea accessibility=true"_s));
    EXPECT_EQ(callsNamed(u"showInserted"_s).size(), 1);
    EXPECT_EQ(controller->phase(), Phase::idle());
}

// The focus is followed from the key's press until the insertion is prepared, not while the
// transcript is awaited or pasted (following costs the target application a message to the
// registry for each of its changes, the paste's among them); the insertion confirms the prepared
// field with a look of its own.
TEST_F(DictationDelivery, TheFocusIsFollowedOnlyUntilTheInsertionIsPrepared) {
    sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
    EXPECT_EQ(desktop.focusFollowers(), 0);
    at(0);
    fnDown();
    at(0.5);
    EXPECT_EQ(desktop.focusFollowers(), 1) << "while the key is held";
    at(1);
    fnUp();
    at(1.05);
    EXPECT_EQ(controller->phase(), Phase::finishing());
    EXPECT_EQ(desktop.focusFollowers(), 0) << "prepared while the transcript is awaited";
    at(3);
    EXPECT_EQ(typed(), u"Hello there."_s);
    EXPECT_EQ(desktop.focusFollowers(), 0);
}

TEST_F(DictationDelivery, OtherContextKeepsTheCleanedText) {
    dictate(u"Um, hello there."_s);
    EXPECT_EQ(typed(), u"Hello there."_s);
    ASSERT_EQ(store->history().size(), 1);
    EXPECT_EQ(store->history()[0].original, std::nullopt);
}

TEST_F(DictationDelivery, CleanupNoneKeepsHesitations) {
    makeEditorPersonal();
    editSettings([](AppStore::Settings &s) { s.cleanup = CleanupLevel::none; });
    dictate(u"Um, hello there."_s);
    EXPECT_EQ(typed(), u"Um, hello there"_s);
}

namespace {

// ---- chords with the dictation key ----

// The simulated desktop's dictation key is fn; on Linux it is a key people use in chords (Right
// Ctrl with A). Every row's session would hear "Hello there", so a row that types nothing shows
// the chord kept the dictation from happening.
enum class Act { fnDown, fnUp, a, t, shiftDown, shiftUp, commandDown, commandUp, click, escape };

struct ChordCase {
    const char *name;
    std::vector<std::pair<double, Act>> acts;
    QString typed;
    int cancelledShown = 0;
};

const std::vector<ChordCase> chordCases = {
    {"fn+A before the hold", {{0, Act::fnDown}, {0.05, Act::a}, {0.5, Act::fnUp}}, u""_s},
    {"fn+A during the hold", {{0, Act::fnDown}, {0.5, Act::a}, {1, Act::fnUp}}, u""_s},
    {"fn+Shift+T",
     {{0, Act::fnDown}, {0.3, Act::shiftDown}, {0.4, Act::t}, {0.5, Act::shiftUp}, {1, Act::fnUp}},
     u""_s},
    {"fn+Shift alone", {{0, Act::fnDown}, {0.3, Act::shiftDown}, {0.4, Act::shiftUp}, {1, Act::fnUp}}, u""_s},
    {"fn with a mouse click", {{0, Act::fnDown}, {0.5, Act::click}, {1, Act::fnUp}}, u""_s},
    {"fn+Command+A",
     {{0, Act::fnDown}, {0.3, Act::commandDown}, {0.4, Act::a}, {0.5, Act::commandUp}, {1, Act::fnUp}},
     u""_s},
    {"double tap whose second press is a chord",
     {{0, Act::fnDown}, {0.1, Act::fnUp}, {0.3, Act::fnDown}, {0.5, Act::a}, {0.6, Act::fnUp}},
     u""_s},
    {"a chord's release is no tap",
     {{0, Act::fnDown}, {0.05, Act::a}, {0.1, Act::fnUp}, {0.2, Act::fnDown}, {1.2, Act::fnUp}},
     u"Hello there."_s},
    {"plain hold", {{0, Act::fnDown}, {1, Act::fnUp}}, u"Hello there."_s},
    {"double tap",
     {{0, Act::fnDown}, {0.1, Act::fnUp}, {0.3, Act::fnDown}, {0.4, Act::fnUp}, {1, Act::fnDown}, {1.1, Act::fnUp}},
     u"Hello there."_s},
    {"escape during the hold", {{0, Act::fnDown}, {0.5, Act::escape}, {1, Act::fnUp}}, u""_s, 1},
};

void PrintTo(const ChordCase &c, std::ostream *os) { *os << c.name; }

class DictationChords : public DictationDelivery, public ::testing::WithParamInterface<ChordCase> {};

TEST_P(DictationChords, ChordsStartNothingAndTypeNothing) {
    const ChordCase &c = GetParam();
    sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
    for (const auto &[when, act] : c.acts) {
        at(when);
        switch (act) {
        case Act::fnDown:
            fnDown();
            break;
        case Act::fnUp:
            fnUp();
            break;
        case Act::a:
            desktop.pressKey(KeyCodes::a);
            break;
        case Act::t:
            desktop.pressKey(17); // T
            break;
        case Act::shiftDown:
            desktop.pressModifier(KeyCodes::shift);
            break;
        case Act::shiftUp:
            desktop.releaseModifier(KeyCodes::shift);
            break;
        case Act::commandDown:
            desktop.pressModifier(KeyCodes::command);
            break;
        case Act::commandUp:
            desktop.releaseModifier(KeyCodes::command);
            break;
        case Act::click:
            desktop.click();
            break;
        case Act::escape:
            escape();
            break;
        }
    }
    at(c.acts.back().first + 3);
    EXPECT_EQ(typed(), c.typed);
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_FALSE(audio.isCapturing());
    EXPECT_EQ(callsNamed(u"showCancelled"_s).size(), c.cancelledShown);
    EXPECT_TRUE(callsNamed(u"showFailure"_s).isEmpty());
    if (c.typed.isEmpty()) {
        EXPECT_TRUE(store->history().isEmpty());
        // a pill shown for the hold is taken away again
        if (!indicator.calls.isEmpty() && c.cancelledShown == 0) {
            EXPECT_EQ(indicator.calls.back().name, u"hide"_s);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DictationChords, ::testing::ValuesIn(chordCases), [](const auto &row) {
    std::string name;
    for (const char *p = row.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The press that would stop a hands-free recording becomes a chord (Right Ctrl+A selects the
// field): the text must not replace what the chord selected. The recording goes on until a plain
// press stops it, and only then is it typed.
TEST_F(DictationDelivery, APressStoppingHandsFreeThatBecomesAChordStopsNothing) {
    sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
    fnDown(); // a double tap
    at(0.1);
    fnUp();
    at(0.3);
    fnDown();
    at(0.4);
    fnUp();
    for (const double holdSeconds : {0.1, 1.0}) { // the chord before and after a hold would begin
        SCOPED_TRACE(holdSeconds);
        at(now() + 1);
        fnDown();
        at(now() + holdSeconds);
        desktop.pressKey(KeyCodes::a);
        at(now() + 0.1);
        fnUp();
        at(now() + 3);
        EXPECT_EQ(controller->phase(), Phase::recording(true));
        EXPECT_TRUE(audio.isCapturing());
        EXPECT_EQ(typed(), u""_s);
        EXPECT_TRUE(callsNamed(u"hide"_s).isEmpty());
    }
    fnDown();
    at(now() + 0.1);
    fnUp();
    at(now() + 3);
    EXPECT_EQ(typed(), u"Hello there."_s);
    EXPECT_EQ(controller->phase(), Phase::idle());
    EXPECT_EQ(store->history().size(), 1);
    EXPECT_EQ(sessions.sessions().size(), 1u);
}

} // namespace

// Hesitations alone clean to nothing or to a lone mark: nothing heard either way.
TEST_F(DictationDelivery, NothingSaidIsNothingHeard) {
    for (const QString &transcript : {u"Um, uh, hmm"_s, u"Um, uh."_s, u""_s}) {
        SCOPED_TRACE(transcript.toStdString());
        const int before = int(callsNamed(u"showNothingHeard"_s).size());
        sessions.finishAnswers().push_back(Answer<QString>::with(transcript));
        hold(now() + 1, now() + 2);
        at(now() + 2);
        EXPECT_EQ(int(callsNamed(u"showNothingHeard"_s).size()), before + 1);
        EXPECT_TRUE(store->history().isEmpty());
        EXPECT_EQ(typed(), QString());
        EXPECT_TRUE(linesStarting(u"insert: "_s).isEmpty());
        EXPECT_EQ(controller->phase(), Phase::idle());
    }
}

TEST_F(DictationDelivery, MarkNextToWordsIsTyped) {
    editSettings([](AppStore::Settings &s) { s.cleanup = CleanupLevel::none; });
    dictate(u"Yes!"_s);
    EXPECT_EQ(typed(), u"Yes!"_s);
}

enum class Before { nothing, switchApplications, revokeAccessibility, historyOff }; // what happens before the stop

struct OutcomeCase {
    const char *name;
    Before before;
    bool typed;
    bool recorded;
    bool problem; // the clipboard reason for 5 s
    int openedSettings;
};

class DictationOutcomes : public DictationDelivery, public ::testing::WithParamInterface<OutcomeCase> {
protected:
    void switchApplications() {
        SimApp &other = desktop.launch(u"org.example.other"_s, u"Other"_s);
        other.focusField();
        desktop.activate(&other);
    }
};

TEST_P(DictationOutcomes, FeedbackHistoryAndField) {
    const OutcomeCase &c = GetParam();
    sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
    at(0);
    fnDown();
    at(0.8);
    switch (c.before) {
    case Before::nothing:
        break;
    case Before::switchApplications:
        switchApplications();
        break;
    case Before::revokeAccessibility:
        desktop.setAccessibilityTrusted(false);
        break;
    case Before::historyOff:
        editSettings([](AppStore::Settings &s) { s.keepHistory = false; });
        break;
    }
    at(1);
    fnUp();
    at(3);
    EXPECT_EQ(editor->pastedTexts.contains(u"Hello there."_s), c.typed);
    EXPECT_EQ(store->history().size(), c.recorded ? 1 : 0);
    EXPECT_EQ(openedSettings, c.openedSettings);
    EXPECT_TRUE(callsNamed(u"showFailure"_s).isEmpty());
    if (c.problem) {
        const auto *shown = indicator.last(u"show"_s);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->state->kind(), PillState::Case::problem);
        EXPECT_EQ(shown->seconds, 5);
        EXPECT_TRUE(callsNamed(u"showInserted"_s).isEmpty());
    } else {
        EXPECT_EQ(callsNamed(u"showInserted"_s).size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DictationOutcomes,
    ::testing::Values(OutcomeCase{"inserted", Before::nothing, true, true, false, 0},
                      OutcomeCase{"switchedApplications", Before::switchApplications, false, true, true, 0},
                      OutcomeCase{"noAccessibility", Before::revokeAccessibility, false, true, true, 1},
                      OutcomeCase{"historyOff", Before::historyOff, true, false, false, 0}),
    [](const auto &row) { return std::string(row.param.name); });

// The text was typed and recorded: the log says so although the dictation was cancelled meanwhile.
TEST_F(DictationDelivery, AnInsertionFinishedAfterEscapeIsLogged) {
    sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s).heldBack());
    hold(0, 1);
    at(2);
    ASSERT_TRUE(sessions.release());
    // the paste is out and its field watched
    at(2.01);
    ASSERT_EQ(store->history().size(), 1);
    ASSERT_TRUE(linesStarting(u"insert: "_s).isEmpty());
    escape();
    at(4);
    EXPECT_EQ(typed(), u"Hello there."_s);
    EXPECT_EQ(linesStarting(u"insert: "_s),
              QStringList(u"insert: inserted into org.example.editor field=AXTextArea accessibility=true"_s));
    EXPECT_TRUE(callsNamed(u"showInserted"_s).isEmpty()) << "the cancel is what the pill showed last";
}

// The clipboard's reason is logged as the outcome's form.
TEST_F(DictationDelivery, AnInsertionLeftOnTheClipboardLogsItsReason) {
    sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
    fnDown();
    at(0.8);
    desktop.setAccessibilityTrusted(false);
    at(1);
    fnUp();
    at(3);
    const QStringList lines = linesStarting(u"insert: "_s);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(u"insert: copied(reason: "_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(u" accessibility=false"_s)) << lines[0].toStdString();
}

TEST_F(DictationDelivery, FailureShowsOnlyTheFailure) {
    sessions.finishAnswers().push_back(
        Answer<QString>::failing(GeminiLiveError(GeminiLiveError::Kind::timeout, u"setup"_s)));
    hold(0, 1);
    at(3);
    EXPECT_EQ(callsNamed(u"showFailure"_s).size(), 1);
    EXPECT_TRUE(store->history().isEmpty());
    EXPECT_TRUE(linesStarting(u"insert: "_s).isEmpty());
}

TEST_F(DictationDelivery, PassSeesTheCleanedTextAndStyleFollowsIt) {
    makeEditorPersonal();
    std::optional<std::tuple<QString, CleanupLevel, StyleContext>> seen;
    controller->transform = [&seen](QString text, CleanupLevel cleanup,
                                    StyleContext context) -> QCoro::Task<DictationController::Refined> {
        seen = {text, cleanup, context};
        co_return DictationController::Refined{u"Hello there!"_s};
    };
    dictate(u"Um, hello there."_s);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, std::make_tuple(u"Hello there."_s, CleanupLevel::light, StyleContext::personal));
    ASSERT_EQ(store->history().size(), 1);
    EXPECT_EQ(store->history()[0].text, u"Hello there!"_s);
    EXPECT_EQ(store->history()[0].original, u"Hello there."_s);
}

// The log keeps the count only; the words appear while the session trace is on.
TEST_F(DictationDelivery, LogLineShowsTheWordsOnlyWhenTracing) {
    struct Case {
        std::optional<QByteArray> flag;
        QString line;
    };
    for (const Case &c : {Case{std::nullopt, u"gemini done: 12 chars"_s}, Case{"0", u"gemini done: 12 chars"_s},
                          Case{"1", u"gemini done: 12 chars \"Hello there.\""_s}}) {
        SCOPED_TRACE(c.line.toStdString());
        if (c.flag)
            qputenv("TAVLO_GEMINI_DEBUG", *c.flag);
        else
            qunsetenv("TAVLO_GEMINI_DEBUG");
        Log::resetForTesting(&clock);
        sessions.finishAnswers().push_back(Answer<QString>::with(u"Um, hello there."_s));
        hold(now() + 1, now() + 2);
        at(now() + 2);
        ASSERT_FALSE(linesStarting(u"gemini "_s).isEmpty());
        EXPECT_EQ(linesStarting(u"gemini "_s).last(), c.line);
        if (!c.flag || *c.flag != "1") {
            for (const QString &line : Testing::logLines())
                EXPECT_FALSE(line.contains(u"ello"_s)) << line.toStdString();
        }
    }
    qunsetenv("TAVLO_GEMINI_DEBUG");
}

// A pass that waits until released, then answers with a change and its "Done" action, or with
// a failure message.
class DictationRefine : public DictationDelivery {
protected:
    void SetUp() override {
        DictationDelivery::SetUp();
        controller->transform = [this](QString text, CleanupLevel, StyleContext) -> QCoro::Task<Refined> {
            co_await clock.sleep(Clock::seconds(passSeconds));
            co_return answer(text);
        };
    }
    using Refined = DictationController::Refined;

    AppStore::Change change() const {
        return {u"polish"_s,
                u"Polish"_s,
                u"Hello there."_s,
                u"Hello there!"_s,
                QDateTime(QDate(2026, 5, 1), QTime(9, 30), Qt::UTC),
                std::nullopt};
    }
    Refined withChange(const QString &) {
        return Refined{u"Hello there!"_s, change(), [this] { ++changesShown; }, std::nullopt};
    }
    static Refined withMessage(const QString &text) {
        return Refined{text, std::nullopt, nullptr, u"The polish didn't run."_s};
    }
    QList<Testing::RecordingIndicator::Call> shownAfter(double t) const {
        QList<Testing::RecordingIndicator::Call> out;
        for (const auto &call : indicator.calls)
            if (call.at > t && call.name == u"show"_s)
                out << call;
        return out;
    }

    // the pass starts at 1.25 s (after the tail) and returns at 2.25 s
    double passSeconds = 1;
    std::function<Refined(const QString &)> answer = [this](const QString &text) { return withChange(text); };
    int changesShown = 0;
};

TEST_F(DictationRefine, CancelledPassAppliesNothing) {
    for (bool message : {false, true}) {
        SCOPED_TRACE(message);
        if (message)
            answer = withMessage;
        const double start = now() + 1;
        const auto before = store->lastChange();
        sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
        hold(start, start + 1);
        at(start + 1.5);
        ASSERT_EQ(controller->phase(), Phase::finishing());
        escape();
        at(start + 4);
        EXPECT_EQ(store->lastChange(), before);
        EXPECT_TRUE(shownAfter(start + 1.5).isEmpty());
        ASSERT_FALSE(indicator.calls.isEmpty());
        EXPECT_EQ(indicator.calls.last().name, u"showCancelled"_s);
        EXPECT_TRUE(store->history().isEmpty());
    }
}

TEST_F(DictationRefine, CopiedKeepsItsReasonAndTheChange) {
    sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
    hold(0, 1);
    at(1.5);
    SimApp &other = desktop.launch(u"org.example.other"_s, u"Other"_s);
    other.focusField();
    desktop.activate(&other);
    at(5);
    EXPECT_EQ(store->lastChange(), change());
    const auto shown = shownAfter(2.2);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].state->kind(), PillState::Case::problem);
    EXPECT_EQ(shown[0].seconds, 5);
    EXPECT_FALSE(indicator.tapLast());
}

TEST_F(DictationRefine, InsertedShowsDoneAfterThePass) {
    sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
    hold(0, 1);
    at(5);
    EXPECT_EQ(store->lastChange(), change());
    const auto shown = shownAfter(2.2);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_DOUBLE_EQ(shown[0].at, 2.65);
    EXPECT_EQ(shown[0].state, PillState::done(u"Done"_s, u"See changes"_s));
    EXPECT_EQ(shown[0].seconds, 5);
    EXPECT_TRUE(shown[0].tap);
    EXPECT_TRUE(indicator.tapLast());
    EXPECT_EQ(changesShown, 1);
}

TEST_F(DictationRefine, FailureMessageFollowsThePass) {
    answer = withMessage;
    sessions.finishAnswers().push_back(Answer<QString>::with(u"Hello there."_s));
    hold(0, 1);
    at(5);
    EXPECT_EQ(store->lastChange(), std::nullopt);
    const auto shown = shownAfter(2.2);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_DOUBLE_EQ(shown[0].at, 2.65);
    EXPECT_EQ(shown[0].state, PillState::problem(u"The polish didn't run."_s));
    EXPECT_EQ(shown[0].seconds, 4);
    EXPECT_EQ(typed(), u"Hello there."_s);
}
