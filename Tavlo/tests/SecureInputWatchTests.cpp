#include <QTest>

#include "Tavlo/Controllers/SecureInputWatch.h"

#include "Testing/App/ControllerFixture.h"
#include "Testing/App/LogLines.h"
#include "Testing/App/ScriptedAlerts.h"
#include "Testing/App/StubWindows.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace {

class SecureInputWatchTest : public Testing::ControllerFixture {
protected:
    SecureInputWatchTest() {
        a = &desktop.launch(u"org.example.a"_s, u"A"_s);
        b = &desktop.launch(u"org.example.b"_s, u"B"_s);
        desktop.activate(b);
        makeWatch();
        m_seenLines = int(Testing::logLines().size());
    }

    void makeWatch() {
        m_icon = u"-"_s;
        watch = std::make_unique<SecureInputWatch>(desktop, clock, indicator, alerts, windows);
        watch->dictationIdle = [this] { return idle; };
        // What the tray shows: the blocker's name or nothing, recorded when it changes.
        watch->updateIcon = [this] {
            collect(); // what came before, in order
            const QString shown = watch->blocker().value_or(u"-"_s);
            if (shown != m_icon)
                events.append(at() + u" icon "_s + shown);
            m_icon = shown;
        };
        watch->fnKey = u"Right Ctrl"_s;
    }

    QString at() const { return QString::number(std::chrono::duration<double>(clock.now() - m_origin).count()); }

    // A holds secure input from now on.
    void aHolds() {
        desktop.setSecureEventInput(true);
        desktop.setSecureInputOwnerPID(a->pid());
    }
    void released() {
        desktop.setSecureEventInput(false);
        desktop.setSecureInputOwnerPID(std::nullopt);
    }

    // Runs `until` seconds from now in steps of 1 s, doing the action of a second (if any)
    // before the look at its end, and records log lines and notices as they come. Times in the
    // events count from the start of the run.
    void run(int until, const std::map<int, std::function<void()>> &actions) {
        m_origin = clock.now();
        watch->start();
        for (int t = 0; t < until; ++t) {
            if (const auto it = actions.find(t); it != actions.end())
                it->second();
            clock.advanceSeconds(1);
            collect();
        }
    }

    void collect() {
        const QStringList lines = Testing::logLines();
        for (const QString &line : lines.mid(m_seenLines))
            if (line.startsWith(u"secure input"_s))
                events.append(at() + u" log "_s + line);
        m_seenLines = int(lines.size());
        for (; m_seenCalls < indicator.calls.size(); ++m_seenCalls) {
            const auto &call = indicator.calls[m_seenCalls];
            const PillState::Notice *notice = call.state ? call.state->as<PillState::Notice>() : nullptr;
            if (call.name == u"show"_s && notice)
                events.append(at() + u" notice "_s + notice->text + u" / "_s + notice->icon + u" / "_s +
                              notice->action.value_or(u""_s) + u" / "_s + QString::number(call.seconds.value_or(0)) +
                              (call.tap ? u" / tap"_s : u""_s));
        }
    }

    SimApp *a = nullptr;
    SimApp *b = nullptr;
    bool idle = true;
    Testing::ScriptedAlerts alerts;
    Testing::StubWindows windows;
    std::unique_ptr<SecureInputWatch> watch;
    QStringList events;

private:
    Clock::Duration m_origin{0};
    int m_seenLines = 0;
    qsizetype m_seenCalls = 0;
    QString m_icon = u"-"_s;
};

// ---------------------------------------------------------------------------------------------
// The look every 5 s

