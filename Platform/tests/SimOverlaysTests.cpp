#include "Platform/Sim/SimDesktop.h"

#include "Testing/ManualClock.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace {

class SimOverlaysTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};
    Overlays &overlays = desktop.overlays();
    QWindow panel;
    QWindow card;
};

} // namespace

TEST_F(SimOverlaysTest, RecordsPreparedWindowsOnce) {
    overlays.prepare(panel);
    overlays.prepare(card);
    overlays.prepare(panel);
    EXPECT_EQ(desktop.preparedOverlays(), (QList<const QWindow *>{&panel, &card}));
}

TEST_F(SimOverlaysTest, SendsARegionPerWindowOnlyWhenItChanged) {
    EXPECT_EQ(desktop.inputRegion(panel), std::nullopt);
    const QRegion live(10, 20, 30, 40);
    overlays.setInputRegion(panel, live);
    overlays.setInputRegion(panel, live);
    EXPECT_EQ(desktop.inputRegionsSent(), 1);
    EXPECT_EQ(desktop.inputRegion(panel), live);
    EXPECT_EQ(desktop.inputRegion(card), std::nullopt);

    // Empty is a region of its own (every click goes through), not the absence of one.
    overlays.setInputRegion(panel, QRegion());
    overlays.setInputRegion(card, live);
    EXPECT_EQ(desktop.inputRegionsSent(), 3);
    EXPECT_EQ(desktop.inputRegion(panel), QRegion());
    EXPECT_EQ(desktop.inputRegion(card), live);
}

TEST_F(SimOverlaysTest, FocusGoesToTheCardAndBackToWhoHadIt) {
    EXPECT_EQ(desktop.focusOwner(), nullptr);
    overlays.takeFocus(card);
    EXPECT_EQ(desktop.focusOwner(), &card);
    overlays.takeFocus(card); // again: the user's window stays the one to go back to
    overlays.returnFocus(card);
    EXPECT_EQ(desktop.focusOwner(), nullptr);

    // From one overlay to another and back.
    overlays.takeFocus(panel);
    overlays.takeFocus(card);
    overlays.returnFocus(card);
    EXPECT_EQ(desktop.focusOwner(), &panel);
    overlays.returnFocus(panel);
    EXPECT_EQ(desktop.focusOwner(), nullptr);
}

TEST_F(SimOverlaysTest, AWindowThatLostTheFocusDoesNotPullItBack) {
    overlays.takeFocus(card);
    desktop.focusElsewhere();
    overlays.returnFocus(card);
    EXPECT_EQ(desktop.focusOwner(), nullptr);

    overlays.takeFocus(card);
    overlays.returnFocus(panel); // not the owner: nothing changes
    EXPECT_EQ(desktop.focusOwner(), &card);
}

TEST_F(SimOverlaysTest, CompositingAndMotionAreSettable) {
    int told = 0;
    std::unique_ptr<Monitor> motion = desktop.system().monitorReducedMotion([&] { ++told; });
    EXPECT_TRUE(overlays.isCompositing());
    EXPECT_FALSE(desktop.system().prefersReducedMotion());
    desktop.setCompositing(false);
    desktop.setPrefersReducedMotion(true);
    EXPECT_FALSE(overlays.isCompositing());
    EXPECT_TRUE(desktop.system().prefersReducedMotion());
    EXPECT_EQ(told, 1);
    // A dropped monitor hears nothing more.
    motion.reset();
    desktop.setPrefersReducedMotion(false);
    EXPECT_EQ(told, 1);
}
