#include "Indicators/SymbolIcon.h"

#include "Base/Diagnostics.h"
#include "Testing/Images/ImageCompare.h"

#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

namespace {

// Captures diagnostics lines and resets the registry, before and after, to the real font.
class SymbolIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        SymbolIcon::setFontPath(SymbolIcon::defaultFontPath());
        Diagnostics::setSink([this](const QString &line) { lines.push_back(line); });
    }
    void TearDown() override {
        Diagnostics::setSink({});
        SymbolIcon::setFontPath(SymbolIcon::defaultFontPath());
    }

    static QImage render(const QString &name, int size = 32, qreal ratio = 1) {
        QImage image(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SymbolIcon::paint(painter, name, QRectF(0, 0, size, size), Qt::white);
        return image;
    }

    // Inked pixels and their bounding box.
    struct Ink {
        int pixels = 0;
        QRect box;
    };
    static Ink ink(const QImage &image) {
        Ink result;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 64) {
                    ++result.pixels;
                    result.box |= QRect(x, y, 1, 1);
                }
            }
        }
        return result;
    }

    std::vector<QString> lines;
};

TEST_F(SymbolIconTest, EveryNameHasItsGlyphInTheIconFont) {
    const QRawFont font(SymbolIcon::defaultFontPath(), 24);
    ASSERT_TRUE(font.isValid()) << "fonts-material-design-icons-iconfont is not installed";
    ASSERT_TRUE(SymbolIcon::fontLoaded());
    for (const auto &glyph : SymbolIcon::table()) {
        SCOPED_TRACE(glyph.name);
        EXPECT_TRUE(font.supportsCharacter(uint(glyph.codepoint)));
        EXPECT_EQ(SymbolIcon::codepoint(QString::fromLatin1(glyph.name)), glyph.codepoint);
        // drawn as a glyph: far more ink than the dot, spread over the slot
        const Ink drawn = ink(render(QString::fromLatin1(glyph.name)));
        EXPECT_GT(drawn.pixels, 60);
        EXPECT_GT(drawn.box.width(), 14);
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(SymbolIconTest, SymbolsAreCentredInTheirSlot) {
    // the close cross is symmetric in its em box
    const Ink drawn = ink(render(QStringLiteral("xmark"), 48));
    EXPECT_NEAR(drawn.box.center().x(), 23.5, 1.0);
    EXPECT_NEAR(drawn.box.center().y(), 23.5, 1.0);
}

TEST_F(SymbolIconTest, UnknownNameDrawsADotAndLogsOnce) {
    const QImage first = render(QStringLiteral("sparkles.rectangle"));
    const QImage second = render(QStringLiteral("sparkles.rectangle"));
    EXPECT_EQ(first, second);
    const Ink dot = ink(first);
    EXPECT_GT(dot.pixels, 0);
    EXPECT_LE(dot.box.width(), 10);
    EXPECT_TRUE(dot.box.contains(16, 16));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"sparkles.rectangle\""))) << lines[0].toStdString();

    render(QStringLiteral("other.unknown")); // each name is reported once
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(SymbolIconTest, MissingFontDrawsDotsAndLogsOnce) {
    SymbolIcon::setFontPath(QStringLiteral("/nonexistent/Icons.ttf"));
    EXPECT_FALSE(SymbolIcon::fontLoaded());
    const QImage dotImage = render(QStringLiteral("xmark"));
    EXPECT_LE(ink(dotImage).box.width(), 10);
    EXPECT_LE(ink(render(QStringLiteral("gearshape"))).box.width(), 10);
    EXPECT_FALSE(SymbolIcon::pixmap(QStringLiteral("checkmark"), 16, Qt::white, 2).isNull());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("/nonexistent/Icons.ttf"))) << lines[0].toStdString();
}

TEST_F(SymbolIconTest, PixmapHasTheRequestedSizeAndRatio) {
    const QPixmap image = SymbolIcon::pixmap(QStringLiteral("gearshape"), 16, Qt::white, 2);
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    // a different colour is a different image, not the cached one
    const QImage red = SymbolIcon::pixmap(QStringLiteral("gearshape"), 16, Qt::red, 2).toImage();
    const QImage white = image.toImage();
    EXPECT_NE(red, white);
}

TEST_F(SymbolIconTest, ScaledPainterDrawsTheSameSymbolSharply) {
    // drawn at 16 under a 2× scale it covers what a 32 px slot covers
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(2, 2);
        SymbolIcon::paint(painter, QStringLiteral("xmark"), QRectF(0, 0, 16, 16), Qt::white);
    }
    const Ink scaled = ink(image), direct = ink(render(QStringLiteral("xmark"), 32));
    EXPECT_NEAR(scaled.box.width(), direct.box.width(), 2);
    EXPECT_NEAR(scaled.box.center().x(), direct.box.center().x(), 1);
}

TEST_F(SymbolIconTest, SymbolSheetMatchesGolden) {
    const int cell = 28;
    const auto table = SymbolIcon::table();
    QImage sheet(cell * int(table.size()), cell * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(40, 40, 48));
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const QString name = QString::fromLatin1(table[i].name);
        SymbolIcon::paint(painter, name, QRectF(int(i) * cell, 0, cell, cell), Qt::white, 16);
        SymbolIcon::paint(painter, name, QRectF(int(i) * cell, cell, cell, cell), QColor(115, 217, 153), 24);
    }
    painter.end();
    EXPECT_TRUE(ImageCompare::matchesGolden(sheet, TAVLO_GOLDEN("symbols.png"), {.perChannel = 8, .fraction = 0.01}));
}

} // namespace
