#include "LumettesKit/Geometry/Lattice.h"
#include "LumettesKit/Geometry/LatticeDetail.h"
#include "LumettesKit/Geometry/OrbPresets.h"
#include "LumettesKit/Geometry/tests/FrameChecksum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace Qt::StringLiterals;
using namespace LatticeDetail;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using Generator = OrbFrame (*)(double, double, const OrbParams &);

struct GoldenCase {
    const char *name;
    OrbState state;
    OrbSize size;
    Generator generator;
    double t;
    std::size_t dots;
    double checksum;
};

void PrintTo(const GoldenCase &c, std::ostream *os) { *os << c.name << " at t " << c.t; }

class LatticeGoldens : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(LatticeGoldens, MatchDotCountAndChecksum) {
    const GoldenCase &c = GetParam();
    const ResolvedPreset preset = resolvePreset(c.state, c.size);
    const OrbFrame frame = c.generator(rawValue(c.size), c.t, preset.opts);
    EXPECT_EQ(frame.dots.size(), c.dots);
    EXPECT_NEAR(frameChecksum(frame), c.checksum, 1e-4);
    EXPECT_TRUE(frame.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ResolvedPresets, LatticeGoldens,
    ::testing::Values(
        GoldenCase{"searching@64", OrbState::searching, OrbSize::px64, frameGlobe, 0, 204, 2254237.3312},
        GoldenCase{"searching@64", OrbState::searching, OrbSize::px64, frameGlobe, 1.25, 204, 2251190.8361},
        GoldenCase{"searching@64", OrbState::searching, OrbSize::px64, frameGlobe, 7.5, 204, 2275035.8164},
        GoldenCase{"searching@20", OrbState::searching, OrbSize::px20, frameGlobe, 0, 54, 60807.9730},
        GoldenCase{"searching@20", OrbState::searching, OrbSize::px20, frameGlobe, 1.25, 54, 60444.3698},
        GoldenCase{"searching@20", OrbState::searching, OrbSize::px20, frameGlobe, 7.5, 54, 60366.0679},
        GoldenCase{"solving@64", OrbState::solving, OrbSize::px64, frameCube, 0, 138, 1087551.3291},
        GoldenCase{"solving@64", OrbState::solving, OrbSize::px64, frameCube, 1.25, 138, 1076398.5921},
        GoldenCase{"solving@64", OrbState::solving, OrbSize::px64, frameCube, 7.5, 138, 1102680.6858},
        GoldenCase{"solving@20", OrbState::solving, OrbSize::px20, frameCube, 0, 30, 21747.4475},
        GoldenCase{"solving@20", OrbState::solving, OrbSize::px20, frameCube, 1.25, 30, 21541.5863},
        GoldenCase{"solving@20", OrbState::solving, OrbSize::px20, frameCube, 7.5, 30, 21324.2738},
        GoldenCase{"listening@64", OrbState::listening, OrbSize::px64, frameWave, 0, 134, 1220704.4728},
        GoldenCase{"listening@64", OrbState::listening, OrbSize::px64, frameWave, 1.25, 134, 1238327.7509},
        GoldenCase{"listening@64", OrbState::listening, OrbSize::px64, frameWave, 7.5, 134, 1256953.2639},
        GoldenCase{"listening@20", OrbState::listening, OrbSize::px20, frameWave, 0, 42, 47680.2285},
        GoldenCase{"listening@20", OrbState::listening, OrbSize::px20, frameWave, 1.25, 42, 48443.6226},
        GoldenCase{"listening@20", OrbState::listening, OrbSize::px20, frameWave, 7.5, 42, 48124.9959}));

TEST(LatticeGenerators, GiveEqualFramesForEqualArguments) {
    for (const auto &[state, generator] :
         {std::pair{OrbState::searching, Generator(frameGlobe)}, std::pair{OrbState::solving, Generator(frameCube)},
          std::pair{OrbState::listening, Generator(frameWave)}}) {
        const OrbParams opts = resolvePreset(state, OrbSize::px64).opts;
        for (const double t : {0.0, 3.3, 40.1})
            EXPECT_EQ(generator(64, t, opts), generator(64, t, opts)) << int(state) << " at " << t;
    }
}

TEST(FrameGlobe, PillOrbHasTwelveRingsFromPoleToPole) {
    const OrbParams opts = resolvePreset(OrbState::searching, OrbSize::px64).opts;
    const int rings = latticeRingCount(opts.value(u"latRings"_s));
    const double density = opts.value(u"lonDensity"_s);
    ASSERT_EQ(rings, 11);
    ASSERT_EQ(density, 29);
    std::vector<int> perRing(std::size_t(rings + 1), 0);
    forEachLatticePoint(rings, density, [&](const LatticePoint &p) { ++perRing[std::size_t(p.ring)]; });
    EXPECT_THAT(perRing, ::testing::ElementsAre(1, 8, 16, 22, 26, 29, 29, 26, 22, 16, 8, 1));
    EXPECT_EQ(frameGlobe(64, 0, opts).dots.size(), 204u);
}

TEST(FrameGlobe, GlowsOnLongitudeZeroAtTimeZeroAndReadsDefaults) {
    // At time 0 neither the sphere nor the scan has moved: the glow is centred on longitude 0,
    // which lies on the right half of the screen (x > centre); the far side stays at dimBase.
    const OrbParams opts{{u"dimBase"_s, 0.5}};
    const OrbFrame frame = frameGlobe(64, 0, opts);
    double brightest = 0;
    for (const Dot &d : frame.dots) {
        brightest = std::max(brightest, d.a);
        if (d.a > 0.5 + 1e-4) {
            EXPECT_GT(d.x, 32 - 1e-9) << d.y;
        }
        if (d.x < 32 - 1e-9) {
            EXPECT_LT(d.a, 0.5 + 1e-4) << d.y;
        }
    }
    // Longitude 0 faces sideways, so its nearest dot is the upper pole, tilted to depth sin 0.4.
    EXPECT_NEAR(brightest, 0.5 + 0.5 * std::sin(0.4), 1e-12);

    // With every default (dimBase 1) every dot is opaque, whatever the glow.
    const OrbFrame plain = frameGlobe(64, 0, OrbParams{});
    ASSERT_EQ(plain.dots.size(), std::size_t(latticeSize(17, 44)));
    for (const Dot &d : plain.dots)
        EXPECT_EQ(d.a, 1);
}

TEST(MakeMoves, ScramblesWithTheSameFourteenMovesEveryTime) {
    struct Expected {
        int axis;
        double lo;
        int sign;
    };
    const std::vector<Expected> expected{{0, 0.5, -1}, {2, -0.5, 1}, {2, -1, -1}, {2, -0.5, 1}, {1, -1, 1},
                                         {1, -0.5, 1}, {2, 0.5, 1},  {1, 0, -1},  {0, -1, -1},  {1, 0.5, 1},
                                         {0, 0, 1},    {0, 0.5, 1},  {1, -1, -1}, {2, 0, 1}};
    const std::vector<Move> moves = makeMoves(14);
    ASSERT_EQ(moves.size(), expected.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].axis, expected[i].axis) << i;
        EXPECT_EQ(moves[i].lo, expected[i].lo) << i;
        EXPECT_EQ(moves[i].hi, expected[i].lo + 0.5) << i;
        EXPECT_EQ(moves[i].ang, expected[i].sign * pi / 2) << i;
    }
    EXPECT_EQ(makeMoves(14), moves);
    EXPECT_TRUE(makeMoves(0).empty());
    EXPECT_TRUE(makeMoves(-3).empty());
}

