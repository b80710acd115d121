#include "Indicators/AiOrb.h"

#include "Testing/ManualClock.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage render(QWidget &view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(AiOrbView, TakesFramesOnlyWhileVisible) {
    ManualClock clock;
    FrameTicker ticker(clock);
    {
        AiOrb orb(0.4f, 38, 1, AiOrb::Palette::violet, 1, ticker);
        EXPECT_EQ(clock.pendingTimers(), 0u);
        clock.advanceSeconds(1);
        EXPECT_FALSE(orb.motion().last.has_value());
        orb.show();
        EXPECT_GT(clock.pendingTimers(), 0u);
        orb.hide();
        EXPECT_EQ(clock.pendingTimers(), 0u);
        orb.show();
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(AiOrbView, StepsItsFollowerWithTheLatestLevelOnEveryFrame) {
    ManualClock clock;
    FrameTicker ticker(clock);
    AiOrb orb(0.5f, 38, 1.5, AiOrb::Palette::rose, 1, ticker);
    orb.show();

    // A follower of our own, fed what the view should feed its own: the frame's time, the level
    // set last, the view's speed.
    AiOrb::Motion expected;
    double level = 0.5;
    const auto frames = ticker.subscribe([&](double t) { expected.step(level, t, 1.5); });
    for (int frame = 0; frame < 30; ++frame) {
        if (frame == 12) {
            orb.setLevel(0.2f);
            level = double(0.2f);
        }
        clock.advance(FrameTicker::period);
        ASSERT_EQ(orb.motion(), expected) << "frame " << frame;
    }
    EXPECT_EQ(orb.level(), 0.2f);
    EXPECT_GT(orb.motion().energy, 0.1);
    EXPECT_NEAR(*orb.motion().last, ticker.now(), 1e-9);
}

TEST(AiOrbView, ResumesSmoothlyAfterBeingHidden) {
    ManualClock clock;
    FrameTicker ticker(clock);
    AiOrb orb(0.6f, 38, 1, AiOrb::Palette::violet, 1, ticker);
    orb.show();
    for (int frame = 0; frame < 10; ++frame)
        clock.advance(FrameTicker::period);
    orb.hide();
    const AiOrb::Motion before = orb.motion();
    clock.advanceSeconds(3);
    EXPECT_EQ(orb.motion(), before);

    orb.show();
    clock.advance(FrameTicker::period);
    AiOrb::Motion expected = before;
    expected.step(double(0.6f), ticker.now(), 1);
    EXPECT_EQ(orb.motion(), expected);
    EXPECT_LE(orb.motion().phase - before.phase, 6 * AiOrb::Motion::maxStep + 1e-12);
}

TEST(AiOrbView, DrawsItsFollowerCentredInItsSquare) {
    ManualClock clock;
    FrameTicker ticker(clock);
    AiOrb orb(0.7f, 38, 1, AiOrb::Palette::ember, 0.6, ticker);
    EXPECT_EQ(orb.sizeHint(), QSize(38, 38));
    EXPECT_EQ(AiOrb(0, 37.5, 1, AiOrb::Palette::violet, 1, ticker).sizeHint(), QSize(38, 38));

    orb.resize(50, 38);
    orb.show();
    for (int frame = 0; frame < 8; ++frame)
        clock.advance(FrameTicker::period);
    ASSERT_GT(orb.motion().energy, 0.03);

    QImage expected(50, 38, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        AiOrb::draw(painter, {25, 19}, 38, orb.motion().phase, orb.motion().energy, AiOrb::Palette::ember, 0.6);
    }
    EXPECT_EQ(render(orb), expected);
}
