#pragma once

#include "Tavlo/UI/Controls/Appearance.h"
#include "Testing/Images/ImageCompare.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ThemeTesting {

// A dark desktop palette, as a dark theme would set it.
inline QPalette darkPalette() {
    QPalette palette(QColor(60, 59, 56), QColor(28, 27, 25));
    palette.setColor(QPalette::WindowText, QColor(240, 240, 240));
    palette.setColor(QPalette::Text, QColor(240, 240, 240));
    palette.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    palette.setColor(QPalette::Base, QColor(36, 35, 33));
    return palette;
}

inline QColor pixelAt(const QImage &image, int x, int y) { return QColor::fromRgba(qUnpremultiply(image.pixel(x, y))); }

inline QImage render(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// `top` at `opacity` over `bottom`, per channel, 0 to 255.
inline QColor over(const QColor &top, double opacity, const QColor &bottom) {
    auto mix = [&](double a, double b) { return int(std::lround(a * 255 * opacity + b * 255 * (1 - opacity))); };
    return QColor(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()), mix(top.blueF(), bottom.blueF()));
}

inline ::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance = 2) {
    const int worst = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                                std::abs(actual.blue() - expected.blue())});
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.red() << ", " << actual.green() << ", " << actual.blue()
                                         << ") is not within " << tolerance << " of (" << expected.red() << ", "
                                         << expected.green() << ", " << expected.blue() << ")";
}

// Pins the font and a light palette for each case, and puts the palette back after it. The
// case's widgets follow its own appearance watcher.
class ThemeTest : public ::testing::Test {
protected:
    Appearance appearance{*QCoreApplication::instance()};

    void SetUp() override { ASSERT_TRUE(ImageCompare::pinTestFont()); }
    void TearDown() override { ASSERT_TRUE(ImageCompare::pinTestFont()); }

    static void goDark() { QApplication::setPalette(darkPalette()); }
    static void goLight() { ASSERT_TRUE(ImageCompare::pinTestFont()); }
};

} // namespace ThemeTesting