struct CycleCase {
    double t;
    int active;
    std::vector<double> progress; // the moves listed; every later one is 0
};

TEST(SolveCycle, ScramblesSolvesAndRestsOverTwelvePointNineSixSeconds) {
    const std::vector<double> all13(13, 1.0);
    std::vector<double> solving13 = all13;
    solving13.push_back(0.2873);
    const std::vector<CycleCase> cases{
        {0, 0, {0}},
        {0.1, 0, {0.7127}},
        {0.5, 1, {1, 0.6143}},
        {5.98, 13, solving13},
        {0.42 * 14 + 0.1, 13, solving13}, // the solve half begins with the last move
        {12.0, -1, {}},
        {13.0, 0, {0.3551}},
        {12.96 + 0.1, 0, {0.7127}},
        {-1, 0, {0}},
        {-0.1, 0, {0}},
        {nan, 0, {0}},
        {inf, 0, {0}},
        {-inf, 0, {0}},
    };
    for (const CycleCase &c : cases) {
        const SolveCycle cycle = solveCycle(c.t, 14, 0.42, 1.2);
        EXPECT_EQ(cycle.active, c.active) << c.t;
        ASSERT_EQ(cycle.progress.size(), 14u) << c.t;
        for (std::size_t k = 0; k < 14; ++k)
            EXPECT_NEAR(cycle.progress[k], k < c.progress.size() ? c.progress[k] : 0, 5e-5) << c.t << " move " << k;
    }
}

