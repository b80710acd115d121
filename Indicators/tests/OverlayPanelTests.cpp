#include "Indicators/OverlayPanel.h"

#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

const QRectF fullHd(0, 0, 1920, 1080);

void press(QWidget &widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(OverlayPanelFrame, ADesktopSpaceFrameBecomesTheWindowGeometry) {
    struct Case {
        const char *name;
        QRectF primary;  // as Qt has it
        QRectF frame;    // desktop space
        QRect geometry;  // Qt's, y down
        bool roundTrips; // frame() answers the frame as given
    };
    const Case cases[] = {
        {"hanging from the top, centred", fullHd, {860, 980, 200, 100}, {860, 0, 200, 100}, true},
        {"in the lower left corner", fullHd, {0, 0, 300, 80}, {0, 1000, 300, 80}, true},
        {"above the primary screen", fullHd, {10, 1080, 100, 40}, {10, -40, 100, 40}, true},
        {"a primary right of and below another screen",
         {1280, 200, 1920, 1080},
         {0, 0, 100, 50},
         {1280, 1230, 100, 50},
         true},
        {"a frame between pixels keeps its size", fullHd, {860.4, 979.6, 199.6, 100.4}, {860, 0, 200, 100}, false},
    };
    ManualClock clock;
    SimDesktop desktop(clock);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OverlayPanel panel(desktop, ScreenSpace(c.primary));
        panel.setFrame(c.frame);
        EXPECT_EQ(panel.geometry(), c.geometry);
        if (c.roundTrips) {
            EXPECT_EQ(panel.frame(), c.frame);
        }
        panel.orderFront();
        EXPECT_EQ(panel.geometry(), c.geometry);
    }
}

TEST(OverlayPanelFrame, TheFrameFollowsTheWindowWhenItMoves) {
    ManualClock clock;
    SimDesktop desktop(clock);
    OverlayPanel panel(desktop, ScreenSpace(fullHd));
    panel.setFrame({860, 980, 200, 100});
    panel.orderFront();
    // A drag moves the window itself, in window pixels.
    panel.moveTo({100, 300});
    EXPECT_EQ(panel.frame(), QRectF(100, 680, 200, 100));
}

class OverlayPanelTest : public ::testing::Test {
protected:
    ManualClock m_clock;
    SimDesktop m_desktop{m_clock};
};

