#include "Indicators/CalmWave.h"

#include "Testing/ManualClock.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

QImage render(QWidget &view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

struct ColourCase {
    int n;
    std::vector<int> expected;
};

class CalmWaveColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(CalmWaveColours, PicksTheBarsColours) {
    const ColourCase &c = GetParam();
    for (int i = 0; i < CalmWave::barCount; ++i)
        EXPECT_EQ(CalmWave::colorIndex(i, c.n), c.expected[size_t(i)]) << "bar " << i << " of n " << c.n;
}

INSTANTIATE_TEST_SUITE_P(Counts, CalmWaveColours,
                         ::testing::Values(ColourCase{0, {-1, -1, -1, -1, -1}}, ColourCase{1, {0, 0, 0, 0, 0}},
                                           ColourCase{2, {0, 0, 1, 1, 1}}, ColourCase{3, {0, 1, 1, 2, 2}},
                                           ColourCase{5, {0, 1, 2, 3, 4}}, ColourCase{8, {0, 2, 4, 5, 7}}));

TEST(CalmWave, ViewsResolveTheirColours) {
    ManualClock clock;
    FrameTicker ticker(clock);
    const CalmWave none({}, ticker);
    const CalmWave one({Qt::red}, ticker);
    const CalmWave magic(CalmWave::magic(), ticker);
    const QList<QColor> palette = CalmWave::magic();
    const std::vector<QColor> magicBars{palette[0], palette[1], palette[1], palette[2], palette[2]};
    for (int i = 0; i < CalmWave::barCount; ++i) {
        EXPECT_EQ(none.colorAt(i), CalmWave::lilac());
        EXPECT_EQ(one.colorAt(i), QColor(Qt::red));
        EXPECT_EQ(magic.colorAt(i), magicBars[size_t(i)]);
    }
    EXPECT_NEAR(CalmWave::lilac().redF(), 0.79, 1e-4);
    EXPECT_NEAR(CalmWave::lilac().greenF(), 0.70, 1e-4);
    EXPECT_NEAR(CalmWave::lilac().blueF(), 0.96, 1e-4);
}

TEST(CalmWave, BarsRiseAndFallOnceASecondInTurn) {
    EXPECT_DOUBLE_EQ(CalmWave::barScale(0, 0), 0.25);
    EXPECT_DOUBLE_EQ(CalmWave::barScale(0.5, 0), 1.0);
    EXPECT_NEAR(CalmWave::barScale(1, 0), 0.25, 1e-12);
    for (int i = 1; i < CalmWave::barCount; ++i)
        for (const double t : {0.0, 0.13, 0.5, 0.77})
            EXPECT_NEAR(CalmWave::barScale(t + 0.1 * i, i), CalmWave::barScale(t, 0), 1e-12) << i << " at " << t;
}

TEST(CalmWave, BarsFillTheirCapsulesAtTheirScale) {
    // At t = 0.5 bar 0 stands full height, at t = 0 a quarter.
    for (const double t : {0.0, 0.5}) {
        QImage image(27, 18, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            CalmWave::paint(painter, QRectF(0, 0, 27, 18), {Qt::red}, t);
        }
        int rows = 0;
        for (int y = 0; y < 18; ++y)
            rows += qAlpha(image.pixel(1, y)) > 128;
        EXPECT_NEAR(rows, 16 * CalmWave::barScale(t, 0), 1) << t;
        // the gaps between bars stay clear
        for (int y = 0; y < 18; ++y)
            EXPECT_EQ(qAlpha(image.pixel(4, y)), 0);
    }
}

TEST(CalmWave, TwoViewsOnOneTickerMoveInStep) {
    ManualClock clock;
    FrameTicker ticker(clock);
    CalmWave a(CalmWave::magic(), ticker), b(CalmWave::magic(), ticker);
    a.resize(a.sizeHint());
    b.resize(b.sizeHint());
    EXPECT_EQ(a.sizeHint(), QSize(27, 18));
    a.show();
    clock.advanceSeconds(0.37); // b starts later, yet shows the same time
    b.show();
    QImage previous;
    int changes = 0;
    for (int frame = 0; frame < 40; ++frame) {
        clock.advance(FrameTicker::period);
        const QImage imageA = render(a);
        EXPECT_EQ(imageA, render(b)) << "frame " << frame;
        changes += imageA != previous;
        previous = imageA;
    }
    EXPECT_GT(changes, 10);
}

TEST(CalmWave, HiddenViewsTakeNoFrames) {
    ManualClock clock;
    FrameTicker ticker(clock);
    {
        CalmWave wave({}, ticker);
        EXPECT_EQ(clock.pendingTimers(), 0u);
        wave.show();
        EXPECT_GT(clock.pendingTimers(), 0u);
        wave.hide();
        EXPECT_EQ(clock.pendingTimers(), 0u);
        wave.show();
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
}
