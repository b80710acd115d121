#include <QTest>

#include "Indicators/NotchIndicator.h"
#include "Indicators/NotchView.h"
#include "Indicators/OverlayPanel.h"
#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The notched screen of the simulated desktop: 1512 × 982, its housing 185 × 32 in the middle
// of the top edge (x 663.5 to 848.5, y 950 to 982).
const QPointF atNotch(756, 975);
const QPointF belowNotch(756, 500);

class Card : public QWidget {
public:
    QSize sizeHint() const override { return {300, 120}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return 36000 / width; }
};

class NotchIndicatorTest : public ::testing::Test {
public:
    ManualClock clock;
    SimDesktop desktop{clock};
    FrameTicker ticker{clock};
    std::unique_ptr<NotchIndicator> notch;
    int taps = 0;
    int stops = 0;

    void SetUp() override {
        desktop.setScreens({SimDesktop::notchedScreen()});
        desktop.movePointer(belowNotch);
        notch = std::make_unique<NotchIndicator>(desktop, clock, ticker, ScreenSpace(QRectF(0, 0, 1512, 982)));
        notch->onStopListening = [this] { ++stops; };
    }

    NotchMode::Kind mode() const { return notch->scene.mode().kind(); }
    bool onScreen() const { return notch->panel() && notch->panel()->isOnScreen(); }
    QWindow &window() const { return *notch->panel()->windowHandle(); }

    void frames(double seconds) {
        for (int i = 0; i < int(seconds * 60); ++i) {
            clock.advance(FrameTicker::period);
            QCoreApplication::processEvents();
        }
    }
    void tick() { clock.advanceSeconds(0.05); }
    void withQuickSettings() {
        notch->makeQuickSettings = [] { return new Card; };
    }
    // A click on the view at a point in window coordinates.
    void clickView(QPointF at) {
        QWidget &view = *notch->view();
        const QPointF global = view.mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &release);
    }
};

