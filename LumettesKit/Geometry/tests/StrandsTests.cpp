#include "LumettesKit/Geometry/OrbPresets.h"
#include "LumettesKit/Geometry/Strands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The shell's dots are the only ones of grey 0.78 (the band's grey stays below 0.71).
std::vector<Dot> ghostDots(const OrbFrame &frame) {
    std::vector<Dot> out;
    std::copy_if(frame.dots.begin(), frame.dots.end(), std::back_inserter(out),
                 [](const Dot &d) { return d.white == 0.78; });
    return out;
}

double dot3(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double spatialRadius(const Dot &d, double size) { return std::hypot(d.x - size / 2, d.y - size / 2, d.z); }

TEST(FrameRibbon, ResolvedBandsHaveTheirLanesAndShell) {
    struct Case {
        OrbState state;
        OrbSize size;
        std::size_t dots;
        std::size_t ghosts;
    };
    for (const Case c :
         {Case{OrbState::breathing, OrbSize::px20, 8 * 15, 0}, Case{OrbState::breathing, OrbSize::px64, 11 * 44, 0},
          Case{OrbState::composing, OrbSize::px64, 38 + 12 * 44, 38}}) {
        const OrbFrame frame = frameRibbon(rawValue(c.size), 2, resolvePreset(c.state, c.size).opts);
        EXPECT_EQ(frame.dots.size(), c.dots) << toString(c.state).toStdString() << rawValue(c.size);
        EXPECT_EQ(ghostDots(frame).size(), c.ghosts) << toString(c.state).toStdString() << rawValue(c.size);
    }
}

TEST(FrameRibbon, LaneLayout) {
    struct Case {
        double lanes;
        double bandMul;
        int count;
        double half;
        double outerEdge; // lane 0
        double outerOffset;
    };
    for (const Case c :
         {Case{5, 1, 5, 2, 1, -0.15}, Case{1.4, 1, 1, 0, 0, 0}, Case{0.5, 1, 1, 0, 0, 0}, Case{0, 1, 1, 0, 0, 0},
          Case{std::nan(""), 1, 1, 0, 0, 0}, Case{2, 1, 2, 0.5, 0.5, -0.0375}, Case{2.5, 1, 3, 1, 1, -0.075},
          Case{2, 3.968, 8, 3.5, 1, -0.2625}, Case{3, 3.627, 11, 5, 1, -0.375}}) {
        const Strands::Lanes lanes = Strands::laneLayout(c.lanes, c.bandMul);
        EXPECT_EQ(lanes.count, c.count) << c.lanes << " x " << c.bandMul;
        EXPECT_EQ(lanes.half, c.half) << c.lanes << " x " << c.bandMul;
        EXPECT_NEAR(lanes.edge(0), c.outerEdge, 1e-12) << c.lanes << " x " << c.bandMul;
        EXPECT_NEAR(lanes.offset(0), c.outerOffset, 1e-12) << c.lanes << " x " << c.bandMul;
    }
    // The lanes nearest the middle of an even band are one step of edge from it.
    EXPECT_NEAR(Strands::laneLayout(2, 3.968).edge(3), 0.5 / 3.5, 1e-12);
    EXPECT_EQ(Strands::laneLayout(5, 1).edge(2), 0);
}

TEST(FrameRibbon, OneLaneIsTheBandsMiddle) {
    const double size = 64;
    const double R = 0.78 * (size / 2);
    const double rs = radiusScale(size, 0.6);
    const OrbFrame frame = frameRibbon(size, 4, OrbParams{{u"lanes"_s, 1.4}, {u"segs"_s, 20}, {u"ghostN"_s, 0}});
    ASSERT_EQ(frame.dots.size(), 20u);
    for (const Dot &d : frame.dots) {
        const double nearness = (d.z / R + 1) / 2;
        EXPECT_NEAR(spatialRadius(d, size), R, 1e-9);
        EXPECT_NEAR(d.r, std::max(rs * (1.1 + nearness * 1.7), 0.3), 1e-12);
        EXPECT_NEAR(d.white, 0.52 - 0.44 * nearness, 1e-12);
        EXPECT_NEAR(d.a, 0.4 + 0.6 * nearness, 1e-12);
    }
}

TEST(FrameRibbon, BandAxesAreOrthonormalAndTiltAsAsked) {
    for (const double t : {0.0, 1.25, 7.5, 40.0}) {
        EXPECT_EQ(Strands::bandAxes(t, 0, false).tilt, 0.55) << t;
        EXPECT_EQ(Strands::bandAxes(t, 0, false).beta, 0) << t;
        EXPECT_EQ(Strands::bandAxes(t, 1, true).tilt, -0.3) << t;
        EXPECT_NEAR(Strands::bandAxes(t, 1, false).tilt, 0.55 + 0.3 * std::sin(0.18 * t), 1e-15) << t;
        for (const double spin : {0.0, 1.0, 2.5}) {
            for (const bool faceOn : {false, true}) {
                const Strands::BandAxes b = Strands::bandAxes(t, spin, faceOn);
                EXPECT_NEAR(dot3(b.a1, b.a1), 1, 1e-12);
                EXPECT_NEAR(dot3(b.a2, b.a2), 1, 1e-12);
                EXPECT_NEAR(dot3(b.nb, b.nb), 1, 1e-12);
                EXPECT_NEAR(dot3(b.a1, b.a2), 0, 1e-12);
                EXPECT_NEAR(dot3(b.a1, b.nb), 0, 1e-12);
                EXPECT_NEAR(dot3(b.a2, b.nb), 0, 1e-12);
                // nb = a1 x a2
                EXPECT_NEAR(b.a1.y * b.a2.z - b.a1.z * b.a2.y, b.nb.x, 1e-12);
                EXPECT_NEAR(b.a1.z * b.a2.x - b.a1.x * b.a2.z, b.nb.y, 1e-12);
                EXPECT_NEAR(b.a1.x * b.a2.y - b.a1.y * b.a2.x, b.nb.z, 1e-12);
            }
        }
    }
}

TEST(FrameRibbon, WithoutSpinTheShellStandsStill) {
    OrbParams opts = resolvePreset(OrbState::composing, OrbSize::px64).opts;
    ASSERT_EQ(opts.value(u"spin"_s, 1), 0);
    const std::vector<Dot> still = ghostDots(frameRibbon(64, 0, opts));
    ASSERT_EQ(still.size(), 38u);
    EXPECT_EQ(ghostDots(frameRibbon(64, 7.5, opts)), still);

    opts.insert(u"spin"_s, 1);
    EXPECT_NE(ghostDots(frameRibbon(64, 7.5, opts)), still);
}

TEST(FrameRibbon, NoShellForACountOfZeroOrLess) {
    for (const double ghostN : {0.0, -3.0}) {
        const OrbFrame frame = frameRibbon(64, 1, OrbParams{{u"ghostN"_s, ghostN}, {u"segs"_s, 10}});
        EXPECT_EQ(frame.dots.size(), 5u * 10u) << ghostN;
        EXPECT_TRUE(ghostDots(frame).empty()) << ghostN;
    }
}

// The ring swells its radius with the wobble; the ribbon keeps every dot on the sphere.
TEST(FrameRibbon, RingBreathesWhereTheRibbonWobblesAcross) {
    const double size = 64;
    const double R = 0.78 * (size / 2);
    const OrbParams base{{u"ghostN"_s, 0}, {u"wobMul"_s, 0.5}};
    for (const Dot &d : frameRibbon(size, 1.25, base).dots)
        EXPECT_NEAR(spatialRadius(d, size), R, 1e-9);

    OrbParams ring = base;
    ring.insert(u"faceOn"_s, 1);
    const double U = R / (1 + 0.85 * 0.23 * 0.5);
    double smallest = R * 2;
    double largest = 0;
    for (const Dot &d : frameRibbon(size, 1.25, ring).dots) {
        smallest = std::min(smallest, spatialRadius(d, size));
        largest = std::max(largest, spatialRadius(d, size));
    }
    EXPECT_GE(smallest, U * (1 - 0.5 * 0.23) - 1e-9);
    EXPECT_LE(largest, U * (1 + 0.5 * 0.23) + 1e-9);
    EXPECT_GT(largest - smallest, 1);

    ring.insert(u"faceOn"_s, 0);
    EXPECT_EQ(frameRibbon(size, 1.25, ring), frameRibbon(size, 1.25, base)) << "faceOn 0 is the ribbon";
}

TEST(FrameBraid, StrandsFadeAtBothEnds) {
    struct Case {
        double h;
        double fade;
    };
    for (const Case c :
         {Case{-0.96, 0.4}, Case{0.96, 0.4}, Case{0, 1}, Case{0.05, 1}, Case{0.9, 1}, Case{-0.95, 0.5}}) {
        EXPECT_NEAR(Strands::braidFade(c.h), c.fade, 1e-12) << c.h;
    }
}

TEST(FrameBraid, DotsStartAtTheBottomFadedAndOnTheWobblingShell) {
    const double size = 64;
    const double R = 0.76 * (size / 2);
    // At t = 0 each strand's single dot sits at h = -0.96.
    const OrbFrame frame = frameBraid(size, 0, OrbParams{{u"ghostN"_s, 0}, {u"strandN"_s, 1}});
    ASSERT_EQ(frame.dots.size(), 3u);
    for (const Dot &d : frame.dots) {
        const double nearness = (d.z / R + 1) / 2;
        EXPECT_NEAR(d.a, 0.4 * (0.45 + 0.55 * nearness), 1e-12);
        EXPECT_NEAR(d.white, 0.55 - 0.45 * nearness, 1e-12);
    }
}

TEST(FrameBraid, ShellComesWithTheStrands) {
    const OrbFrame frame = frameBraid(64, 1.25, resolvePreset(OrbState::weaving, OrbSize::px64).opts);
    EXPECT_EQ(frame.dots.size(), 75u + 3u * 26u);
    const std::vector<Dot> ghosts = ghostDots(frame);
    ASSERT_EQ(ghosts.size(), 75u);
    const double R = 0.76 * 32;
    for (const Dot &d : ghosts) {
        EXPECT_NEAR(spatialRadius(d, 64), R, 1e-9);
        EXPECT_NEAR(d.a, 0.1 + 0.22 * (d.z / R + 1) / 2, 1e-12);
        EXPECT_NEAR(d.r, std::max(0.8 * radiusScale(64, 0.6), 0.3), 1e-12);
    }
    EXPECT_EQ(frameBraid(64, 1, OrbParams{{u"ghostN"_s, -1}, {u"strandN"_s, 0}}), OrbFrame{});
}

} // namespace
