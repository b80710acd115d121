#include "Platform/Permissions.h"

#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <limits>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

using Permissions::GlobeKeyAction;

class PermissionsTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};
};

TEST_F(PermissionsTest, StatusesAreReadWithoutPrompting) {
    desktop.setAccessibilityTrusted(false);
    desktop.setListenEventAccess(false);
    EXPECT_FALSE(Permissions::accessibility(desktop));
    EXPECT_FALSE(Permissions::inputMonitoring(desktop));
    EXPECT_EQ(desktop.accessibilityPrompts(), 0);
    EXPECT_EQ(desktop.listenEventRequests(), 0);

    desktop.setAccessibilityTrusted(true);
    desktop.setListenEventAccess(true);
    EXPECT_TRUE(Permissions::accessibility(desktop));
    EXPECT_TRUE(Permissions::inputMonitoring(desktop));

    for (const MicrophoneAuthorization status : allCases<MicrophoneAuthorization>()) {
        desktop.setMicrophoneAuthorization(status);
        EXPECT_EQ(Permissions::microphone(desktop), status);
    }
    EXPECT_EQ(desktop.pendingMicrophoneRequests(), 0);
}

TEST_F(PermissionsTest, RequestsAskTheSystem) {
    desktop.setAccessibilityTrusted(false);
    Permissions::requestAccessibility(desktop);
    EXPECT_EQ(desktop.accessibilityPrompts(), 1);
    Permissions::requestInputMonitoring(desktop);
    EXPECT_EQ(desktop.listenEventRequests(), 1);
}

// The coroutine that awaits the answer, and the thread it resumed on.
struct Resumed {
    bool granted = false;
    QThread *thread = nullptr;
};
QCoro::Task<Resumed> askForMicrophone(Desktop &desktop) {
    const bool granted = co_await Permissions::requestMicrophone(desktop);
    co_return Resumed{granted, QThread::currentThread()};
}

class MicrophoneRequestTest : public PermissionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MicrophoneRequestTest, ResumesWithTheUsersAnswer) {
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::notDetermined);
    auto started = Testing::start(askForMicrophone(desktop));
    EXPECT_EQ(desktop.pendingMicrophoneRequests(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(started.done());

    desktop.answerMicrophoneRequests(GetParam());
    ASSERT_TRUE(Testing::waitUntil([&] { return started.done(); }));
    EXPECT_EQ(started.result().granted, GetParam());
    EXPECT_EQ(started.result().thread, qApp->thread());
}

TEST_P(MicrophoneRequestTest, AnAnswerFromAnotherThreadResumesOnTheMainThread) {
    auto started = Testing::start(askForMicrophone(desktop));
    std::thread answering([&] { desktop.answerMicrophoneRequests(GetParam()); });
    answering.join();
    ASSERT_TRUE(Testing::waitUntil([&] { return started.done(); }));
    EXPECT_EQ(started.result().granted, GetParam());
    EXPECT_EQ(started.result().thread, qApp->thread());
}

INSTANTIATE_TEST_SUITE_P(Answers, MicrophoneRequestTest, ::testing::Values(true, false),
                         [](const auto &row) { return row.param ? "granted" : "refused"; });

TEST_F(PermissionsTest, AMicrophoneRequestDroppedUnansweredResumesWithFalse) {
    auto sim = std::make_unique<SimDesktop>(clock);
    sim->setMicrophoneAuthorization(MicrophoneAuthorization::notDetermined);
    auto started = Testing::start(askForMicrophone(*sim));
    sim.reset();
    ASSERT_TRUE(Testing::waitUntil([&] { return started.done(); }));
    EXPECT_FALSE(started.result().granted);
}

TEST_F(PermissionsTest, SettingsOpenTheirPanes) {
    EXPECT_TRUE(Permissions::openSettings(desktop, SettingsPane::listenEvents));
    EXPECT_TRUE(Permissions::openSettings(desktop, SettingsPane::microphone));
    EXPECT_TRUE(Permissions::openSettings(desktop, SettingsPane::accessibility));
    EXPECT_TRUE(Permissions::openKeyboardSettings(desktop));
    EXPECT_EQ(desktop.openedSettings(), (QList<SettingsPane>{SettingsPane::listenEvents, SettingsPane::microphone,
                                                             SettingsPane::accessibility, SettingsPane::keyboard}));
    EXPECT_TRUE(desktop.openedURLs().isEmpty());
}

TEST_F(PermissionsTest, APaneTheDesktopLacksOpensNothingAndSaysSo) {
    desktop.missingSettingsPanes = {SettingsPane::keyboard, SettingsPane::listenEvents};
    EXPECT_FALSE(Permissions::openKeyboardSettings(desktop));
    EXPECT_FALSE(Permissions::openSettings(desktop, SettingsPane::listenEvents));
    EXPECT_TRUE(desktop.openedSettings().isEmpty());
}

struct GlobeCase {
    const char *name;
    std::optional<int> value;
    GlobeKeyAction expected;
};

class GlobeKeyActionTest : public PermissionsTest, public ::testing::WithParamInterface<GlobeCase> {};

TEST_P(GlobeKeyActionTest, ReadsTheDesktopsFnKeySetting) {
    desktop.setFnKeyUsage(GetParam().value);
    EXPECT_EQ(Permissions::globeKeyAction(desktop), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, GlobeKeyActionTest,
    ::testing::Values(GlobeCase{"noValue", std::nullopt, GlobeKeyAction::unknown},
                      GlobeCase{"zero", 0, GlobeKeyAction::doNothing},
                      GlobeCase{"one", 1, GlobeKeyAction::changeInputSource},
                      GlobeCase{"two", 2, GlobeKeyAction::emoji}, GlobeCase{"three", 3, GlobeKeyAction::dictation},
                      GlobeCase{"four", 4, GlobeKeyAction::unknown}, GlobeCase{"seven", 7, GlobeKeyAction::unknown},
                      GlobeCase{"minusOne", -1, GlobeKeyAction::unknown},
                      GlobeCase{"largest", std::numeric_limits<int>::max(), GlobeKeyAction::unknown}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(GlobeKeyActionRawValue, ExactCaseNamesOnly) {
    const QStringList raw{u"doNothing"_s, u"changeInputSource"_s, u"emoji"_s, u"dictation"_s, u"unknown"_s};
    const auto cases = allCases<GlobeKeyAction>();
    ASSERT_EQ(cases.size(), std::size_t(raw.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(toString(cases[i]), raw[qsizetype(i)]);
        EXPECT_EQ(fromString<GlobeKeyAction>(raw[qsizetype(i)]), cases[i]);
    }
    for (const QString &other : {QStringLiteral("Emoji"), QStringLiteral(""), QStringLiteral("emoji ")})
        EXPECT_FALSE(fromString<GlobeKeyAction>(other)) << other.toStdString();
}

} // namespace