TEST_F(OverlayPanelTest, OrderingFrontPreparesAndShowsTheWindowWithoutActivatingIt) {
    OverlayPanel panel(m_desktop, ScreenSpace(fullHd));
    panel.setFrame({860, 980, 200, 100});
    EXPECT_FALSE(panel.isOnScreen());
    EXPECT_TRUE(m_desktop.preparedOverlays().isEmpty());

    panel.orderFront();
    EXPECT_TRUE(panel.isOnScreen());
    ASSERT_TRUE(panel.windowHandle());
    EXPECT_EQ(m_desktop.preparedOverlays(), QList<const QWindow *>{panel.windowHandle()});
    const Qt::WindowFlags flags = panel.windowHandle()->flags();
    for (const Qt::WindowType flag :
         {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << int(flag);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(m_desktop.focusOwner(), nullptr);
    EXPECT_FALSE(panel.hasKeyFocus());

    panel.orderOut();
    EXPECT_FALSE(panel.isOnScreen());
    panel.orderFront();
    EXPECT_TRUE(panel.isOnScreen());
}

TEST_F(OverlayPanelTest, TheInputRegionReachesTheDesktopOnceTheWindowExists) {
    OverlayPanel panel(m_desktop, ScreenSpace(fullHd));
    panel.setFrame({860, 980, 200, 100});
    const QRegion live(10, 10, 50, 30);
    panel.setInputRegion(live);
    EXPECT_EQ(m_desktop.inputRegionsSent(), 0);
    panel.orderFront();
    EXPECT_EQ(m_desktop.inputRegion(*panel.windowHandle()), live);
    // An explicit region stays as it is when the window changes size.
    panel.setFrame({860, 960, 300, 120});
    EXPECT_EQ(m_desktop.inputRegion(*panel.windowHandle()), live);

    panel.setIgnoresMouseEvents(true);
    EXPECT_TRUE(panel.ignoresMouseEvents());
    EXPECT_EQ(m_desktop.inputRegion(*panel.windowHandle()), QRegion());

    // Taking the mouse again is the whole window, and follows its size.
    panel.setIgnoresMouseEvents(false);
    EXPECT_FALSE(panel.ignoresMouseEvents());
    EXPECT_EQ(m_desktop.inputRegion(*panel.windowHandle()), QRegion(0, 0, 300, 120));
    panel.setFrame({860, 980, 200, 100});
    EXPECT_EQ(m_desktop.inputRegion(*panel.windowHandle()), QRegion(0, 0, 200, 100));
}

TEST_F(OverlayPanelTest, APanelIsTranslucentOnlyWhileSomethingComposites) {
    for (const bool compositing : {true, false}) {
        SCOPED_TRACE(compositing);
        m_desktop.setCompositing(compositing);
        OverlayPanel panel(m_desktop, ScreenSpace(fullHd));
        EXPECT_EQ(panel.isTranslucent(), compositing);
        EXPECT_EQ(panel.testAttribute(Qt::WA_TranslucentBackground), compositing);
    }
}

TEST_F(OverlayPanelTest, ACompositorThatCameOrWentTakesEffectAtTheNextShow) {
    m_desktop.setCompositing(true);
    OverlayPanel panel(m_desktop, ScreenSpace(fullHd));
    QList<bool> switched;
    QObject::connect(&panel, &OverlayPanel::translucencyChanged, [&](bool on) { switched.append(on); });
    panel.setFrame({860, 980, 200, 100});
    panel.setInputRegion(QRegion(0, 0, 40, 40));
    panel.orderFront();

    // Not while on screen: the owner's drawing stays as it is.
    m_desktop.setCompositing(false);
    panel.orderFront();
    EXPECT_TRUE(panel.isTranslucent());
    EXPECT_TRUE(switched.isEmpty());

    panel.orderOut();
    panel.orderFront();
    EXPECT_FALSE(panel.isTranslucent());
    EXPECT_FALSE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(panel.testAttribute(Qt::WA_NoSystemBackground));
    EXPECT_EQ(switched, QList<bool>{false});
    // A new window, an overlay like the first, in the same place and shape.
    ASSERT_TRUE(panel.windowHandle());
    EXPECT_TRUE(m_desktop.preparedOverlays().contains(panel.windowHandle()));
    EXPECT_EQ(m_desktop.inputRegion(*panel.windowHandle()), QRegion(0, 0, 40, 40));
    EXPECT_EQ(panel.geometry(), QRect(860, 0, 200, 100));
    EXPECT_TRUE(panel.isOnScreen());
}

TEST_F(OverlayPanelTest, TheFocusGoesToThePanelOnlyWhenAskedAndComesBack) {
    OverlayPanel panel(m_desktop, ScreenSpace(fullHd));
    panel.setFrame({730, 700, 460, 200});
    // Off screen there is nothing to focus.
    panel.takeFocus();
    EXPECT_EQ(m_desktop.focusOwner(), nullptr);

    panel.orderFront();
    panel.takeFocus();
    EXPECT_EQ(m_desktop.focusOwner(), panel.windowHandle());
    panel.returnFocus();
    EXPECT_EQ(m_desktop.focusOwner(), nullptr);

    // A card that closes, or goes away, while it has the focus gives it back.
    panel.takeFocus();
    panel.orderOut();
    EXPECT_EQ(m_desktop.focusOwner(), nullptr);
    {
        OverlayPanel card(m_desktop, ScreenSpace(fullHd));
        card.orderFront();
        card.takeFocus();
        EXPECT_EQ(m_desktop.focusOwner(), card.windowHandle());
    }
    EXPECT_EQ(m_desktop.focusOwner(), nullptr);
}

TEST_F(OverlayPanelTest, EscapeIsTheOnlyKeyThatAsksToClose) {
    OverlayPanel panel(m_desktop, ScreenSpace(fullHd));
    int escapes = 0;
    QObject::connect(&panel, &OverlayPanel::escapePressed, [&] { ++escapes; });
    panel.orderFront();
    press(panel, Qt::Key_A);
    press(panel, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(escapes, 0);
    press(panel, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
}

} // namespace
