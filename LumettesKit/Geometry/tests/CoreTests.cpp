#include "LumettesKit/Geometry/Core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = std::numbers::pi;

void expectRelative(double actual, double expected, const char *what) {
    EXPECT_NEAR(actual, expected, 1e-12 * std::abs(expected)) << what;
}

// A dot told apart by its x (its place in the generator's list).
Dot dot(double x, double z, double a = 1, double r = 1) { return Dot{x, 0, z, r, 0.5, a}; }

struct FinalizeCase {
    const char *name;
    std::vector<Dot> dots;
    std::vector<Line> lines;
    double rMin;
    std::vector<Dot> expectedDots;
    std::vector<Line> expectedLines;
};

void PrintTo(const FinalizeCase &c, std::ostream *os) { *os << c.name; }

class FinalizeFrameTable : public ::testing::TestWithParam<FinalizeCase> {};

TEST_P(FinalizeFrameTable, FiltersRaisesAndOrdersBackToFront) {
    const FinalizeCase &c = GetParam();
    const OrbFrame frame = finalizeFrame(c.dots, c.lines, c.rMin);
    EXPECT_EQ(frame.dots, c.expectedDots);
    EXPECT_EQ(frame.lines, c.expectedLines);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, FinalizeFrameTable,
    ::testing::Values(
        FinalizeCase{"opacity threshold", {dot(1, 0, 0.0199), dot(2, 0, 0.02)}, {}, 0.3, {dot(2, 0, 0.02)}, {}},
        FinalizeCase{"minimum radius",
                     {dot(1, 0, 1, 0.1), dot(2, 0, 1, 0.5)},
                     {},
                     0.3,
                     {dot(1, 0, 1, 0.3), dot(2, 0, 1, 0.5)},
                     {}},
        FinalizeCase{"stable depth order",
                     {dot(1, 0.5), dot(2, -0.2), dot(3, 0.5)},
                     {},
                     0.3,
                     {dot(2, -0.2), dot(1, 0.5), dot(3, 0.5)},
                     {}},
        FinalizeCase{"opacity not a number", {dot(1, 0, nan), dot(2, 0)}, {}, 0.3, {dot(2, 0)}, {}},
        FinalizeCase{"radius not a number", {dot(1, 0, 1, nan)}, {}, 0.3, {dot(1, 0, 1, 0.3)}, {}},
        FinalizeCase{"lines filtered alike, order and widths kept",
                     {},
                     {Line{0, 0, 1, 1, 0.2, 0.5, 0.1}, Line{1, 1, 2, 2, 0.2, 0.0199, 2}, Line{2, 2, 3, 3, 0.2, nan, 2},
                      Line{3, 3, 4, 4, 0.2, 0.02, 0.05}},
                     0.3,
                     {},
                     {Line{0, 0, 1, 1, 0.2, 0.5, 0.1}, Line{3, 3, 4, 4, 0.2, 0.02, 0.05}}},
        FinalizeCase{"empty", {}, {}, 0.3, {}, {}}));

// A depth that is not a number still gives an ordering: such dots go to the back, in their order.
TEST(FinalizeFrame, KeepsDotsWithADepthThatIsNotANumber) {
    const OrbFrame frame = finalizeFrame({dot(1, 0.4), dot(2, nan), dot(3, -0.1), dot(4, nan)}, {}, 0.3);
    ASSERT_EQ(frame.dots.size(), 4u);
    std::vector<double> order;
    for (const Dot &d : frame.dots)
        order.push_back(d.x);
    EXPECT_THAT(order, ::testing::ElementsAre(2, 4, 3, 1));
}

TEST(FinalizeFrame, SortsALongListStably) {
    // many equal depths: a sort that is not stable reorders them
    std::vector<Dot> dots;
    for (int i = 0; i < 600; ++i)
        dots.push_back(dot(i, double((i * 7) % 5) - 2));
    const OrbFrame frame = finalizeFrame(dots, {}, 0.3);
    ASSERT_EQ(frame.dots.size(), dots.size());
    for (std::size_t k = 1; k < frame.dots.size(); ++k) {
        const Dot &before = frame.dots[k - 1];
        const Dot &after = frame.dots[k];
        ASSERT_TRUE(before.z < after.z || (before.z == after.z && before.x < after.x)) << k;
    }
}

