#include "LumettesKit/Geometry/OrbFrame.h"
#include "LumettesKit/OrbPaint.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct GreyCase {
    double white;
    bool dark;
    int grey;
};

class OrbGrey : public ::testing::TestWithParam<GreyCase> {};

TEST_P(OrbGrey, ClampsInvertsAndQuantises) {
    const GreyCase &c = GetParam();
    EXPECT_EQ(orbGrey(c.white, c.dark), c.grey) << c.white << (c.dark ? " dark" : " light");
}

INSTANTIATE_TEST_SUITE_P(Levels, OrbGrey,
                         ::testing::Values(GreyCase{1.3, false, 255}, GreyCase{1.3, true, 0}, GreyCase{-0.2, false, 0},
                                           GreyCase{-0.2, true, 255}, GreyCase{0.5, false, 128},
                                           GreyCase{0.5, true, 128}, GreyCase{0.1, false, 26}, GreyCase{0.1, true, 230},
                                           GreyCase{std::numeric_limits<double>::quiet_NaN(), false, 0}));

TEST(OrbColour, PassesTheOpacity) {
    const QColor colour = orbColour(0.5, 0.25, false);
    EXPECT_EQ(colour.red(), 128);
    EXPECT_EQ(colour.green(), 128);
    EXPECT_EQ(colour.blue(), 128);
    EXPECT_NEAR(colour.alphaF(), 0.25, 1e-4);
}

struct TimeCase {
    const char *name;
    std::optional<double> frozen;
    bool still;
    double presetSpeed;
    double speed;
    double frameTime;
    double expected;
};

TEST(OrbDrawTime, FrozenStillOrAnimated) {
    const double searching = resolvePreset(OrbState::searching, OrbSize::px64).speed;
    const TimeCase cases[] = {
        {"frozen ignores every speed", 3.0, true, 7, 9, 1e9, 3},
        {"frozen while animating", 3.0, false, 2, 2, 1e9, 3},
        {"reduce motion, searching@64, speed 1", std::nullopt, true, searching, 1, 1e9, 1.209},
        {"paused at speed 2", std::nullopt, true, searching, 2, 1e9, 2.418},
        {"animated", std::nullopt, false, 2, 1.5, 10, 30},
    };
    for (const TimeCase &c : cases)
        EXPECT_NEAR(orbDrawTime(c.frozen, c.still, c.presetSpeed, c.speed, c.frameTime), c.expected, 1e-9) << c.name;
}

TEST(PaintOrbFrame, LinesFirstThenDotsScaledAboutTheOrigin) {
    OrbFrame frame;
    frame.lines = {{1, 2, 3, 4, 1.3, 0.5, 2}, {5, 6, 7, 8, 0.5, 1, 1}};
    frame.dots = {{10, 20, 0, 2, 0.1, 1}, {30, 40, 0, 4, -1, 0.5}};
    RecordingOrbCanvas canvas;
    const double s = 0.40625;
    paintOrbFrame(canvas, frame, s, false);
    using Call = RecordingOrbCanvas::Call;
    using Kind = Call::Kind;
    QColor half(0, 0, 0);
    half.setAlphaF(0.5f);
    QColor whiteHalf(255, 255, 255);
    whiteHalf.setAlphaF(0.5f);
    const std::vector<Call> expected = {
        {Kind::line, 1 * s, 2 * s, 3 * s, 4 * s, 2 * s, whiteHalf},
        {Kind::line, 5 * s, 6 * s, 7 * s, 8 * s, 1 * s, QColor(128, 128, 128)},
        {Kind::ellipse, 8 * s, 18 * s, 4 * s, 4 * s, 0, QColor(26, 26, 26)},
        {Kind::ellipse, 26 * s, 36 * s, 8 * s, 8 * s, 0, half},
    };
    EXPECT_EQ(canvas.calls, expected);

    RecordingOrbCanvas darkCanvas;
    paintOrbFrame(darkCanvas, frame, 1, true);
    ASSERT_EQ(darkCanvas.calls.size(), 4u);
    EXPECT_EQ(darkCanvas.calls[0].colour.red(), 0);
    EXPECT_EQ(darkCanvas.calls[2].colour.red(), 230);
}

