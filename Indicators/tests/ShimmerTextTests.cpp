#include "Indicators/ShimmerText.h"

#include "Testing/ManualClock.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QFont labelFont() {
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

QImage shimmer(const QString &text, double base, double t, qreal ratio = 2) {
    QImage image(int(100 * ratio), int(24 * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ShimmerText::paint(painter, QPointF(50, 12), text, labelFont(), base, t);
    return image;
}

int maxAlpha(const QImage &image) {
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, qAlpha(image.pixel(x, y)));
    return best;
}

// The column span [first, last] of pixels brighter than the resting text.
std::pair<int, int> litColumns(const QImage &image, int threshold) {
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > threshold) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

} // namespace

TEST(ShimmerText, BandOffsetSweepsFromLeftOfTheTextToItsEnd) {
    const double w = 50;
    EXPECT_DOUBLE_EQ(ShimmerText::bandOffset(0, w), -0.6 * w);
    EXPECT_DOUBLE_EQ(ShimmerText::bandOffset(0.8, w), 0.2 * w);
    EXPECT_NEAR(ShimmerText::bandOffset(1.6 - 1e-9, w), w, 1e-6);
    EXPECT_NEAR(ShimmerText::bandOffset(1.6 + 0.8, w), 0.2 * w, 1e-9);
}

TEST(ShimmerText, AtRestItIsTheTextAtBaseAlone) {
    const QImage rest = shimmer(u"Polishing"_s, 0.55, 0);
    EXPECT_NEAR(maxAlpha(rest), 140, 1);

    // the text alone, scaled by the base opacity (within rounding)
    const QImage alone = shimmer(u"Polishing"_s, 1, 0);
    for (int y = 0; y < rest.height(); ++y)
        for (int x = 0; x < rest.width(); ++x)
            ASSERT_NEAR(qAlpha(rest.pixel(x, y)), std::lround(0.55 * qAlpha(alone.pixel(x, y))), 1) << x << "," << y;
}

TEST(ShimmerText, TheBandLightsOnlyTheGlyphsAsItSweeps) {
    const QString text = u"Polishing"_s;
    const QImage coverage = shimmer(text, 1, 0);
    const double w = QFontMetricsF(labelFont()).horizontalAdvance(text);
    const double left = 50 - w / 2;
    bool lit = false;
    for (int k = 0; k < 16; ++k) {
        const double t = k * 0.1;
        const QImage image = shimmer(text, 0.55, t);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(coverage.pixel(x, y)) == 0) {
                    ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << "phase " << k << " at " << x << "," << y;
                }
        if (k == 8) {
            // the band spans 0.2·W to 0.8·W from the text's left; its bright middle lies within
            const auto [first, last] = litColumns(image, 160);
            ASSERT_LE(first, last);
            const double band0 = (left + 0.2 * w) * 2, band1 = (left + 0.8 * w) * 2;
            EXPECT_GE(first, band0 - 1);
            EXPECT_LE(last, band1 + 1);
            EXPECT_GT(maxAlpha(image), 230);
            lit = true;
        }
    }
    EXPECT_TRUE(lit);
}

TEST(ShimmerText, MarkupIsDrawnAsPlainText) {
    const QString markup = u"<b>x</b>"_s;
    const QImage image = shimmer(markup, 1, 0);
    const double w = QFontMetricsF(labelFont()).horizontalAdvance(markup);
    ASSERT_GT(w, QFontMetricsF(labelFont()).horizontalAdvance(u"x"_s) * 4);
    const auto [first, last] = litColumns(image, 0);
    // inked across the seven characters' width, not one bold x
    EXPECT_GT((last - first + 1) / 2.0, w * 0.8);
}

TEST(ShimmerText, HiddenViewsTakeNoFramesAndShownOnesRepaint) {
    ManualClock clock;
    FrameTicker ticker(clock);
    ShimmerText label(u"Polishing"_s, 0.55, ticker);
    label.setFont(labelFont());
    label.resize(label.sizeHint());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    label.show();
    EXPECT_GT(clock.pendingTimers(), 0u);
    clock.advance(FrameTicker::period * 3);
    label.hide();
    EXPECT_EQ(clock.pendingTimers(), 0u);
}
