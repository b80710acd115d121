#include "LumettesKit/Geometry/Orbits.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Distance of a dot from the orb's centre in space, from its screen position and its depth in
// points: the view only rotates, so this is the radius of the orbit it lies on.
double spatialRadius(const Dot &d, double size) {
    const double c = size / 2;
    return std::hypot(d.x - c, d.y - c, d.z);
}

TEST(FrameOrbits, ParticleSpeedTurnsBackOnlyAboveOneHalf) {
    struct Case {
        double h3;
        double v;
    };
    for (const Case c :
         {Case{0, 0.25}, Case{0.25, 0.3875}, Case{0.5, 0.525}, Case{0.5000001, -0.525000055}, Case{0.9, -0.745}}) {
        EXPECT_NEAR(Orbits::particleSpeed(c.h3), c.v, 1e-12) << "h3 " << c.h3;
    }
}

TEST(FrameOrbits, WithoutParticlesDrawsOnlyTheGhostRings) {
    const OrbFrame frame = frameOrbits(64, 1.25, OrbParams{{u"particles"_s, 0}});
    ASSERT_EQ(frame.dots.size(), 12u * 40u);
    for (const Dot &d : frame.dots) {
        EXPECT_EQ(d.white, 0.72);
        EXPECT_LE(d.a, 0.5);
    }
    EXPECT_TRUE(frame.lines.empty());
}

TEST(FrameOrbits, NoOrbitsGiveAnEmptyFrame) { EXPECT_EQ(frameOrbits(64, 3, OrbParams{{u"orbitN"_s, 0}}), OrbFrame{}); }

// Ghosts and particles of one orbit lie on a circle of radius 0.82 c (0.45 + 0.52 h1) around
// the centre, measured in points on screen and in depth alike.
TEST(FrameOrbits, DotsOfAnOrbitLieOnItsCircleInPoints) {
    for (const double size : {64.0, 20.0}) {
        const double rho = 0.82 * (size / 2) * (0.45 + 0.52 * hashD(0, 1.7));
        const OrbFrame frame = frameOrbits(size, 2.5, OrbParams{{u"orbitN"_s, 1}, {u"ghostN"_s, 8}});
        ASSERT_EQ(frame.dots.size(), 8u + 3u);
        const double rs = radiusScale(size, 0.6);
        int particles = 0;
        for (const Dot &d : frame.dots) {
            EXPECT_NEAR(spatialRadius(d, size), rho, 1e-9);
            const double nearness = (d.z / rho + 1) / 2;
            if (d.a == 1) {
                ++particles;
                EXPECT_NEAR(d.r, std::max(rs * (1.2 + nearness * 1.6), 0.3), 1e-12);
                EXPECT_NEAR(d.white, 0.3 - 0.22 * nearness, 1e-12);
            } else {
                EXPECT_NEAR(d.a, (0.4 + 0.6 * nearness) * 0.5, 1e-12);
                EXPECT_NEAR(d.r, std::max(rs * 0.9, 0.3), 1e-12);
            }
        }
        EXPECT_EQ(particles, 3) << size;
    }
}

TEST(FrameOrbits, ParticlesMoveWithTimeAndGhostsOnlyWithTheView) {
    const OrbParams still{{u"orbitN"_s, 1}, {u"ghostN"_s, 0}};
    EXPECT_NE(frameOrbits(64, 0, still), frameOrbits(64, 0.5, still));
    EXPECT_EQ(frameOrbits(64, 0.5, still), frameOrbits(64, 0.5, still));
}

} // namespace
