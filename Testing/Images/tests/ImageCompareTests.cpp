#include "Testing/Images/ImageCompare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage pattern() {
    QImage image(16, 12, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 16, y * 20, 128, 255 - x * 4));
    return image;
}

class ImageCompareTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        golden = dir.filePath(QStringLiteral("pattern.png"));
        ASSERT_TRUE(pattern().save(golden, "PNG"));
        QDir(ImageCompare::failureFolder()).removeRecursively();
    }
    void TearDown() override { QDir(ImageCompare::failureFolder()).removeRecursively(); }

    QString written(const char *suffix) const {
        return QDir(ImageCompare::failureFolder()).filePath(QStringLiteral("pattern") + QLatin1String(suffix));
    }

    QTemporaryDir dir;
    QString golden;
};

TEST_F(ImageCompareTest, IdenticalImagePassesAndWritesNothing) {
    EXPECT_TRUE(ImageCompare::matchesGolden(pattern(), golden));
    // the same pixels in another format are the same image
    EXPECT_TRUE(ImageCompare::matchesGolden(pattern().convertToFormat(QImage::Format_ARGB32), golden));
    EXPECT_FALSE(QFileInfo::exists(written(".actual.png")));
}

TEST_F(ImageCompareTest, OnePixelBeyondToleranceFailsAndWritesBothFiles) {
    QImage image = pattern();
    image.setPixelColor(3, 4, QColor(3 * 16 + 3, 4 * 20, 128, 255 - 3 * 4)); // within 3
    EXPECT_TRUE(ImageCompare::matchesGolden(image, golden, {.perChannel = 3}));
    EXPECT_FALSE(ImageCompare::matchesGolden(image, golden, {.perChannel = 2}));

    image.setPixelColor(5, 6, QColor(0, 255, 0, 255));
    const auto result = ImageCompare::matchesGolden(image, golden, {.perChannel = 3});
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("1 of 192"), std::string::npos) << result.message();

    QImage actual(written(".actual.png")), diff(written(".diff.png"));
    ASSERT_FALSE(actual.isNull());
    ASSERT_FALSE(diff.isNull());
    EXPECT_EQ(actual.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(diff.pixel(5, 6), qRgb(255, 0, 0));
    EXPECT_NE(diff.pixel(3, 4), qRgb(255, 0, 0));

    // an allowed fraction of 1/192 lets that one pixel pass
    EXPECT_TRUE(ImageCompare::matchesGolden(image, golden, {.perChannel = 3, .fraction = 1.0 / 192}));
}

TEST_F(ImageCompareTest, SizeMismatchOrMissingGoldenFails) {
    EXPECT_FALSE(ImageCompare::matchesGolden(pattern().copy(0, 0, 8, 8), golden));
    EXPECT_TRUE(QFileInfo::exists(written(".actual.png")));
    const auto missing = ImageCompare::matchesGolden(pattern(), dir.filePath(QStringLiteral("none.png")));
    ASSERT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("TAVLO_UPDATE_GOLDENS=1"), std::string::npos);
    EXPECT_FALSE(ImageCompare::matchesGolden(QImage(), golden));
}

TEST_F(ImageCompareTest, UpdateModeWritesTheGolden) {
    const QByteArray saved = qgetenv("TAVLO_UPDATE_GOLDENS");
    qputenv("TAVLO_UPDATE_GOLDENS", "1");
    QImage changed = pattern();
    changed.fill(Qt::red);
    const QString fresh = dir.filePath(QStringLiteral("sub/fresh.png"));
    const bool wrote = ImageCompare::matchesGolden(changed, fresh) && ImageCompare::matchesGolden(changed, golden);
    if (saved.isNull())
        qunsetenv("TAVLO_UPDATE_GOLDENS");
    else
        qputenv("TAVLO_UPDATE_GOLDENS", saved);
    ASSERT_TRUE(wrote);
    EXPECT_TRUE(ImageCompare::matchesGolden(changed, fresh));
    EXPECT_TRUE(ImageCompare::matchesGolden(changed, golden));
}

TEST(ImageCompare, PinsTheTestFont) {
    ASSERT_TRUE(ImageCompare::pinTestFont());
    EXPECT_EQ(QFontInfo(QGuiApplication::font()).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Base), QColor(Qt::white));
}

} // namespace
