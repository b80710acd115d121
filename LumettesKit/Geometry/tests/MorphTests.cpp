#include "LumettesKit/Geometry/Morph.h"
#include "LumettesKit/Geometry/MorphDetail.h"
#include "LumettesKit/Geometry/OrbPresets.h"
#include "LumettesKit/Geometry/tests/FrameChecksum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace Qt::StringLiterals;
using namespace MorphDetail;

namespace {

TEST(MorphPhase, RestsThenBlendsOverTheLastPartOfEachSlot) {
    EXPECT_EQ(phaseAt(1.4).m, 0) << "local 1.4 is still the current shape";
    EXPECT_EQ(phaseAt(1.4).slot, 0);
    const Phase late = phaseAt(2.3 - 1e-9);
    EXPECT_EQ(late.slot, 0);
    EXPECT_NEAR(late.m, 1, 1e-6);
    EXPECT_EQ(phaseAt(2.3 + 1.0).slot, 1);
    EXPECT_EQ(phaseAt(4.6 + 1.0).slot, 2);
    EXPECT_EQ(phaseAt(6.9 + 1.0).slot, 0) << "the cycle repeats";
}

TEST(MorphPhase, NegativeOrNotFiniteTimesStayInTheCycle) {
    for (const double t : {-1.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        const Phase phase = phaseAt(t);
        EXPECT_GE(phase.slot, 0) << t;
        EXPECT_LE(phase.slot, 2) << t;
        EXPECT_TRUE(std::isfinite(phase.m)) << t;
    }
    EXPECT_EQ(frameMorph(64, std::numeric_limits<double>::quiet_NaN(), {}), frameMorph(64, 0, {}));
    EXPECT_EQ(frameMorph(64, -1, {}).dots.size(), 34u);
}

TEST(MorphPolyPath, StopsAtTheFirstSideLongEnough) {
    const PolyPath &square = SQUARE();
    EXPECT_NEAR(square.total(), 1.6, 1e-12);
    const Point v1 = square.point(0.125); // g = 0.2, exactly the first side
    EXPECT_NEAR(v1.x, 0.2, 1e-12);
    EXPECT_NEAR(v1.y, -0.2, 1e-12);
    const Point start = square.point(0);
    EXPECT_NEAR(start.x, 0, 1e-12);
    EXPECT_NEAR(start.y, -0.2, 1e-12);
    const Point end = square.point(1);
    EXPECT_NEAR(end.x, 0, 1e-12);
    EXPECT_NEAR(end.y, -0.2, 1e-12);

    const PolyPath degenerate({{0.1, 0.1}, {0.1, 0.1}, {0.3, 0.1}});
    EXPECT_EQ(degenerate.point(0), (Point{0.1, 0.1})) << "a zero-length side uses f = 0";
    const Point mid = degenerate.point(0.25);
    EXPECT_NEAR(mid.x, 0.2, 1e-12);
    EXPECT_NEAR(mid.y, 0.1, 1e-12);
}

TEST(MorphFrame, TimeZeroIsTheCircleEvenlySpacedFromTheTop) {
    const double size = 64;
    const OrbParams opts{{u"spread"_s, 1.2}};
    const OrbFrame frame = frameMorph(size, 0, opts);
    ASSERT_EQ(frame.dots.size(), 34u);
    EXPECT_TRUE(frame.lines.empty());
    const double radius = 0.24 * 1.2 * size;
    for (std::size_t k = 0; k < frame.dots.size(); ++k) {
        const Dot &d = frame.dots[k];
        // The 160-gon sits inside the circle by at most 1 - cos(pi/160).
        EXPECT_NEAR(std::hypot(d.x - 32, d.y - 32), radius, radius * 2e-4) << k;
        EXPECT_EQ(d.z, 0);
        EXPECT_EQ(d.white, 0.1);
        EXPECT_EQ(d.a, 1);
        const double angle = std::atan2(d.y - 32, d.x - 32) + std::numbers::pi / 2;
        EXPECT_NEAR(std::remainder(angle - 2 * std::numbers::pi * double(k) / 34, 2 * std::numbers::pi), 0, 1e-3)
            << "order kept, clockwise from the top: " << k;
    }
}

TEST(MorphFrame, DotCountAndRadius) {
    EXPECT_EQ(frameMorph(64, 0, {{u"iconD"_s, 0.1}}).dots.size(), 6u) << "raised to 6, not 3";

    const OrbParams px64 = resolvePreset(OrbState::shaping, OrbSize::px64).opts;
    const OrbFrame frame = frameMorph(64, 0, px64);
    ASSERT_EQ(frame.dots.size(), 24u);
    EXPECT_NEAR(frame.dots[0].r, 64 * 1.45 * 1.35 * 0.021 * 0.395, 1e-12);
    EXPECT_NEAR(frame.dots[0].r, 1.0392, 1e-4) << "its rMin 0.25 does not raise it";
}

struct MorphGolden {
    OrbSize size;
    double t;
    std::size_t dots;
    double sum;
};

class MorphGoldens : public ::testing::TestWithParam<MorphGolden> {};

TEST_P(MorphGoldens, MatchTheCrossCheckedValues) {
    const MorphGolden &c = GetParam();
    const OrbFrame frame = frameMorph(rawValue(c.size), c.t, resolvePreset(OrbState::shaping, c.size).opts);
    EXPECT_EQ(frame.dots.size(), c.dots);
    EXPECT_NEAR(frameChecksum(frame), c.sum, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Shaping, MorphGoldens,
    ::testing::Values(MorphGolden{OrbSize::px64, 0, 24, 32373.4899}, MorphGolden{OrbSize::px64, 1.25, 24, 32393.5092},
                      MorphGolden{OrbSize::px64, 7.5, 24, 32344.8257}, MorphGolden{OrbSize::px20, 0, 18, 7611.4573},
                      MorphGolden{OrbSize::px20, 1.25, 18, 7614.5354}, MorphGolden{OrbSize::px20, 7.5, 18, 7607.0500}));

TEST(MorphFrame, FirstDotOfThePx64Preset) {
    const OrbFrame frame = frameMorph(64, 0, resolvePreset(OrbState::shaping, OrbSize::px64).opts);
    ASSERT_FALSE(frame.dots.empty());
    EXPECT_NEAR(frame.dots[0].x, 32, 1e-9);
    EXPECT_NEAR(frame.dots[0].y, 9.728, 1e-9);
}

} // namespace
