#include "Platform/FnKeyMonitor.h"

#include "DesktopPrinters.h"

#include "Platform/KeyCodes.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/SyntheticInput.h"
#include "Testing/ManualClock.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The monitor on a simulated keyboard, in virtual time; every callback is written to `log`.
class FnKeyMonitorTest : public ::testing::Test {
protected:
    FnKeyMonitorTest() { wire(monitor); }

    void wire(FnKeyMonitor &m) {
        m.onHoldStart = [this] { log << u"holdStart"_s; };
        m.onHoldEnd = [this] { log << u"holdEnd"_s; };
        m.onDoubleTap = [this] { log << u"doubleTap"_s; };
        m.onEscape = [this] { log << u"escape"_s; };
        m.onUserInput = [this] { log << u"input"_s; };
        m.onFnChange = [this](bool down) { log << (down ? u"fn down"_s : u"fn up"_s); };
        m.onOptionDown = [this] { log << u"option"_s; };
    }

    void fnDown() { desktop.pressModifier(KeyCodes::fn); }
    void fnUp() { desktop.releaseModifier(KeyCodes::fn); }
    // A press and release `held` seconds apart.
    void tap(double held = 0.05) {
        fnDown();
        clock.advanceSeconds(held);
        fnUp();
    }
    QStringList take() { return std::exchange(log, {}); }

    ManualClock clock;
    SimDesktop desktop{clock};
    FnKeyMonitor monitor{desktop, clock};
    QStringList log;
};

TEST_F(FnKeyMonitorTest, StartInstallsOneTapAndIsIdempotent) {
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.start());
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_EQ(desktop.tapCount(), 1);
    EXPECT_EQ(desktop.enabledTapCount(), 1);
}

TEST_F(FnKeyMonitorTest, StartIsRefusedWithoutInputMonitoringAndSucceedsOnceGranted) {
    desktop.setListenEventAccess(false);
    EXPECT_FALSE(monitor.start());
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(desktop.tapCount(), 0);
    fnDown();
    EXPECT_TRUE(take().isEmpty());

    desktop.setListenEventAccess(true);
    fnUp();
    EXPECT_TRUE(monitor.start());
    fnDown();
    EXPECT_EQ(take(), QStringList{u"fn down"_s});
}

TEST_F(FnKeyMonitorTest, HoldStartsAtThresholdAndEndsOnRelease) {
    monitor.start();
    fnDown();
    clock.advance(Clock::seconds(0.15) - Clock::Duration(1));
    EXPECT_EQ(take(), QStringList{u"fn down"_s});
    clock.advance(Clock::Duration(1));
    EXPECT_EQ(take(), QStringList{u"holdStart"_s});
    clock.advanceSeconds(2);
    fnUp();
    EXPECT_EQ(take(), (QStringList{u"fn up"_s, u"holdEnd"_s}));
}

TEST_F(FnKeyMonitorTest, ShortTapRaisesOnlyFnChanges) {
    monitor.start();
    tap(0.1);
    clock.advanceSeconds(1);
    EXPECT_EQ(take(), (QStringList{u"fn down"_s, u"fn up"_s}));
}

// The gap runs from a short tap's release to the next press; only a gap strictly below the
// window is a double tap, and a double tap starts no hold.
struct GapCase {
    const char *name;
    double gap;
    QStringList afterSecondPress; // with fn kept down for 0.5 s

    friend void PrintTo(const GapCase &c, std::ostream *os) { *os << c.name; }
};

class FnKeyDoubleTapTest : public FnKeyMonitorTest, public ::testing::WithParamInterface<GapCase> {};

TEST_P(FnKeyDoubleTapTest, SecondPress) {
    monitor.start();
    tap();
    take();
    clock.advanceSeconds(GetParam().gap);
    fnDown();
    clock.advanceSeconds(0.5);
    EXPECT_EQ(take(), GetParam().afterSecondPress);
}

