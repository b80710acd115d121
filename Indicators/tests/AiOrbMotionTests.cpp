#include "Indicators/AiOrb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double tolerance = 1e-6;

// A follower that has taken its first step at t = 0 and then `frames` steps at 60 fps.
AiOrb::Motion held(double level, int frames) {
    AiOrb::Motion m;
    m.step(level, 0, 1);
    for (int i = 1; i <= frames; ++i)
        m.step(level, i / 60.0, 1);
    return m;
}

} // namespace

TEST(AiOrbMotion, StartsAtRestAndTheFirstStepOnlyRecordsTheTime) {
    AiOrb::Motion m;
    EXPECT_FALSE(m.last.has_value());
    EXPECT_EQ(m.quietest, 0.02);
    EXPECT_EQ(m.loudest, 0.08);
    EXPECT_EQ(m.smoothed, 0);
    EXPECT_EQ(m.velocity, 0);
    EXPECT_EQ(m.energy, 0);
    EXPECT_EQ(m.phase, 0);

    m.step(0.5, 0, 1);
    AiOrb::Motion expected;
    expected.last = 0;
    EXPECT_EQ(m, expected);
}

TEST(AiOrbMotion, ALongGapAdvancesByAFrameCapOnly) {
    AiOrb::Motion m;
    m.step(0.5, 0, 1);
    m.step(0.5, 1.0, 1);
    EXPECT_EQ(m.last, 1.0);
    EXPECT_NEAR(m.quietest, 0.0205, tolerance);
    EXPECT_NEAR(m.loudest, 0.5, tolerance);
    EXPECT_NEAR(m.smoothed, 0.760349, tolerance);
    EXPECT_NEAR(m.velocity, 9.732467, tolerance);
    EXPECT_NEAR(m.energy, 0.486623, tolerance);
    EXPECT_NEAR(m.phase, 0.171656, tolerance);

    // The same as one step of exactly the cap.
    AiOrb::Motion capped;
    capped.step(0.5, 0, 1);
    capped.step(0.5, AiOrb::Motion::maxStep, 1);
    EXPECT_NEAR(m.energy, capped.energy, 1e-12);
    EXPECT_NEAR(m.phase, capped.phase, 1e-12);
}

struct FrameCase {
    int frame;
    double smoothed, energy, phase;
};

class AiOrbMotionAt60Fps : public ::testing::TestWithParam<FrameCase> {};

TEST_P(AiOrbMotionAt60Fps, RisesTowardsAHeldLevel) {
    const FrameCase &c = GetParam();
    const AiOrb::Motion m = held(0.5, c.frame);
    EXPECT_NEAR(m.smoothed, c.smoothed, tolerance);
    EXPECT_NEAR(m.energy, c.energy, tolerance);
    EXPECT_NEAR(m.phase, c.phase, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Frames, AiOrbMotionAt60Fps,
                         ::testing::Values(FrameCase{1, 0.378855, 0.026941, 0.018912},
                                           FrameCase{2, 0.614179, 0.081272, 0.042351},
                                           FrameCase{3, 0.760349, 0.154917, 0.071927},
                                           FrameCase{10, 0.991451, 0.679730, 0.465804}));

TEST(AiOrbMotion, FollowsTheRoomFloorAndPeak) {
    const AiOrb::Motion second = held(0.3, 60);
    EXPECT_NEAR(second.quietest, 0.03, tolerance);
    EXPECT_NEAR(second.loudest, 0.3, tolerance);
    EXPECT_NEAR(second.energy, 0.999945, tolerance);

    // A steady sound becomes the room: the floor creeps up to it, the peak sinks to just above
    // it, and the orb settles.
    const AiOrb::Motion minute = held(0.5, 3600);
    EXPECT_NEAR(minute.quietest, 0.5, tolerance);
    EXPECT_NEAR(minute.loudest, 0.54, tolerance);
    EXPECT_LT(minute.smoothed, 1e-30);
    EXPECT_LT(minute.energy, 1e-30);
    EXPECT_GE(minute.energy, 0);
}

TEST(AiOrbMotion, ClampsTheLevelAndTreatsNotANumberAsSilence) {
    for (const double silent : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), -0.4}) {
        AiOrb::Motion m = held(0.5, 3);
        m.step(silent, 4 / 60.0, 1);
        EXPECT_EQ(m.quietest, 0) << silent;
        EXPECT_TRUE(std::isfinite(m.energy) && std::isfinite(m.smoothed)) << silent;
    }
    // Above full scale counts as full scale.
    const AiOrb::Motion loud = held(7.0, 3), full = held(1.0, 3);
    EXPECT_EQ(loud, full);
}

TEST(AiOrbMotion, AStateThatIsNotFiniteResetsTheFollower) {
    const AiOrb::Motion fresh = [] {
        AiOrb::Motion m;
        m.step(0.5, 0, 1);
        m.step(0.5, 0.02, 1);
        return m;
    }();
    double AiOrb::Motion::*const fields[] = {&AiOrb::Motion::quietest, &AiOrb::Motion::loudest,
                                             &AiOrb::Motion::smoothed, &AiOrb::Motion::velocity,
                                             &AiOrb::Motion::energy,   &AiOrb::Motion::phase};
    for (double AiOrb::Motion::*field : fields)
        for (const double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
            AiOrb::Motion m = held(0.3, 30);
            m.last = 0;
            m.*field = bad;
            m.step(0.5, 0.02, 1);
            EXPECT_EQ(m, fresh) << "field " << (&field - fields) << " = " << bad;
        }
}

TEST(AiOrbMotion, TimeThatStandsOrGoesBackChangesOnlyTheLastTime) {
    for (const double now : {10 / 60.0, 5 / 60.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        AiOrb::Motion m = held(0.5, 10);
        AiOrb::Motion expected = m;
        m.step(0.9, now, 1);
        expected.last = now;
        if (std::isnan(now)) {
            EXPECT_TRUE(m.last && std::isnan(*m.last));
            m.last = expected.last = 0;
        }
        EXPECT_EQ(m, expected) << now;
    }
}

TEST(AiOrbMotion, PhaseRunsWithSpeedAndUpToSixTimesFasterWhenLoud) {
    AiOrb::Motion quiet;
    quiet.step(0, 0, 2);
    quiet.step(0, 0.01, 2);
    EXPECT_NEAR(quiet.phase, 2 * 0.01, 1e-12);

    AiOrb::Motion still = held(0.5, 10);
    const double before = still.phase;
    still.step(0.5, 11 / 60.0, 0);
    EXPECT_EQ(still.phase, before);

    AiOrb::Motion loud = held(0.5, 30);
    loud.energy = 3; // an overshoot counts as full energy
    const double from = loud.phase;
    loud.step(0.5, 31 / 60.0, 1);
    EXPECT_NEAR(loud.phase - from, 6 / 60.0, 1e-12);
}
