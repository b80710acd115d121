#include "LumettesKit/Geometry/Web.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A node for the link step: its direction and a screen position told apart by x.
Web::Node node(Vec3 p, double x, double depth = 0) { return {p, {x, 10, depth}}; }

struct LinkCase {
    const char *name;
    double thr;
    bool linked;
    double alpha; // when linked
};

TEST(FrameWeb, LinksOnlyPairsStrictlyNearerThanTheThreshold) {
    // Exactly 0.75 apart.
    const std::vector<Web::Node> nodes{node({0, 0, 1}, 1), node({0, 0, 0.25}, 2)};
    for (const LinkCase &c :
         {LinkCase{"exactly at the threshold", 0.75, false, 0},
          LinkCase{"just beyond the distance", 0.7500001, true, (1 - 0.75 / 0.7500001) * (0.3 + 0.55 * 0.5)},
          LinkCase{"twice the distance", 1.5, true, 0.5 * (0.3 + 0.55 * 0.5)},
          LinkCase{"below the distance", 0.5, false, 0}}) {
        std::vector<Line> lines;
        Web::appendLinks(nodes, c.thr, 0.7, lines);
        ASSERT_EQ(lines.size(), c.linked ? 1u : 0u) << c.name;
        if (c.linked) {
            EXPECT_EQ(lines[0].x1, 1) << c.name;
            EXPECT_EQ(lines[0].x2, 2) << c.name;
            EXPECT_EQ(lines[0].white, 0.42) << c.name;
            EXPECT_EQ(lines[0].w, 0.7) << c.name;
            EXPECT_NEAR(lines[0].a, c.alpha, 1e-12) << c.name;
        }
    }
}

TEST(FrameWeb, LinksComeInPairOrderAndFadeTowardsTheBack) {
    // Three nodes all near each other; the depths only change the opacity.
    const std::vector<Web::Node> nodes{node({1, 0, 0}, 1, 1), node({0.9, 0.1, 0}, 2, 1), node({0.9, 0, 0.1}, 3, -1)};
    std::vector<Line> lines;
    Web::appendLinks(nodes, 1, 0.6, lines);
    ASSERT_EQ(lines.size(), 3u);
    const std::pair<double, double> order[] = {{1, 2}, {1, 3}, {2, 3}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[k].x1, order[k].first);
        EXPECT_EQ(lines[k].x2, order[k].second);
    }
    // Both ends at the front: nearness 1; one at the front and one at the back: one half.
    EXPECT_NEAR(lines[0].a, (1 - std::sqrt(0.02)) * 0.85, 1e-12);
    EXPECT_NEAR(lines[1].a, (1 - std::sqrt(0.02)) * (0.3 + 0.55 * 0.5), 1e-12);
}

TEST(FrameWeb, LinkWidthHasAFloor) {
    struct Case {
        double rs;
        double lineW;
        double w;
    };
    for (const Case c : {Case{radiusScale(20, 0.6), 0.8, 0.6}, Case{radiusScale(64, 0.6), 0.8, 0.6}, Case{1, 0.8, 0.8},
                         Case{radiusScale(64, 0.6), 2, radiusScale(64, 0.6) * 2}}) {
        EXPECT_DOUBLE_EQ(Web::linkWidth(c.rs, c.lineW), c.w) << c.rs << ' ' << c.lineW;
    }
}

TEST(FrameWeb, LinksWithoutAWidthFactorAreDrawnAtTheFloorAtTwentyPoints) {
    // A threshold beyond the sphere's diameter links every pair.
    const OrbFrame frame = frameWeb(20, 1, OrbParams{{u"nodeN"_s, 6}, {u"thr"_s, 3}});
    ASSERT_EQ(frame.lines.size(), 6u * 5u / 2u);
    for (const Line &l : frame.lines)
        EXPECT_EQ(l.w, 0.6);
}

TEST(FrameWeb, OneNodeHasNoLinksAndNoSignals) {
    for (const double t : {0.0, 1.25, 7.5, 100.0}) {
        const OrbFrame frame = frameWeb(64, t, OrbParams{{u"nodeN"_s, 1}});
        EXPECT_EQ(frame.dots.size(), 1u) << t;
        EXPECT_TRUE(frame.lines.empty()) << t;
    }
    EXPECT_EQ(frameWeb(64, 2, OrbParams{{u"nodeN"_s, 0}}), OrbFrame{});
}

// At t = 7.5 with the resolved 41 nodes and 5 signals, one signal's two random ends are the same
// node, so that hop draws nothing.
TEST(FrameWeb, ASignalWhoseEndsCoincideIsSkipped) {
    constexpr int n = 41;
    const double t = 7.5;
    int coinciding = 0;
    for (int k = 0; k < 5; ++k) {
        const double hop = std::floor(0.55 * t + 7.31 * k);
        if (std::floor(n * hashD(hop, 3.1 * k + 1.7)) == std::floor(n * hashD(hop, 5.7 * k + 4.2)))
            ++coinciding;
    }
    EXPECT_EQ(coinciding, 1);

    const OrbParams opts{{u"nodeN"_s, n}, {u"signals"_s, 5}};
    EXPECT_EQ(frameWeb(64, t, opts).dots.size(), std::size_t(n + 5 - coinciding));
    EXPECT_EQ(frameWeb(64, 0, opts).dots.size(), std::size_t(n + 5));
}

// Nodes and signals lie on the sphere of radius 0.8 c: on screen in points, their depth on the
// unit sphere.
TEST(FrameWeb, NodesAndSignalsLieOnTheSphere) {
    const double size = 64;
    const double spread = 1.1;
    const double R = 0.8 * (size / 2) * spread;
    const OrbFrame frame = frameWeb(size, 3.3, OrbParams{{u"spread"_s, spread}, {u"signals"_s, 8}});
    int signalDots = 0;
    for (const Dot &d : frame.dots) {
        EXPECT_NEAR(std::hypot((d.x - size / 2) / R, (d.y - size / 2) / R, d.z), 1, 1e-9);
        if (d.white == 0.05) {
            ++signalDots;
            EXPECT_NEAR(d.a, 0.5 + 0.5 * (d.z + 1) / 2, 1e-12);
        }
    }
    EXPECT_GT(signalDots, 0);
    EXPECT_EQ(frame.dots.size(), 30u + std::size_t(signalDots));
}

} // namespace
