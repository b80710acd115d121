#include "LumettesKit/Lumette.h"
#include "LumettesKit/Snapshot.h"

#include "Testing/ManualClock.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class LumetteTest : public ::testing::Test {
protected:
    void TearDown() override { Lumette::setReduceMotion(false); }

    QImage render(QWidget &widget) {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }

    ManualClock clock;
    FrameTicker ticker{clock};
};

TEST_F(LumetteTest, FrozenPillOrbDrawsTheSnapshotsPixels) {
    QWidget root;
    orbFrozenTime(&root, 3);
    auto *orb = new Lumette(OrbState::searching, OrbSize::px64, OrbTheme::dark, 1, false, 26, ticker, &root);
    EXPECT_EQ(orb->sizeHint(), QSize(26, 26));
    orb->resize(26, 26);
    const QImage drawn = render(*orb);
    EXPECT_EQ(orb->lastDrawTime(), 3) << "the ancestor's frozen time, no speed applied";
    const QImage expected = OrbSnapshot::image(OrbState::searching, OrbSize::px64, true, 3, 26.0 / 64);
    ASSERT_EQ(drawn.size(), expected.size());
    EXPECT_EQ(drawn, expected);
}

TEST_F(LumetteTest, AccessibleAsOneLabelledGraphic) {
    Lumette orb(OrbState::searching, OrbSize::px64, OrbTheme::dark, 1, false, 26, ticker);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&orb);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Searching\u2026"_s);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
    EXPECT_EQ(accessible->childCount(), 0);
}

TEST_F(LumetteTest, AutomaticThemeFollowsThePaletteOnTheNextPaint) {
    Lumette orb(OrbState::working, OrbSize::px20, OrbTheme::automatic, 1, true, std::nullopt, ticker);
    orb.resize(20, 20);
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    orb.setPalette(light);
    EXPECT_FALSE(orb.isDarkAppearance());
    const QImage onLight = render(orb);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    orb.setPalette(dark);
    EXPECT_TRUE(orb.isDarkAppearance());
    const QImage onDark = render(orb);
    EXPECT_NE(onLight, onDark);
    const QImage darkSnapshot = OrbSnapshot::image(OrbState::working, OrbSize::px20, true, orb.lastDrawTime(), 1);
    EXPECT_EQ(onDark, darkSnapshot);
}

TEST_F(LumetteTest, AnimatesOnTheTickerOnlyWhileVisibleAndMoving) {
    Lumette orb(OrbState::searching, OrbSize::px64, OrbTheme::light, 2, false, std::nullopt, ticker);
    EXPECT_FALSE(orb.isSubscribed()) << "hidden";
    EXPECT_EQ(clock.pendingTimers(), 0u);
    orb.show();
    EXPECT_TRUE(orb.isSubscribed());
    EXPECT_GT(clock.pendingTimers(), 0u);
    orb.hide();
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(LumetteTest, StillOrbsKeepNoTimer) {
    struct Case {
        const char *name;
        bool paused;
        bool frozen;
        bool reduceMotion;
    };
    for (const Case &c : {Case{"paused", true, false, false}, Case{"frozen", false, true, false},
                          Case{"reduce motion", false, false, true}}) {
        Lumette::setReduceMotion(c.reduceMotion);
        QWidget root;
        if (c.frozen)
            orbFrozenTime(&root, 1);
        auto *orb =
            new Lumette(OrbState::working, OrbSize::px20, OrbTheme::light, 1, c.paused, std::nullopt, ticker, &root);
        root.show();
        (void)render(*orb);
        EXPECT_FALSE(orb->isSubscribed()) << c.name;
        EXPECT_EQ(clock.pendingTimers(), 0u) << c.name;
        Lumette::setReduceMotion(false);
    }
}

TEST_F(LumetteTest, ReduceMotionAppliesAtTheNextPaint) {
    Lumette orb(OrbState::searching, OrbSize::px64, OrbTheme::light, 1, false, std::nullopt, ticker);
    orb.show();
    ASSERT_TRUE(orb.isSubscribed());
    Lumette::setReduceMotion(true);
    (void)render(orb);
    EXPECT_FALSE(orb.isSubscribed());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_NEAR(orb.lastDrawTime(), 1.209, 1e-9);
}

} // namespace