TEST(PaintOrbFrame, RealFrameKeepsTheGeneratorsOrder) {
    const OrbFrame frame = orbFrame(OrbState::connecting, OrbSize::px64, 1.25);
    RecordingOrbCanvas canvas;
    paintOrbFrame(canvas, frame, 1, false);
    ASSERT_EQ(canvas.calls.size(), frame.lines.size() + frame.dots.size());
    for (std::size_t k = 0; k < frame.lines.size(); ++k)
        EXPECT_EQ(canvas.calls[k].a, frame.lines[k].x1);
    for (std::size_t k = 0; k < frame.dots.size(); ++k) {
        const auto &call = canvas.calls[frame.lines.size() + k];
        EXPECT_EQ(call.kind, RecordingOrbCanvas::Call::Kind::ellipse);
        EXPECT_DOUBLE_EQ(call.a, frame.dots[k].x - frame.dots[k].r);
        EXPECT_DOUBLE_EQ(call.c, 2 * frame.dots[k].r);
    }
}

// ---- painting on a QPainter --------------------------------------------------------------

struct PaintedDot {
    double x, y, r;
    QColor colour;
};

// Small dots at every kind of place within a pixel, overlapping ones of several greys and
// opacities, one larger than the stamps go, one half off the picture.
std::vector<PaintedDot> sampleDots() {
    std::vector<PaintedDot> dots;
    for (int i = 0; i < 60; ++i) {
        QColor colour(40 + i * 3, 40 + i * 3, 40 + i * 3);
        colour.setAlphaF(float(0.25 + 0.0125 * i));
        dots.push_back({4 + 0.37 * i + 0.13 * (i % 7), 5 + 0.41 * i + 0.29 * (i % 5), 0.3 + 0.05 * (i % 23), colour});
    }
    dots.push_back({20, 20, 11, QColor(255, 255, 255, 90)}); // larger than a stamp: Qt's own
    dots.push_back({21.3, 22.7, 1.6, QColor(0, 0, 0, 200)}); // over it
    dots.push_back({-0.4, 30.25, 1.2, QColor(200, 200, 200)});
    return dots;
}

// How far apart two pictures are: the largest difference of a channel, and the mean of them all.
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference differenceOf(const QImage &a, const QImage &b) {
    Difference d;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int shift : {0, 8, 16, 24}) {
                const int delta = std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff));
                d.largest = std::max(d.largest, delta);
                sum += delta;
            }
        }
    d.mean = double(sum) / (4.0 * a.width() * a.height());
    return d;
}

// The dots through the canvas and through Qt's own antialiased ellipse, on the same surface.
struct Surface {
    const char *name;
    double ratio;     // device pixels per point
    QTransform world; // the painter's own transform
    int largest;      // the largest channel difference allowed (0: exactly Qt's)
};

QImage paintDots(const Surface &surface, bool canvas) {
    QImage image(int(48 * surface.ratio), int(48 * surface.ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(surface.ratio);
    image.fill(QColor(30, 60, 90, 120));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(surface.world);
    // a line first, as a frame draws its links before its dots
    PainterOrbCanvas orb(painter);
    orb.strokeLine(2, 40, 44, 3, 1.5, QColor(250, 250, 250, 160));
    for (const PaintedDot &dot : sampleDots()) {
        if (canvas) {
            orb.fillEllipse(dot.x - dot.r, dot.y - dot.r, 2 * dot.r, 2 * dot.r, dot.colour);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot.colour);
            painter.drawEllipse(QRectF(dot.x - dot.r, dot.y - dot.r, 2 * dot.r, 2 * dot.r));
        }
    }
    orb.finish();
    painter.end();
    return image;
}

TEST(PainterOrbCanvas, DotsLookAsQtsOwnEllipsesOnEverySurface) {
    QTransform rotated;
    rotated.rotate(20);
    const Surface surfaces[] = {
        {"plain", 1, QTransform(), 24},
        {"moved by a fraction of a pixel", 1, QTransform::fromTranslate(0.3, 1.55), 24},
        {"twice as many pixels, moved", 2, QTransform::fromTranslate(0.3, 1.55), 24},
        {"scaled down, as the pill draws its orb", 2, QTransform::fromScale(0.40625, 0.40625), 24},
        {"rotated: Qt's own fill", 1, rotated, 0},
    };
    for (const Surface &surface : surfaces) {
        SCOPED_TRACE(surface.name);
        const Difference d = differenceOf(paintDots(surface, true), paintDots(surface, false));
        EXPECT_LE(d.largest, surface.largest);
        EXPECT_LT(d.mean, 0.25) << "only where a dot's edge crosses a pixel";
    }
}

TEST(PainterOrbCanvas, WhatIsAskedForIsOnTheSurfaceByTheEnd) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        PainterOrbCanvas canvas(painter);
        canvas.fillEllipse(2, 2, 6, 6, Qt::white);
        canvas.finish();
        EXPECT_EQ(qAlpha(image.pixel(4, 4)), 255) << "after finish()";
        canvas.fillEllipse(8, 8, 6, 6, Qt::white);
    } // the canvas goes before its painter
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 255) << "when the canvas goes";
}

} // namespace