TEST_F(NotchIndicatorTest, AClosedNotchRefusesEndingsAndScreensWithoutAHousing) {
    struct Case {
        const char *name;
        std::function<void(NotchIndicatorTest &)> arrange;
        std::function<bool(NotchIndicator &)> act;
        bool accepted;
    };
    const Case cases[] = {
        {"closed, an ending", [](NotchIndicatorTest &) {},
         [](NotchIndicator &n) { return n.show(NotchMode::finished()); }, false},
        {"closed, pointer on a plain screen",
         [](NotchIndicatorTest &t) {
             t.desktop.setScreens({SimDesktop::notchedScreen(), SimDesktop::plainScreen({1512, 0})});
             t.desktop.movePointer({2000, 500});
         },
         [](NotchIndicator &n) { return n.show(NotchMode::listening()); }, false},
        {"closed, no compositor", [](NotchIndicatorTest &t) { t.desktop.setCompositing(false); },
         [](NotchIndicator &n) { return n.show(NotchMode::listening()); }, false},
        {"closed, shake", [](NotchIndicatorTest &) {}, [](NotchIndicator &n) { return n.shake(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        desktop.setCompositing(true);
        c.arrange(*this);
        EXPECT_EQ(c.act(*notch), c.accepted);
        EXPECT_FALSE(onScreen());
        EXPECT_EQ(mode(), NotchMode::Kind::folded);
        EXPECT_EQ(notch->frame(), std::nullopt);
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }

    SCOPED_TRACE("open, pointer moved to a plain screen");
    TearDown();
    SetUp();
    desktop.setScreens({SimDesktop::notchedScreen(), SimDesktop::plainScreen({1512, 0})});
    ASSERT_TRUE(notch->show(NotchMode::listening()));
    const QRectF placed = notch->panel()->frame();
    desktop.movePointer({2000, 500});
    EXPECT_TRUE(notch->show(NotchMode::writing()));
    EXPECT_EQ(notch->panel()->frame(), placed);
    EXPECT_EQ(mode(), NotchMode::Kind::writing);
}

TEST_F(NotchIndicatorTest, GeometryFollowsTheHousingOfTheScreen) {
    ASSERT_TRUE(notch->show(NotchMode::listening()));
    EXPECT_EQ(notch->scene.notch(), QSizeF(185, 32));
    EXPECT_EQ(notch->panel()->frame(), QRectF(376, 602, 760, 380));
    EXPECT_EQ(notch->scene.sideWidth(), 56);
    EXPECT_EQ(notch->scene.openHeight(), 36);
    EXPECT_EQ(notch->frame(), QRectF(607.5, 946, 297, 36));
    // listening takes clicks on the whole shape
    EXPECT_EQ(desktop.inputRegion(window()), QRegion(QRect(231, 0, 298, 36)));

    notch->show(NotchMode::done(u"Paste"_s), [this] { ++taps; });
    const double s = notch->scene.sideWidth();
    ASSERT_EQ(notch->scene.openHeight(), 36);
    // only the right wing: x 848.5 on screen, 472.5 in the window
    EXPECT_EQ(desktop.inputRegion(window()), QRegion(QRectF(472.5, 0, s, 36).toAlignedRect()));

    // the pointer-at-notch rectangle (653.5, 944, 205, 38), with no button held
    withQuickSettings();
    notch->fold();
    frames(1.5);
    ASSERT_FALSE(onScreen());
    notch->watchPointer();
    struct Probe {
        QPointF at;
        bool opens;
    };
    for (const Probe &p : {Probe{{653, 960}, false}, Probe{{654, 960}, true}, Probe{{858, 960}, true},
                           Probe{{859, 960}, false}, Probe{{756, 943.5}, false}, Probe{{756, 944.5}, true}}) {
        SCOPED_TRACE(testing::Message() << p.at.x() << ", " << p.at.y());
        desktop.movePointer(p.at);
        EXPECT_EQ(mode() == NotchMode::Kind::peek, p.opens);
        notch->fold();
        frames(1.5);
    }
}

TEST_F(NotchIndicatorTest, ThePointerAtTheHousingOpensThePeekMenu) {
    notch->watchPointer();
    desktop.movePointer(atNotch);
    EXPECT_EQ(mode(), NotchMode::Kind::folded) << "without a quick settings factory";

    withQuickSettings();
    desktop.setMouseButtonDown(true);
    desktop.movePointer(atNotch + QPointF(1, 0));
    EXPECT_EQ(mode(), NotchMode::Kind::folded) << "with a button held";

    desktop.setMouseButtonDown(false);
    desktop.movePointer(atNotch);
    ASSERT_EQ(mode(), NotchMode::Kind::peek);
    EXPECT_TRUE(notch->isHolding());
    const QRectF shape = *notch->frame();

    desktop.movePointer({shape.right() + 13, shape.center().y()});
    tick();
    EXPECT_EQ(mode(), NotchMode::Kind::peek) << "13 pt away";
    desktop.movePointer({shape.right() + 15, shape.center().y()});
    tick();
    EXPECT_EQ(mode(), NotchMode::Kind::folded) << "15 pt away";

    frames(1.5);
    notch->staysOpen = true;
    desktop.movePointer(atNotch);
    ASSERT_EQ(mode(), NotchMode::Kind::peek);
    desktop.movePointer(belowNotch);
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(mode(), NotchMode::Kind::peek) << "stays open";
}

// The changes panel keeps a refused card (it falls back to its own window); an accepted one is
// the notch's.
TEST_F(NotchIndicatorTest, TheChangesCardIsTakenOnlyWhenShown) {
    desktop.setScreens({SimDesktop::plainScreen()});
    Card refused; // the notch deleting it later would be a double delete
    EXPECT_FALSE(notch->openChanges(&refused, u"1 change"_s));
    EXPECT_EQ(notch->scene.card(), nullptr);
    EXPECT_EQ(refused.parent(), nullptr);
    EXPECT_FALSE(notch->isShowingChanges());

    desktop.setScreens({SimDesktop::notchedScreen()});
    auto *card = new Card;
    ASSERT_TRUE(notch->openChanges(card, u"2 changes"_s));
    EXPECT_EQ(notch->scene.mode(), NotchMode::changes(u"2 changes"_s));
    EXPECT_EQ(notch->scene.card(), card);
    EXPECT_TRUE(notch->isShowingChanges());
    EXPECT_EQ(desktop.focusOwner(), &window());
    notch->closeChanges();
    EXPECT_FALSE(notch->isShowingChanges());
    EXPECT_EQ(desktop.focusOwner(), nullptr);
}

TEST_F(NotchIndicatorTest, QuickSettingsHoldTheFocusAndCloseOnAPressElsewhere) {
    notch->openQuickSettings();
    EXPECT_FALSE(onScreen()) << "without a factory";

    withQuickSettings();
    desktop.movePointer(atNotch);
    notch->openQuickSettings();
    ASSERT_EQ(mode(), NotchMode::Kind::quickSettings);
    EXPECT_EQ(notch->scene.cardSize(), QSizeF(372, 36000 / 372));
    EXPECT_EQ(desktop.focusOwner(), &window());
    const QRectF shape = *notch->frame();

    desktop.movePointer(shape.center());
    desktop.click();
    EXPECT_EQ(mode(), NotchMode::Kind::quickSettings) << "a press on the card";

    desktop.movePointer({shape.right() + 30, shape.center().y()});
    desktop.click();
    EXPECT_EQ(mode(), NotchMode::Kind::peek) << "30 pt away";
    EXPECT_EQ(desktop.focusOwner(), nullptr);

    desktop.movePointer(shape.center());
    notch->openQuickSettings();
    desktop.movePointer({shape.right() + 40, shape.center().y()});
    desktop.click(PointerEvent::Kind::rightDown);
    EXPECT_EQ(mode(), NotchMode::Kind::folded) << "40 pt away";
    EXPECT_EQ(desktop.focusOwner(), nullptr);

    frames(1.5);
    desktop.movePointer(atNotch);
    notch->openQuickSettings();
    ASSERT_EQ(desktop.focusOwner(), &window());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(notch->panel(), &escape);
    EXPECT_EQ(mode(), NotchMode::Kind::peek) << "Escape with the pointer at the card";
    EXPECT_EQ(desktop.focusOwner(), nullptr);
}

TEST_F(NotchIndicatorTest, AClickOnTheLivePartRunsTheTapOrStopsListening) {
    ASSERT_TRUE(notch->show(NotchMode::done(u"Paste"_s), [this] { ++taps; }));
    const double s = notch->scene.sideWidth();
    clickView({472.5 + s / 2, 18});
    EXPECT_EQ(taps, 1);

    notch->show(NotchMode::listening(), [this] { ++taps; });
    clickView({380, 18});
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(taps, 1);
}

TEST_F(NotchIndicatorTest, AStaleSettleReportIsIgnored) {
    ASSERT_TRUE(notch->show(NotchMode::listening()));
    notch->show(NotchMode::finished());
    notch->show(NotchMode::listening());
    notch->scene.settle(NotchMode::finished());
    QCoreApplication::processEvents();
    EXPECT_EQ(mode(), NotchMode::Kind::listening);
    EXPECT_TRUE(onScreen());
}

TEST_F(NotchIndicatorTest, AShakePulsesAtEachPeak) {
    ASSERT_TRUE(notch->show(NotchMode::listening()));
    std::vector<double> pulses;
    const Clock::Duration start = clock.now();
    notch->onHaptic = [&] { pulses.push_back(Clock::toSeconds(clock.now() - start)); };
    ASSERT_TRUE(notch->shake());
    clock.advanceSeconds(0.3);
    ASSERT_EQ(pulses.size(), 4u);
    const double expected[] = {0.028125, 0.084375, 0.140625, 0.196875};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(pulses[i], expected[i], 1e-9);
}

TEST_F(NotchIndicatorTest, TheWatchFollowsTheScreens) {
    withQuickSettings();
    notch->watchPointer();
    EXPECT_EQ(desktop.pointerMonitorCount(), 1);

    desktop.setScreens({SimDesktop::plainScreen()});
    EXPECT_EQ(desktop.pointerMonitorCount(), 0);

    desktop.setScreens({SimDesktop::plainScreen(), SimDesktop::notchedScreen({1920, 0})});
    EXPECT_EQ(desktop.pointerMonitorCount(), 1);
    desktop.movePointer(atNotch + QPointF(1920, 0));
    ASSERT_EQ(mode(), NotchMode::Kind::peek);
    EXPECT_EQ(notch->panel()->frame(), QRectF(1920 + 376, 602, 760, 380));

    // an open notch folds when the screens change under it
    desktop.setScreens({SimDesktop::notchedScreen()});
    EXPECT_EQ(mode(), NotchMode::Kind::folded);
}

TEST_F(NotchIndicatorTest, ThePeekOpensAtTheFirstNotchedScreenOnly) {
    withQuickSettings();
    notch->watchPointer();
    const QPointF second(1512, 0);
    desktop.setScreens({SimDesktop::notchedScreen(), SimDesktop::notchedScreen(second)});
    desktop.movePointer(atNotch + second);
    EXPECT_EQ(mode(), NotchMode::Kind::folded) << "the second notched screen is not watched";
    desktop.movePointer(atNotch);
    ASSERT_EQ(mode(), NotchMode::Kind::peek);
    notch->fold();
    frames(1.5);

    // the watch moves to whichever notched screen comes first now
    desktop.setScreens({SimDesktop::notchedScreen(second), SimDesktop::notchedScreen()});
    desktop.movePointer(belowNotch);
    desktop.movePointer(atNotch);
    EXPECT_EQ(mode(), NotchMode::Kind::folded);
    desktop.movePointer(atNotch + second);
    ASSERT_EQ(mode(), NotchMode::Kind::peek);
    EXPECT_EQ(notch->panel()->frame(), QRectF(1512 + 376, 602, 760, 380));
}

TEST_F(NotchIndicatorTest, NothingRunsOnceAnEndingHasSettled) {
    struct Case {
        const char *name;
        std::function<void(NotchIndicator &)> end;
    };
    const Case cases[] = {
        {"fold before any frame", [](NotchIndicator &n) { n.fold(); }},
        {"finished", [](NotchIndicator &n) { n.show(NotchMode::finished()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(notch->show(NotchMode::listening()));
        c.end(*notch);
        frames(5);
        EXPECT_FALSE(onScreen());
        EXPECT_EQ(mode(), NotchMode::Kind::folded);
        EXPECT_FALSE(notch->scene.isRunning());
        EXPECT_EQ(clock.pendingTimers(), 0u);
        EXPECT_TRUE(notch->panel()->ignoresMouseEvents());
    }
}

} // namespace