TEST(SolveCycle, NeverLeavesTheMovesAtAnyTime) {
    // Times right at the cycle's seams, where rounding decides the slot.
    const double busy = 0.42 * 2 * 14;
    for (const double t : {busy, std::nextafter(busy, 0.0), busy + 1.2, std::nextafter(busy + 1.2, 0.0), 1e15, 1e300,
                           std::nextafter(0.42 * 14, 0.0), -1e300}) {
        const SolveCycle cycle = solveCycle(t, 14, 0.42, 1.2);
        ASSERT_EQ(cycle.progress.size(), 14u);
        EXPECT_GE(cycle.active, -1) << t;
        EXPECT_LT(cycle.active, 14) << t;
        for (const double p : cycle.progress) {
            EXPECT_GE(p, 0) << t;
            EXPECT_LE(p, 1) << t;
        }
    }
    EXPECT_EQ(solveCycle(3, 0, 0.42, 1.2), (SolveCycle{{}, -1}));
}

TEST(CubeTurns, ASlabHoldsItsLowBoundButNotItsHighOne) {
    // Quarter turns about x of the slab [0, 0.5): y goes to -z and z to y.
    const Move slab{0, 0, 0.5, pi / 2};
    const std::vector<Turn> turns{turnOf(slab, 1)};
    struct Case {
        Vec3 p;
        bool onSlab;
    };
    for (const Case &c : {Case{{0, 0.3, 0.4}, true}, Case{{0.5, 0.3, 0.4}, false}, Case{{-0.0001, 0.3, 0.4}, false},
                          Case{{0.4999, 0.3, 0.4}, true}}) {
        Vec3 p = c.p;
        EXPECT_EQ(turnThrough(turns, 0, p), c.onSlab) << c.p.x;
        if (c.onSlab) {
            EXPECT_NEAR(p.y, -0.4, 1e-12);
            EXPECT_NEAR(p.z, 0.3, 1e-12);
        } else {
            EXPECT_EQ(p, c.p);
        }
    }
}

TEST(CubeTurns, EachSlabTestSeesThePointAsTheEarlierTurnsLeftIt) {
    // The first turn (about z, slab z in [0, 0.5)) carries (0.8, 0, 0) to (0, 0.8, 0), which
    // then lies on the y slab [0.5, 1) of the second turn and no longer on the x slab of the
    // third.
    const std::vector<Turn> turns{turnOf({2, 0, 0.5, pi / 2}, 1), turnOf({1, 0.5, 1, pi / 2}, 0.5),
                                  turnOf({0, 0.5, 1, pi / 2}, 1)};
    Vec3 p{0.8, 0, 0};
    EXPECT_TRUE(turnThrough(turns, 1, p));
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 0.8, 1e-12);
    EXPECT_NEAR(p.z, 0, 1e-12);

    // About y by a quarter: z goes to -x... as written, pz' = cos pz - sin px, px' = sin pz + cos px.
    const std::vector<Turn> yTurn{turnOf({1, 0, 0.5, pi / 2}, 1)};
    Vec3 q{0.6, 0.2, 0.3};
    EXPECT_FALSE(turnThrough(yTurn, 5, q)) << "no turn at the active index";
    EXPECT_NEAR(q.x, 0.3, 1e-12);
    EXPECT_NEAR(q.y, 0.2, 1e-12);
    EXPECT_NEAR(q.z, -0.6, 1e-12);
}

