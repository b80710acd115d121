#include "LumettesKit/Geometry/OrbFrame.h"
#include "LumettesKit/OrbPaint.h"

#include <gtest/gtest.h>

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

} // namespace
