#include "Brand/AppIcon.h"

#include "Testing/Images/ImageCompare.h"

#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QImage renderedSvg(int pixels) {
    QSvgRenderer renderer(AppIcon::svg());
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!renderer.isValid())
        return image;
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

// Pixels whose channels differ by more than `limit` anywhere.
int differingPixels(const QImage &a, const QImage &b, int limit) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > limit || std::abs(qGreen(p) - qGreen(q)) > limit ||
                std::abs(qBlue(p) - qBlue(q)) > limit || std::abs(qAlpha(p) - qAlpha(q)) > limit)
                ++count;
        }
    }
    return count;
}

} // namespace

// The PNGs and the SVG come from one geometry; an edit to one that misses the other shows here.
TEST(AppIcon, TheSvgDrawsThePngPicture) {
    ASSERT_TRUE(QSvgRenderer(AppIcon::svg()).isValid());
    for (const int pixels : {48, 128, 256}) {
        const QImage svg = renderedSvg(pixels);
        const QImage png = AppIcon::image(pixels);
        ASSERT_EQ(png.size(), QSize(pixels, pixels));
        // Edges are antialiased by two different paths through the painter: a few pixels may
        // differ by a little, none by a lot.
        EXPECT_LE(differingPixels(svg, png, 24), pixels * pixels / 200) << pixels;
        EXPECT_EQ(differingPixels(svg, png, 96), 0) << pixels;
    }
}

TEST(AppIcon, EveryThemeSizeIsSquareAndTransparentAtTheCorners) {
    for (const int pixels : AppIcon::pngSizes) {
        const QImage image = AppIcon::image(pixels);
        EXPECT_EQ(image.size(), QSize(pixels, pixels));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << pixels;
        EXPECT_EQ(qAlpha(image.pixel(pixels - 1, pixels - 1)), 0) << pixels;
        EXPECT_EQ(qAlpha(image.pixel(pixels / 2, pixels / 8)), 255) << pixels; // the tile
    }
}

TEST(AppIcon, Goldens) {
    EXPECT_TRUE(ImageCompare::matchesGolden(AppIcon::image(256), TAVLO_GOLDEN("app-icon-256.png")));
    // The smallest menu size, where the stroke is held at a pixel and a half.
    EXPECT_TRUE(ImageCompare::matchesGolden(AppIcon::image(16), TAVLO_GOLDEN("app-icon-16.png")));
    EXPECT_TRUE(ImageCompare::matchesGolden(AppIcon::image(32), TAVLO_GOLDEN("app-icon-32.png")));
}