TEST_F(SecureInputWatchTest, AnEpisodeIsReportedOnceAfterTenSecondsAndReleasedAtTheNextLook) {
    const QString held = u" log secure input held by A (pid "_s + QString::number(a->pid()) + u")"_s;
    const QString notice = u" notice Shortcuts blocked by A / lock.fill / Fix / 8 / tap"_s;
    struct Case {
        const char *name;
        std::function<void()> before; // at 0
        std::map<int, std::function<void()>> actions;
        QStringList expected;
    };
    const QList<Case> cases{
        {"B frontmost, A holds 2 to 27",
         [] {},
         {{2, [&] { aHolds(); }}, {27, [&] { released(); }}},
         {u"15"_s + held, u"15 icon A"_s, u"15"_s + notice, u"30 log secure input released"_s, u"30 icon -"_s}},
        {"the same while a dictation records",
         [&] { idle = false; },
         {{2, [&] { aHolds(); }}, {27, [&] { released(); }}},
         {u"15"_s + held, u"15 icon A"_s, u"30 log secure input released"_s, u"30 icon -"_s}},
        {"A frontmost the whole time", [&] { desktop.activate(a); }, {{2, [&] { aHolds(); }}}, {}},
        {"the screen locked", [&] { desktop.setScreenLocked(true); }, {{2, [&] { aHolds(); }}}, {}},
        {"the screen locked during a reported episode",
         [] {},
         {{2, [&] { aHolds(); }}, {17, [&] { desktop.setScreenLocked(true); }}},
         {u"15"_s + held, u"15 icon A"_s, u"15"_s + notice, u"20 log secure input released"_s, u"20 icon -"_s}},
        {"an episode of 8 s", [] {}, {{2, [&] { aHolds(); }}, {10, [&] { released(); }}}, {}},
        {"an episode broken by one free look",
         [] {},
         {{2, [&] { aHolds(); }}, {9, [&] { released(); }}, {11, [&] { aHolds(); }}},
         {u"25"_s + held, u"25 icon A"_s, u"25"_s + notice}},
        {"owner unknown, B frontmost",
         [] {},
         {{2,
           [&] {
               desktop.setSecureEventInput(true);
               desktop.setSecureInputOwnerPID(std::nullopt);
           }}},
         {u"15 log secure input held by another app (pid 0)"_s, u"15 icon another app"_s,
          u"15 notice Shortcuts blocked by another app / lock.fill / Fix / 8 / tap"_s}},
        {"owner known, nothing frontmost",
         [&] { desktop.activate(nullptr); },
         {{2, [&] { aHolds(); }}},
         {u"15"_s + held, u"15 icon A"_s, u"15"_s + notice}},
        {"owner unknown, nothing frontmost",
         [&] { desktop.activate(nullptr); },
         {{2, [&] { desktop.setSecureEventInput(true); }}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        released();
        desktop.setScreenLocked(false);
        desktop.activate(b);
        idle = true;
        events.clear();
        makeWatch();
        c.before();
        run(35, c.actions);
        EXPECT_EQ(events, c.expected);
    }
}

TEST_F(SecureInputWatchTest, TheEpisodeStartsAtItsFirstBlockingLookOnTheWallClock) {
    const QDateTime start = clock.wallNow();
    run(12, {{2, [&] { aHolds(); }}});
    ASSERT_TRUE(watch->since());
    EXPECT_EQ(start.msecsTo(*watch->since()), 5000);
    EXPECT_FALSE(watch->blocker());
    clock.advanceSeconds(5);
    EXPECT_EQ(watch->blocker(), u"A"_s);
    EXPECT_EQ(start.msecsTo(*watch->since()), 5000);
}

TEST_F(SecureInputWatchTest, OurOwnPopupHoldingTheKeyboardIsNoOtherApplications) {
    bool popupOpen = true;
    watch->ownPopupOpen = [&] { return popupOpen; };
    run(20, {{2, [&] { aHolds(); }}});
    EXPECT_EQ(events, QStringList());
    EXPECT_FALSE(watch->since());
}

TEST_F(SecureInputWatchTest, TheNoticesTapExplainsAndAGoneWatchLeavesNothingToRun) {
    run(16, {{2, [&] { aHolds(); }}});
    ASSERT_EQ(alerts.shown.size(), 0);
    alerts.answer(u"OK"_s);
    ASSERT_TRUE(indicator.tapLast());
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.front().message, u"A is blocking keyboard shortcuts"_s);

    // Destroyed with its timer pending: nothing of it runs afterwards.
    const std::size_t pendingBefore = clock.pendingTimers();
    watch.reset();
    EXPECT_EQ(clock.pendingTimers(), pendingBefore - 1);
    const int linesBefore = int(Testing::logLines().size());
    clock.advanceSeconds(30);
    EXPECT_EQ(int(Testing::logLines().size()), linesBefore);
}

TEST_F(SecureInputWatchTest, ANoticeTappedAfterTheWatchIsGoneDoesNothing) {
    run(16, {{2, [&] { aHolds(); }}});
    watch.reset();
    EXPECT_TRUE(indicator.tapLast());
    EXPECT_TRUE(alerts.shown.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The explanation

TEST(SecureInputAlert, TextsAndButtons) {
    const RunningApplication regularWithId{42, u"org.example.a"_s, u"A"_s, true};
    RunningApplication notRegular = regularWithId;
    notRegular.isRegular = false;
    RunningApplication noId = regularWithId;
    noId.bundleID.reset();
    const QString informativeA =
        u"A is holding the keyboard, so Tavlo receives no keys: holding Right Ctrl to dictate and shortcuts such as "
        u"Alt+1 do nothing. An open menu or a password prompt can do this.\n\nTo fix it, close the menu or prompt, or "
        u"quit the app that holds the keyboard."_s;
    struct Case {
        const char *name;
        std::optional<QString> blocker;
        std::optional<RunningApplication> owner;
        QString message;
        QStringList buttons;
    };
    for (const Case &c : {
             Case{"regular with an id",
                  u"A"_s,
                  regularWithId,
                  u"A is blocking keyboard shortcuts"_s,
                  {u"Quit A"_s, u"OK"_s}},
             Case{"named by the owner before a report",
                  std::nullopt,
                  regularWithId,
                  u"A is blocking keyboard shortcuts"_s,
                  {u"Quit A"_s, u"OK"_s}},
             Case{"not regular", u"A"_s, notRegular, u"A is blocking keyboard shortcuts"_s, {u"OK"_s}},
             Case{"no id", u"A"_s, noId, u"A is blocking keyboard shortcuts"_s, {u"OK"_s}},
             Case{"unknown owner",
                  std::nullopt,
                  std::nullopt,
                  u"Another app is blocking keyboard shortcuts"_s,
                  {u"OK"_s}},
             Case{"unknown owner, reported",
                  u"another app"_s,
                  std::nullopt,
                  u"Another app is blocking keyboard shortcuts"_s,
                  {u"OK"_s}},
         }) {
        SCOPED_TRACE(c.name);
        const Alert alert = SecureInputWatch::alert(c.blocker, c.owner, u"Right Ctrl"_s);
        EXPECT_EQ(alert.message, c.message);
        EXPECT_EQ(alert.buttons, c.buttons);
        const QString name = c.message.left(c.message.indexOf(u" is blocking"_s));
        EXPECT_EQ(alert.informativeText, QString(informativeA).replace(0, 1, name));
    }
}

TEST_F(SecureInputWatchTest, QuittingAsksTheOwnerOnlyWhileItIsTheSameProcess) {
    aHolds();
    struct Case {
        const char *name;
        std::optional<QString> choice;
        std::uint64_t startedLater; // the start time read when the button is chosen
        bool mainVisible;
        QList<std::int32_t> quitRequests;
        QList<ActivationPolicy> policies;
    };
    const std::int32_t pid = a->pid();
    for (const Case &c : {
             Case{"quit chosen, no window",
                  u"Quit A"_s,
                  100,
                  false,
                  {pid},
                  {ActivationPolicy::regular, ActivationPolicy::accessory}},
             Case{"another process took the id",
                  u"Quit A"_s,
                  200,
                  false,
                  {},
                  {ActivationPolicy::regular, ActivationPolicy::accessory}},
             Case{"OK, the main window open", u"OK"_s, 100, true, {}, {ActivationPolicy::regular}},
             Case{"closed", std::nullopt, 100, false, {}, {ActivationPolicy::regular, ActivationPolicy::accessory}},
         }) {
        SCOPED_TRACE(c.name);
        makeWatch();
        windows.policies.clear();
        windows.mainVisible = c.mainVisible;
        int reads = 0;
        watch->processStartTime = [&](std::int32_t asked) -> std::optional<std::uint64_t> {
            EXPECT_EQ(asked, pid);
            return reads++ == 0 ? 100 : c.startedLater;
        };
        const qsizetype before = desktop.quitRequests().size();
        alerts.answer(c.choice);
        watch->explain();
        ASSERT_EQ(alerts.shown.last().buttons, (QStringList{u"Quit A"_s, u"OK"_s}));
        EXPECT_EQ(desktop.quitRequests().mid(before), c.quitRequests);
        EXPECT_EQ(windows.policies, c.policies);
    }
}

TEST(SecureInputProcess, StartTimesComeFromProc) {
    const auto own = SecureInputWatch::readProcessStartTime(std::int32_t(::getpid()));
    ASSERT_TRUE(own);
    EXPECT_EQ(SecureInputWatch::readProcessStartTime(std::int32_t(::getpid())), own);
    EXPECT_LE(*SecureInputWatch::readProcessStartTime(1), *own) << "init started first";
    EXPECT_FALSE(SecureInputWatch::readProcessStartTime(0));
    EXPECT_FALSE(SecureInputWatch::readProcessStartTime(INT_MAX));
}

} // namespace
