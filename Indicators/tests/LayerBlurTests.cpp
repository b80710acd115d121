#include "Indicators/LayerBlur.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage disc(int size, QPointF centre, qreal radius, QColor colour = Qt::white) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, radius, radius);
    return image;
}

double totalAlpha(const QImage &image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum;
}

// Both the exact kernel (small radii) and the running-sum boxes (large radii) must keep these.
class LayerBlurRadius : public ::testing::TestWithParam<qreal> {};

TEST_P(LayerBlurRadius, WhiteDiscStaysWhiteAtItsSoftEdge) {
    QImage image = disc(64, {32, 32}, 12);
    const double before = totalAlpha(image);
    LayerBlur::blur(image, GetParam());
    ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);

    int soft = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = qUnpremultiply(image.pixel(x, y));
            if (qAlpha(p) < 32)
                continue;
            if (qAlpha(p) < 250)
                ++soft;
            ASSERT_GE(qRed(p), 253) << x << "," << y << " alpha " << qAlpha(p);
            ASSERT_GE(qGreen(p), 253);
            ASSERT_GE(qBlue(p), 253);
        }
    }
    EXPECT_GT(soft, 100); // it really blurred
    EXPECT_NEAR(totalAlpha(image), before, before * 0.005);
}

TEST_P(LayerBlurRadius, SinglePixelSpreadsSymmetrically) {
    QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setPixelColor(20, 20, Qt::white);
    // halved, so the spot's ink does not round away at the larger radii
    LayerBlur::blur(image, GetParam() / 2);
    // mirrored pixels are summed in another order: allow the last bit of rounding
    const auto close = [&](QPoint a, QPoint b) {
        const QRgb p = image.pixel(a), q = image.pixel(b);
        return std::abs(qAlpha(p) - qAlpha(q)) <= 1 && std::abs(qRed(p) - qRed(q)) <= 1;
    };
    const int reach = 20;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p(20 + dx, 20 + dy);
            ASSERT_TRUE(close(p, {20 - dx, 20 + dy})) << dx << "," << dy;
            ASSERT_TRUE(close(p, {20 + dx, 20 - dy})) << dx << "," << dy;
            ASSERT_TRUE(close(p, {20 + dy, 20 + dx})) << dx << "," << dy;
        }
    }
    EXPECT_LT(qAlpha(image.pixel(20, 20)), 255);
    EXPECT_GT(qAlpha(image.pixel(21, 20)), 0);
}

INSTANTIATE_TEST_SUITE_P(Radii, LayerBlurRadius, ::testing::Values(1.0, 1.7, 4.0, 6.0));

TEST(LayerBlur, LargerRadiusSpreadsFurther) {
    QImage narrow = disc(80, {40, 40}, 8), wide = narrow;
    LayerBlur::blur(narrow, 2);
    LayerBlur::blur(wide, 6);
    EXPECT_EQ(qAlpha(narrow.pixel(40, 40 - 8 - 9)), 0); // beyond 3σ of the small blur
    EXPECT_GT(qAlpha(wide.pixel(40, 40 - 8 - 9)), 0);
    EXPECT_LT(qAlpha(wide.pixel(40, 40)), qAlpha(narrow.pixel(40, 40)) + 1);
}

TEST(LayerBlur, TinyRadiusLeavesTheImageUnchanged) {
    const QImage original = disc(32, {16, 16}, 6, QColor(200, 40, 90, 180));
    for (qreal radius : {0.0, 0.05, -1.0}) {
        QImage image = original;
        LayerBlur::blur(image, radius);
        EXPECT_EQ(image, original) << radius;
    }
}

TEST(LayerBlur, EdgesFadeAsIfTransparentOutside) {
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    LayerBlur::blur(image, 3);
    EXPECT_LT(qAlpha(image.pixel(0, 0)), 100);
    EXPECT_LT(qAlpha(image.pixel(0, 10)), 160);
    EXPECT_GT(qAlpha(image.pixel(10, 10)), 200);
}

TEST(LayerBlur, StraightAlphaImageIsConvertedFirst) {
    QImage image = disc(48, {24, 24}, 10).convertToFormat(QImage::Format_ARGB32);
    LayerBlur::blur(image, 3);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    const QRgb edge = qUnpremultiply(image.pixel(24, 24 - 10));
    EXPECT_GT(qAlpha(edge), 32);
    EXPECT_GE(qRed(edge), 253);
}

QImage paintedLayer(qreal radius, qreal ratio, qreal opacity) {
    QImage target(QSize(60, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.setOpacity(opacity);
    LayerBlur::paintBlurred(painter, QRectF(10, 5, 40, 30), radius,
                            [](QPainter &p) { p.fillRect(QRectF(20, 12, 20, 16), Qt::white); });
    return target;
}

TEST(LayerBlur, LayerHelperBlursInLogicalUnitsAndKeepsOpacity) {
    const QImage sharp = paintedLayer(0.05, 1, 1);
    EXPECT_EQ(qAlpha(sharp.pixel(20, 12)), 255);
    EXPECT_EQ(qAlpha(sharp.pixel(19, 12)), 0);

    const QImage soft = paintedLayer(2, 1, 1);
    EXPECT_GT(qAlpha(soft.pixel(18, 20)), 0);
    EXPECT_LT(qAlpha(soft.pixel(20, 20)), 255);
    EXPECT_EQ(qAlpha(soft.pixel(30, 20)), 255);
    EXPECT_EQ(qAlpha(soft.pixel(5, 20)), 0); // outside the layer

    // at 2× the layer has twice the pixels and the same blur in logical units
    const QImage retina = paintedLayer(2, 2, 1);
    EXPECT_EQ(retina.size(), QSize(120, 80));
    EXPECT_NEAR(qAlpha(retina.pixel(36, 40)), qAlpha(soft.pixel(18, 20)), 12);

    const QImage faded = paintedLayer(2, 1, 0.5);
    EXPECT_NEAR(qAlpha(faded.pixel(30, 20)), 128, 2);
}

} // namespace