TEST(CoreHelpers, GoldenValues) {
    expectRelative(hashD(1, 0), 0.9216903898159217, "hashD(1, 0)");
    expectRelative(hashD(3, 5.2), 0.00964312346332008, "hashD(3, 5.2)");
    expectRelative(vnoise(0.5, 0.5), 0.4611728915162985, "vnoise(0.5, 0.5)");
    expectRelative(vnoise(2.25, 7.75), 0.30757408085528937, "vnoise(2.25, 7.75)");
    const Vec3 d = fibDir(3, 10);
    expectRelative(d.x, 0.5804136811532122, "fibDir(3, 10).x");
    expectRelative(d.y, 0.30000000000000004, "fibDir(3, 10).y");
    expectRelative(d.z, 0.7570468669310886, "fibDir(3, 10).z");
    expectRelative(radiusScale(64, 0.6), 0.3957630383738824, "radiusScale(64, 0.6)");
    expectRelative(radiusScale(20, 0.6), 0.19694512927085184, "radiusScale(20, 0.6)");
}

TEST(CoreHelpers, EdgeCases) {
    EXPECT_EQ(fibDir(0, 1), (Vec3{1, 0, 0}));
    for (int n : {1, 2, 3, 40, 566})
        for (int i = 0; i < n; ++i) {
            const Vec3 d = fibDir(i, n);
            ASSERT_GT(d.y, -1) << i << " of " << n;
            ASSERT_LT(d.y, 1) << i << " of " << n;
            ASSERT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1, 1e-12);
        }

    EXPECT_NEAR(angleDelta(0.1, 2 * pi), 0.1, 1e-12);
    EXPECT_NEAR(angleDelta(2 * pi, 0.1), -0.1, 1e-12);
    EXPECT_NEAR(angleDelta(pi + 0.5, 0), 0.5 - pi, 1e-12);
    EXPECT_EQ(frac(-0.25), 0.75);
    EXPECT_EQ(frac(2.5), 0.5);
    EXPECT_EQ(lerp(2, 4, 0.25), 2.5);
    EXPECT_EQ(lerp(2, 4, 1.5), 5);
    for (const auto &[value, count] : std::initializer_list<std::pair<double, int>>{
             {std::nan(""), 0}, {-2, 0}, {0.99, 0}, {1, 1}, {12.7, 12}, {999999.5, 999999}, {5e9, 1000000}})
        EXPECT_EQ(countOf(value), count) << value;

    for (double x : {-3.0, 0.0, 1.0, 2.0, 17.0})
        for (double y : {-1.0, 0.0, 5.0, 8.0})
            EXPECT_EQ(vnoise(x, y), hashD(x, y)) << x << ", " << y;
    for (double x = -4; x < 4; x += 0.37)
        for (double y = -4; y < 4; y += 0.41) {
            const double v = vnoise(x, y);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, 1);
        }
}

