#include "Tavlo/UI/Controls/Switch.h"

#include "Testing/ManualClock.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

class SwitchTest : public ::testing::Test {
protected:
    ManualClock clock;
    FrameTicker ticker{clock};
    Switch control{ticker, u"Play sounds"_s};
};

TEST_F(SwitchTest, TheUserTogglesItAndTheModelSetsItSilently) {
    QSignalSpy toggled(&control, &Switch::userToggled);
    EXPECT_EQ(control.accessibleName(), u"Play sounds"_s);
    control.resize(control.sizeHint());
    EXPECT_EQ(control.sizeHint(), QSize(32, 18));

    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(16, 9));
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_EQ(toggled.at(0).at(0).toBool(), true);
    EXPECT_TRUE(control.value());

    // the knob slides over 0.15 s, then the ticker is let go
    EXPECT_LT(control.knobPosition(), 1);
    clock.advanceSeconds(0.2);
    EXPECT_EQ(control.knobPosition(), 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    control.setValue(false);
    EXPECT_FALSE(control.value());
    EXPECT_EQ(control.knobPosition(), 0);
    EXPECT_EQ(toggled.size(), 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    QTest::keyClick(&control, Qt::Key_Space);
    ASSERT_EQ(toggled.size(), 2);
    EXPECT_EQ(toggled.at(1).at(0).toBool(), true);
}
