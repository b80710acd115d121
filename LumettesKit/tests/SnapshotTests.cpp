#include "LumettesKit/Snapshot.h"

#include "Testing/Images/ImageCompare.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

quint32 bigEndian(const QByteArray &bytes, int at) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

TEST(OrbSnapshot, PngOfTheBaseSquareWithAlpha) {
    const std::optional<QByteArray> png = OrbSnapshot::png(OrbState::working, OrbSize::px20, false, 1, 2);
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 33);
    EXPECT_EQ(png->left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png->mid(12, 4), QByteArray("IHDR"));
    EXPECT_EQ(bigEndian(*png, 16), 40u);
    EXPECT_EQ(bigEndian(*png, 20), 40u);
    EXPECT_EQ(quint8((*png)[25]), 6) << "colour type: RGB with alpha";

    const QImage decoded = QImage::fromData(*png, "PNG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(qAlpha(decoded.pixel(0, 0)), 0) << "transparent corner";
    int centre = 0; // the most opaque pixel of the central 8 x 8
    for (int y = 16; y < 24; ++y)
        for (int x = 16; x < 24; ++x)
            centre = std::max(centre, qAlpha(decoded.pixel(x, y)));
    EXPECT_EQ(centre, 255) << "opaque centre";
}

TEST(OrbSnapshot, NothingForAnUnusableScale) {
    for (const double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e6})
        EXPECT_FALSE(OrbSnapshot::png(OrbState::working, OrbSize::px20, false, 1, scale)) << scale;
}

TEST(OrbSnapshot, NegativeOrNotANumberTimeDrawsTimeZero) {
    const auto zero = OrbSnapshot::png(OrbState::shaping, OrbSize::px64, false, 0, 1);
    ASSERT_TRUE(zero);
    EXPECT_EQ(OrbSnapshot::png(OrbState::shaping, OrbSize::px64, false, -1, 1), zero);
    EXPECT_EQ(OrbSnapshot::png(OrbState::shaping, OrbSize::px64, false, std::numeric_limits<double>::quiet_NaN(), 1),
              zero);
}

TEST(OrbSnapshot, SearchingDarkMatchesItsGolden) {
    const std::optional<QByteArray> png = OrbSnapshot::png(OrbState::searching, OrbSize::px64, true, 3, 2);
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(ImageCompare::matchesGolden(image, TAVLO_GOLDEN("orb-searching-64-dark-t3@2x.png")));
}

} // namespace