TEST(ViewRotation, SpinsThenTiltsThenScalesAboutTheCentre) {
    // no rotation: x to the right, y up on the screen (down in frame space), depth = z
    EXPECT_EQ(ViewRotation(64, 0, 0).project(1, 0, 0, 10), (ScreenPoint{42, 32, 0}));
    EXPECT_EQ(ViewRotation(64, 0, 0).project(0, 1, 0, 10), (ScreenPoint{32, 22, 0}));
    EXPECT_EQ(ViewRotation(20, 0, 0).project(Vec3{0, 0, 1}, 3), (ScreenPoint{10, 10, 1}));

    // a quarter spin turns +z (towards the viewer) onto +x
    const ScreenPoint spun = ViewRotation(64, pi / 2, 0).project(0, 0, 1, 10);
    EXPECT_NEAR(spun.x, 42, 1e-12);
    EXPECT_NEAR(spun.y, 32, 1e-12);
    EXPECT_NEAR(spun.depth, 0, 1e-12);

    // a quarter tilt brings the top of the sphere towards the viewer
    const ScreenPoint tilted = ViewRotation(64, 0, pi / 2).project(0, 1, 0, 10);
    EXPECT_NEAR(tilted.x, 32, 1e-12);
    EXPECT_NEAR(tilted.y, 32, 1e-12);
    EXPECT_NEAR(tilted.depth, 1, 1e-12);

    // both, on a general point, against the three steps written out
    const double s = 0.7, t = -0.3, k = 12.5, px = 0.2, py = -0.4, pz = 0.6;
    const double qx = std::cos(s) * px + std::sin(s) * pz;
    const double qz = std::cos(s) * pz - std::sin(s) * px;
    const double up = std::cos(t) * py - std::sin(t) * qz;
    const double depth = std::sin(t) * py + std::cos(t) * qz;
    EXPECT_EQ(ViewRotation(64, s, t).project(px, py, pz, k), (ScreenPoint{32 + k * qx, 32 - k * up, depth}));
}

TEST(RingLattice, TruncatesTheRingCountToAtLeastOne) {
    const std::vector<std::pair<double, int>> cases{{11, 11}, {11.9, 11}, {1, 1}, {0.4, 1}, {0, 1}, {-3, 1}, {nan, 1}};
    for (const auto &[param, rings] : cases)
        EXPECT_EQ(latticeRingCount(param), rings) << param;
}

TEST(RingLattice, PlacesRingsFromPoleToPoleWithOneDotAtEachPole) {
    // the pill's globe: 11 rings, density 29
    std::vector<int> perRing(12, 0);
    int visited = 0;
    forEachLatticePoint(11, 29, [&](const LatticePoint &p) {
        ASSERT_GE(p.ring, 0);
        ASSERT_LE(p.ring, 11);
        EXPECT_EQ(p.index, perRing[std::size_t(p.ring)]);
        ++perRing[std::size_t(p.ring)];
        EXPECT_NEAR(p.phi, p.ring / 11.0 * pi - pi / 2, 1e-15);
        EXPECT_NEAR(p.lambda, double(p.index) / p.count * 2 * pi, 1e-15);
        EXPECT_NEAR(p.p.x, std::cos(p.phi) * std::cos(p.lambda), 1e-15);
        EXPECT_NEAR(p.p.y, std::sin(p.phi), 1e-15);
        EXPECT_NEAR(p.p.z, std::cos(p.phi) * std::sin(p.lambda), 1e-15);
        ++visited;
    });
    EXPECT_THAT(perRing, ::testing::ElementsAre(1, 8, 16, 22, 26, 29, 29, 26, 22, 16, 8, 1));
    EXPECT_EQ(visited, 204);
    EXPECT_EQ(latticeSize(11, 29), 204);

    // the poles: one dot at longitude 0
    int poles = 0;
    forEachLatticePoint(11, 29, [&](const LatticePoint &p) {
        if (p.ring == 0 || p.ring == 11) {
            EXPECT_EQ(p.count, 1);
            EXPECT_EQ(p.lambda, 0);
            EXPECT_NEAR(std::abs(p.p.y), 1, 1e-15);
            ++poles;
        }
    });
    EXPECT_EQ(poles, 2);
}

TEST(RingLattice, RoundsRingSizesHalfAwayFromZero) {
    // ring 1 of 2 is the equator, |cos phi| = 1: a density of 2.5 makes 3 dots, 1.4 makes one
    EXPECT_EQ(latticeRingDots(latticeLatitude(1, 2), 2.5), 3);
    EXPECT_EQ(latticeRingDots(latticeLatitude(1, 2), 1.5), 2);
    EXPECT_EQ(latticeRingDots(latticeLatitude(1, 2), 1.4), 1);
    EXPECT_EQ(latticeRingDots(latticeLatitude(1, 2), 0), 1);
    EXPECT_EQ(latticeRingDots(latticeLatitude(1, 2), nan), 1);
    EXPECT_EQ(latticeSize(1, 40), 2);
}

} // namespace
