#include "LumettesKit/Geometry/OrbPresets.h"
#include "LumettesKit/Geometry/Orbits.h"
#include "LumettesKit/Geometry/Strands.h"
#include "LumettesKit/Geometry/Web.h"

#include "Base/EnumTable.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Weighted sums over a frame: every field and every position counts, so any change in a value,
// in the order or in the number of elements shows.
double dotChecksum(const std::vector<Dot> &dots) {
    double sum = 0;
    for (std::size_t k = 0; k < dots.size(); ++k) {
        const Dot &d = dots[k];
        sum += double(k + 1) * (d.x + 2 * d.y + 3 * d.z + 5 * d.r + 7 * d.white + 11 * d.a);
    }
    return sum;
}

double lineChecksum(const std::vector<Line> &lines) {
    double sum = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line &l = lines[k];
        sum += double(k + 1) * (l.x1 + 2 * l.y1 + 3 * l.x2 + 5 * l.y2 + 7 * l.white + 11 * l.a + 13 * l.w);
    }
    return sum;
}

using Generator = OrbFrame (*)(double, double, const OrbParams &);

struct GoldenCase {
    OrbState state;
    OrbSize size;
    Generator generator;
    double t;
    std::size_t dots;
    double dotSum;
    std::size_t lines = 0;
    double lineSum = 0;
};

void PrintTo(const GoldenCase &c, std::ostream *os) {
    *os << toString(c.state).toStdString() << '@' << rawValue(c.size) << " t=" << c.t;
}

class GeneratorGoldens : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GeneratorGoldens, FrameMatchesItsChecksums) {
    const GoldenCase &c = GetParam();
    const OrbParams opts = resolvePreset(c.state, c.size).opts;
    const OrbFrame frame = c.generator(rawValue(c.size), c.t, opts);
    EXPECT_EQ(frame.dots.size(), c.dots);
    EXPECT_NEAR(dotChecksum(frame.dots), c.dotSum, 1e-4);
    EXPECT_EQ(frame.lines.size(), c.lines);
    EXPECT_NEAR(lineChecksum(frame.lines), c.lineSum, 1e-4);
    EXPECT_EQ(c.generator(rawValue(c.size), c.t, opts), frame) << "equal arguments, equal frames";
}

constexpr auto px64 = OrbSize::px64;
constexpr auto px20 = OrbSize::px20;

INSTANTIATE_TEST_SUITE_P(
    ResolvedPresets, GeneratorGoldens,
    ::testing::Values(GoldenCase{OrbState::working, px64, frameOrbits, 0, 516, 17315830.7549},
                      GoldenCase{OrbState::working, px64, frameOrbits, 1.25, 516, 17262964.3001},
                      GoldenCase{OrbState::working, px64, frameOrbits, 7.5, 516, 16801351.1541},
                      GoldenCase{OrbState::working, px20, frameOrbits, 0, 39, 39613.1071},
                      GoldenCase{OrbState::working, px20, frameOrbits, 1.25, 39, 39483.9669},
                      GoldenCase{OrbState::working, px20, frameOrbits, 7.5, 39, 37919.8963},
                      GoldenCase{OrbState::connecting, px64, frameWeb, 0, 48, 132219.7455, 82, 1433321.9926},
                      GoldenCase{OrbState::connecting, px64, frameWeb, 1.25, 48, 131352.1485, 85, 1513745.9905},
                      GoldenCase{OrbState::connecting, px64, frameWeb, 7.5, 47, 135179.5671, 84, 1566643.7229},
                      GoldenCase{OrbState::connecting, px20, frameWeb, 0, 9, 2178.1390},
                      GoldenCase{OrbState::connecting, px20, frameWeb, 1.25, 9, 2166.3542},
                      GoldenCase{OrbState::connecting, px20, frameWeb, 7.5, 9, 2158.5217},
                      GoldenCase{OrbState::weaving, px64, frameBraid, 0, 153, 1578912.2721},
                      GoldenCase{OrbState::weaving, px64, frameBraid, 1.25, 153, 1561546.7398},
                      GoldenCase{OrbState::weaving, px64, frameBraid, 7.5, 153, 1573567.7905},
                      GoldenCase{OrbState::weaving, px20, frameBraid, 0, 35, 31320.8982},
                      GoldenCase{OrbState::weaving, px20, frameBraid, 1.25, 35, 31069.6037},
                      GoldenCase{OrbState::weaving, px20, frameBraid, 7.5, 35, 31229.1696},
                      GoldenCase{OrbState::composing, px64, frameRibbon, 0, 566, 19851001.3669},
                      GoldenCase{OrbState::composing, px64, frameRibbon, 1.25, 566, 19875854.6270},
                      GoldenCase{OrbState::composing, px64, frameRibbon, 7.5, 566, 19860881.7221},
                      GoldenCase{OrbState::composing, px20, frameRibbon, 0, 208, 1019076.5429},
                      GoldenCase{OrbState::composing, px20, frameRibbon, 1.25, 208, 1020894.5877},
                      GoldenCase{OrbState::composing, px20, frameRibbon, 7.5, 208, 1019690.2220},
                      GoldenCase{OrbState::breathing, px64, frameRibbon, 0, 484, 13989757.2172},
                      GoldenCase{OrbState::breathing, px64, frameRibbon, 1.25, 484, 13984155.6207},
                      GoldenCase{OrbState::breathing, px64, frameRibbon, 7.5, 484, 13981424.6161},
                      GoldenCase{OrbState::breathing, px20, frameRibbon, 0, 120, 329959.7516},
                      GoldenCase{OrbState::breathing, px20, frameRibbon, 1.25, 120, 329840.2499},
                      GoldenCase{OrbState::breathing, px20, frameRibbon, 7.5, 120, 329939.7863}));

} // namespace
