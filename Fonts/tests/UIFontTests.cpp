#include "Fonts/UIFont.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

TEST(UIFont, SystemFontIsSizedInPixelsOnTheApplicationFamily) {
    const QFont font = UIFont::system(12, QFont::Medium);
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(font.weight(), QFont::Medium);
    EXPECT_EQ(font.family(), QGuiApplication::font().family());
    EXPECT_EQ(UIFont::system(13, QFont::DemiBold).weight(), QFont::DemiBold);
    EXPECT_EQ(UIFont::system(11).weight(), QFont::Normal);

    // the ascent of a 12-pixel face, not of 12 points (16 px at 96 dpi)
    QFont twelvePixels(QGuiApplication::font().family());
    twelvePixels.setPixelSize(12);
    twelvePixels.setWeight(QFont::Medium);
    const qreal ascent = QFontMetricsF(font).ascent();
    EXPECT_DOUBLE_EQ(ascent, QFontMetricsF(twelvePixels).ascent());
    EXPECT_GT(ascent, 8);
    EXPECT_LT(ascent, 13);
}

TEST(UIFont, RealMeasurerAgreesWithTheFontMetrics) {
    const QFont font = UIFont::system(12, QFont::Medium);
    const QString text = QStringLiteral("Polishing");
    const qreal width = TextMeasurer::real().width(text, font);
    EXPECT_DOUBLE_EQ(width, QFontMetricsF(font).horizontalAdvance(text));
    EXPECT_GT(width, 30);
    EXPECT_LT(TextMeasurer::real().width(text, UIFont::system(11)), width);
}

TEST(UIFont, FakeMeasurerIsDeterministic) {
    FakeTextMeasurer fake;
    EXPECT_DOUBLE_EQ(fake.width(QStringLiteral("abcd"), UIFont::system(12)), 24);
    fake.set(QStringLiteral("Polishing"), 51.5);
    EXPECT_DOUBLE_EQ(fake.width(QStringLiteral("Polishing"), UIFont::system(12)), 51.5);
    EXPECT_DOUBLE_EQ(fake.width(QString(), UIFont::system(12)), 0);
}

} // namespace
