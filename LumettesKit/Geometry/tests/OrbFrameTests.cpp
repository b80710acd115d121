#include "LumettesKit/Geometry/Lattice.h"
#include "LumettesKit/Geometry/Morph.h"
#include "LumettesKit/Geometry/OrbFrame.h"
#include "LumettesKit/Geometry/Orbits.h"
#include "LumettesKit/Geometry/Strands.h"
#include "LumettesKit/Geometry/Web.h"

#include "Base/EnumTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

using Generator = OrbFrame (*)(double, double, const OrbParams &);

struct DispatchCase {
    OrbState state;
    Generator generator;
};

void PrintTo(const DispatchCase &c, std::ostream *os) { *os << toString(c.state).toStdString(); }

class OrbDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(OrbDispatch, EveryStateDrawsWithItsGenerator) {
    const DispatchCase &c = GetParam();
    for (const OrbSize size : {OrbSize::px64, OrbSize::px20}) {
        const ResolvedPreset preset = resolvePreset(c.state, size);
        for (const double t : {0.0, 1.25, 7.5}) {
            const OrbFrame expected = c.generator(rawValue(size), t, preset.opts);
            EXPECT_EQ(orbFrame(c.state, size, t), expected) << rawValue(size) << " t=" << t;
            EXPECT_EQ(orbFrame(preset, rawValue(size), t), expected);
        }
        // Times from outside the package that are negative or not a number draw time 0.
        const OrbFrame atZero = orbFrame(c.state, size, 0);
        for (const double t : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
            EXPECT_EQ(orbFrame(c.state, size, t), atZero) << rawValue(size) << " t=" << t;
    }
}

bool allFinite(const OrbFrame &frame) {
    for (const Dot &d : frame.dots)
        for (const double v : {d.x, d.y, d.z, d.r, d.white, d.a})
            if (!std::isfinite(v))
                return false;
    for (const Line &l : frame.lines)
        for (const double v : {l.x1, l.y1, l.x2, l.y2, l.white, l.a, l.w})
            if (!std::isfinite(v))
                return false;
    return true;
}

// Each generator is called on its own too (the snapshot, the benches): it clamps the time itself.
TEST_P(OrbDispatch, EveryGeneratorDrawsOddTimesAsTimeZero) {
    const DispatchCase &c = GetParam();
    for (const OrbSize size : {OrbSize::px64, OrbSize::px20}) {
        const ResolvedPreset preset = resolvePreset(c.state, size);
        const OrbFrame atZero = c.generator(rawValue(size), 0, preset.opts);
        for (const double t : {-1.0, -1e9, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
            const OrbFrame frame = c.generator(rawValue(size), t, preset.opts);
            EXPECT_TRUE(allFinite(frame)) << rawValue(size) << " t=" << t;
            EXPECT_EQ(frame, atZero) << rawValue(size) << " t=" << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, OrbDispatch,
    ::testing::Values(DispatchCase{OrbState::working, frameOrbits}, DispatchCase{OrbState::searching, frameGlobe},
                      DispatchCase{OrbState::solving, frameCube}, DispatchCase{OrbState::listening, frameWave},
                      DispatchCase{OrbState::connecting, frameWeb}, DispatchCase{OrbState::weaving, frameBraid},
                      DispatchCase{OrbState::composing, frameRibbon}, DispatchCase{OrbState::breathing, frameRibbon},
                      DispatchCase{OrbState::shaping, frameMorph}));

TEST(OrbDispatch, BreathingIsTheRibbonWithTheRingParameters) {
    const ResolvedPreset preset = resolvePreset(OrbState::breathing, OrbSize::px20);
    ASSERT_EQ(preset.mode, OrbMode::ring);
    EXPECT_EQ(orbFrame(OrbState::breathing, OrbSize::px20, 2), frameRibbon(20, 2, preset.opts));
    EXPECT_NE(orbFrame(OrbState::breathing, OrbSize::px20, 2),
              frameRibbon(20, 2, resolvePreset(OrbState::composing, OrbSize::px20).opts));
}

} // namespace