INSTANTIATE_TEST_SUITE_P(Gaps, FnKeyDoubleTapTest,
                         ::testing::Values(GapCase{"Immediate", 0, {u"fn down"_s, u"doubleTap"_s}},
                                           GapCase{"JustInside", 0.299999999, {u"fn down"_s, u"doubleTap"_s}},
                                           GapCase{"ExactlyTheWindow", 0.3, {u"fn down"_s, u"holdStart"_s}},
                                           GapCase{"Later", 1.0, {u"fn down"_s, u"holdStart"_s}}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(FnKeyMonitorTest, ReleasingADoubleTapEndsNoHoldAndArmsTheNextDoubleTap) {
    monitor.start();
    tap();
    clock.advanceSeconds(0.1);
    fnDown(); // double tap
    clock.advanceSeconds(1);
    fnUp();
    EXPECT_EQ(take(), (QStringList{u"fn down"_s, u"fn up"_s, u"fn down"_s, u"doubleTap"_s, u"fn up"_s}));
    clock.advanceSeconds(0.2);
    fnDown();
    EXPECT_EQ(take(), (QStringList{u"fn down"_s, u"doubleTap"_s}));
}

TEST_F(FnKeyMonitorTest, PressRightAfterAHoldIsNeverADoubleTap) {
    monitor.start();
    fnDown();
    clock.advanceSeconds(0.5);
    fnUp();
    take();
    clock.advanceSeconds(0.01);
    fnDown();
    clock.advanceSeconds(0.15);
    EXPECT_EQ(take(), (QStringList{u"fn down"_s, u"holdStart"_s}));
}

// Another key, modifier or mouse press while fn is down makes the press a chord: reported once,
// no hold, no hold end, and its release is no tap towards a double tap.
TEST_F(FnKeyMonitorTest, AnythingElsePressedWhileFnIsDownMakesAChord) {
    const std::vector<std::pair<const char *, std::function<void()>>> others = {
        {"letter", [this] { desktop.pressKey(KeyCodes::a); }},
        {"shift",
         [this] {
             desktop.pressModifier(KeyCodes::shift);
             desktop.releaseModifier(KeyCodes::shift);
         }},
        {"control",
         [this] {
             desktop.pressModifier(KeyCodes::control);
             desktop.releaseModifier(KeyCodes::control);
         }},
        {"command",
         [this] {
             desktop.pressModifier(KeyCodes::command);
             desktop.releaseModifier(KeyCodes::command);
         }},
        {"left click", [this] { desktop.click(PointerEvent::Kind::leftDown); }},
        {"right click", [this] { desktop.click(PointerEvent::Kind::rightDown); }},
    };
    monitor.start();
    monitor.onChord = [this] { log << u"chord"_s; };
    monitor.onOptionDown = [] {};
    monitor.onUserInput = [] {};
    for (const auto &[name, press] : others) {
        SCOPED_TRACE(name);
        for (const double after : {0.05, 0.5}) { // before and after the hold started
            fnDown();
            clock.advanceSeconds(after);
            press();
            press(); // a second press is the same chord
            clock.advanceSeconds(0.5);
            fnUp();
            clock.advanceSeconds(0.1);
            fnDown(); // within the double-tap window of the chord's release
            clock.advanceSeconds(0.05);
            fnUp();
            clock.advanceSeconds(1);
            const QStringList heldFor = after < 0.15
                                            ? QStringList{u"fn down"_s, u"chord"_s, u"fn up"_s}
                                            : QStringList{u"fn down"_s, u"holdStart"_s, u"chord"_s, u"fn up"_s};
            EXPECT_EQ(take(), heldFor + QStringList({u"fn down"_s, u"fn up"_s}));
        }
    }
}

TEST_F(FnKeyMonitorTest, ModifiersHeldBeforeFnAndEscapeMakeNoChord) {
    monitor.start();
    monitor.onChord = [this] { log << u"chord"_s; };
    desktop.pressModifier(KeyCodes::shift);
    fnDown();
    desktop.keyDown(KeyCodes::escape);
    clock.advanceSeconds(0.15);
    desktop.releaseModifier(KeyCodes::shift); // a modifier going up adds nothing
    fnUp();
    EXPECT_EQ(take(), (QStringList{u"fn down"_s, u"escape"_s, u"holdStart"_s, u"fn up"_s, u"holdEnd"_s}));
}

TEST_F(FnKeyMonitorTest, OptionGoingDownIsReportedBeforeFnInTheSameEvent) {
    monitor.start();
    desktop.setModifierFlags(ModifierFlag::option | ModifierFlag::fn);
    EXPECT_EQ(take(), (QStringList{u"option"_s, u"fn down"_s}));
    desktop.setModifierFlags(ModifierFlag::fn); // option up: nothing
    EXPECT_TRUE(take().isEmpty());
    desktop.pressModifier(KeyCodes::option);
    EXPECT_EQ(take(), QStringList{u"option"_s});
}

TEST_F(FnKeyMonitorTest, EscapeOtherKeysAndMousePresses) {
    monitor.start();
    desktop.keyDown(KeyCodes::escape);
    desktop.keyDown(KeyCodes::escape); // auto-repeat
    desktop.keyUp(KeyCodes::escape);
    EXPECT_EQ(take(), (QStringList{u"escape"_s, u"escape"_s}));

    desktop.pressKey(KeyCodes::a);
    desktop.click(PointerEvent::Kind::leftDown);
    desktop.click(PointerEvent::Kind::rightDown);
    EXPECT_EQ(take(), (QStringList{u"input"_s, u"input"_s, u"input"_s}));
}

TEST_F(FnKeyMonitorTest, OwnPostedEventsAreIgnored) {
    monitor.start();
    for (const EditAction action : allCases<EditAction>())
        EXPECT_TRUE(SyntheticInput::command(desktop, action));
    desktop.postKeyEvent({KeyCodes::escape, true, 0, SyntheticInput::tag});
    EXPECT_TRUE(take().isEmpty());
    // the same key from anyone else still counts
    desktop.postKeyEvent({KeyCodes::escape, true, 0, 0});
    EXPECT_EQ(take(), QStringList{u"escape"_s});
}

class FnKeyTapDisabledTest : public FnKeyMonitorTest, public ::testing::WithParamInterface<InputEventType> {};

TEST_P(FnKeyTapDisabledTest, TheNoticeReenablesTheTapSilently) {
    monitor.start();
    desktop.disableTaps(GetParam());
    EXPECT_TRUE(take().isEmpty());
    EXPECT_EQ(desktop.enabledTapCount(), 1);
    EXPECT_TRUE(monitor.isRunning());
    fnDown();
    EXPECT_EQ(take(), QStringList{u"fn down"_s});
}

INSTANTIATE_TEST_SUITE_P(Reasons, FnKeyTapDisabledTest,
                         ::testing::Values(InputEventType::tapDisabledByTimeout,
                                           InputEventType::tapDisabledByUserInput),
                         [](const auto &row) { return toString(row.param).toStdString(); });

TEST_F(FnKeyMonitorTest, StopRemovesTheTapAndStartInstallsAFreshOne) {
    monitor.start();
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(desktop.tapCount(), 0);
    fnDown();
    EXPECT_TRUE(take().isEmpty());
    fnUp();
    EXPECT_TRUE(monitor.start());
    fnDown();
    EXPECT_EQ(take(), QStringList{u"fn down"_s});
}

TEST_F(FnKeyMonitorTest, StoppingFromInsideACallbackIsSafe) {
    monitor.start();
    monitor.onEscape = [this] {
        log << u"escape"_s;
        monitor.stop();
    };
    desktop.keyDown(KeyCodes::escape);
    desktop.keyDown(KeyCodes::escape);
    EXPECT_EQ(take(), QStringList{u"escape"_s});
}

TEST_F(FnKeyMonitorTest, APendingHoldDiesWithTheMonitor) {
    auto scoped = std::make_unique<FnKeyMonitor>(desktop, clock);
    wire(*scoped);
    scoped->start();
    fnDown();
    scoped.reset();
    clock.advanceSeconds(1);
    EXPECT_EQ(take(), QStringList{u"fn down"_s});
    EXPECT_EQ(desktop.tapCount(), 0);
}

} // namespace
