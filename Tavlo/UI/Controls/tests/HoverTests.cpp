#include "Tavlo/UI/Controls/HoverFade.h"
#include "Tavlo/UI/Controls/HoverState.h"

#include "Testing/ManualClock.h"

#include <QSignalSpy>
#include <QString>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(HoverState, LeavingClearsOnlyTheItemStillHeld) {
    enum Kind { enter, leave };
    struct Step {
        Kind kind;
        char item;
    };
    struct Case {
        QList<Step> steps;
        std::optional<char> expected;
    };
    const Case cases[] = {
        {{{enter, 'A'}, {enter, 'B'}, {leave, 'A'}}, 'B'},
        {{{enter, 'A'}, {leave, 'A'}, {enter, 'B'}}, 'B'},
        {{{enter, 'A'}, {leave, 'B'}}, 'A'},
        {{{leave, 'A'}}, std::nullopt},
        {{{enter, 'A'}, {enter, 'B'}, {leave, 'B'}}, std::nullopt},
    };
    for (const Case &c : cases) {
        HoverState<char> state;
        QString trace;
        for (const Step &step : c.steps) {
            trace += (step.kind == enter ? u"enter "_s : u"leave "_s) + QChar(char16_t(step.item)) + u", "_s;
            if (step.kind == enter)
                state.enter(step.item);
            else
                state.leave(step.item);
        }
        EXPECT_EQ(state.current(), c.expected) << trace.toStdString();
    }
}

class HoverFadeTest : public ::testing::Test {
protected:
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            clock.advance(FrameTicker::period);
    }

    ManualClock clock;
    FrameTicker ticker{clock};
    HoverFade fade{ticker};
};

TEST_F(HoverFadeTest, FadesInOverItsDurationAndThenStopsTicking) {
    QSignalSpy changed(&fade, &HoverFade::changed);
    EXPECT_EQ(fade.value(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0u); // idle: nothing ticks
    fade.setTarget(true);
    frames(3);
    const double early = fade.value();
    EXPECT_GT(early, 0);
    EXPECT_GT(early, 3.0 / 9.0); // ease-out: ahead of a linear fade after a third of the time
    EXPECT_LT(early, 1);
    clock.advanceSeconds(0.15);
    EXPECT_EQ(fade.value(), 1);
    EXPECT_GT(changed.size(), 1);
    frames(2);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_FALSE(fade.isRunning());
}

// Leaving eases out too: fast at first, settling on 0.
TEST_F(HoverFadeTest, FadesOutWithTheSameEaseOut) {
    fade.setTarget(true);
    clock.advanceSeconds(0.2);
    ASSERT_EQ(fade.value(), 1);
    fade.setTarget(false);
    frames(3); // a third of the time
    EXPECT_LT(fade.value(), 1 - 3.0 / 9.0) << "ahead of a linear fade";
    EXPECT_GT(fade.value(), 0);
    clock.advanceSeconds(0.15);
    EXPECT_EQ(fade.value(), 0);
}

TEST_F(HoverFadeTest, TurnsBackFromWhereItIs) {
    fade.setTarget(true);
    frames(4);
    const double reached = fade.value();
    fade.setTarget(false);
    frames(1);
    EXPECT_LT(fade.value(), reached);
    EXPECT_GT(fade.value(), 0);
    clock.advanceSeconds(0.2);
    EXPECT_EQ(fade.value(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // the same target again starts nothing
    fade.setTarget(false);
    EXPECT_FALSE(fade.isRunning());
}