TEST(FrameCube, DarkensAndGrowsOnlyTheTurningSlab) {
    const OrbParams opts{
        {u"latRings"_s, 15}, {u"lonDensity"_s, 40}, {u"rActive"_s, 0.5}, {u"rBase"_s, 1}, {u"rDepth"_s, 0}};
    // At 0.1 s the first move turns; every dot keeps a = 1, those on its slab are 0.14 darker and
    // 0.5 rs larger than their depth alone gives.
    const double rs = radiusScale(64, 0.6);
    int onSlab = 0;
    for (const Dot &d : frameCube(64, 0.1, opts).dots) {
        EXPECT_EQ(d.a, 1);
        const double plainWhite = 0.62 - (d.z + 1) / 2 * 0.54;
        if (std::abs(d.r - rs * 1.5) < 1e-12) {
            ++onSlab;
            EXPECT_NEAR(d.white, plainWhite - 0.14, 1e-12);
        } else {
            EXPECT_NEAR(d.r, rs, 1e-12);
            EXPECT_NEAR(d.white, plainWhite, 1e-12);
        }
    }
    EXPECT_GT(onSlab, 0);
    // At rest, at 0 where the first move has not begun, and at a negative time (taken as 0), no
    // slab is active.
    for (const double t : {0.0, 12.0, -5.0})
        for (const Dot &d : frameCube(64, t, opts).dots)
            EXPECT_NEAR(d.r, rs, 1e-12) << t;
    // A time the schedule cannot place still gives the whole lattice (nothing indexed astray).
    for (const double t : {nan, inf, -inf})
        EXPECT_EQ(frameCube(64, t, opts).dots.size(), std::size_t(latticeSize(15, 40))) << t;
}

TEST(FrameWave, ATroughLeavesTheRadiusFactorOneAndNoInkLift) {
    // One ring (N 1 gives the two poles, rings 0 and 1); the wave of ring 0 at time t is
    // 0.62 sin(2.1 t) + 0.38 sin(1.27 t).
    const OrbParams opts{{u"rings"_s, 1}, {u"lonDensity"_s, 1}, {u"rDepth"_s, 0}, {u"rBase"_s, 1}};
    const double rs = radiusScale(64, 0.6);
    struct Case {
        double t;
        bool trough;
    };
    for (const Case &c : {Case{0, true}, Case{2.0, true}, Case{0.5, false}}) {
        const double w = 0.62 * std::sin(2.1 * c.t) + 0.38 * std::sin(1.27 * c.t);
        ASSERT_EQ(w <= 0, c.trough) << c.t;
        const OrbFrame frame = frameWave(64, c.t, opts);
        ASSERT_EQ(frame.dots.size(), 2u);
        // Ring 0 is the lower pole: the back-most after the tilt, so first.
        const Dot &pole = frame.dots.front();
        const double H = 0.874 * 32 * (0.88 + 0.105 * w);
        EXPECT_NEAR(pole.z, H * -std::sin(0.38), 1e-12) << c.t;
        const double d = (pole.z / (0.874 * 32) + 1) / 2;
        const double crest = std::max(w, 0.0);
        EXPECT_NEAR(pole.r, rs * (1 + 0.4 * crest), 1e-12) << c.t;
        EXPECT_NEAR(pole.white, 0.66 - 0.56 * d - 0.1 * crest, 1e-12) << c.t;
    }
}

} // namespace
