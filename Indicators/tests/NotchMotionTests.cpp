#include "Indicators/NotchMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Spring = NotchMotion::Spring;
using std::numbers::pi;

struct SpringCase {
    const char *name;
    double dt;
    double value, velocity;
};

class SpringFrame : public ::testing::TestWithParam<SpringCase> {};

// From 0 towards 1 with the open shape's character (response 0.5, damping 0.88).
TEST_P(SpringFrame, CutsTheFrameIntoSubStepsOfAtMost4ms) {
    const SpringCase &c = GetParam();
    Spring spring;
    spring.step(1, 0.5, 0.88, c.dt);
    EXPECT_DOUBLE_EQ(spring.value, c.value);
    EXPECT_DOUBLE_EQ(spring.velocity, c.velocity);
}

INSTANTIATE_TEST_SUITE_P(Frames, SpringFrame,
                         ::testing::Values(
                             // one sub-step: velocity = h·k, value = h·velocity with k = (2π/0.5)²
                             SpringCase{"FourMs", 0.004, 0.004 * 0.004 * 16 * M_PI *M_PI, 0.004 * 16 * M_PI *M_PI},
                             SpringCase{"SixtiethFiveSubSteps", 1.0 / 60, 0.023772327759047425, 2.2549173051397324},
                             SpringCase{"ThirtiethNineSubSteps", 1.0 / 30, 0.07773050956807631, 3.718031395035119},
                             SpringCase{"NoTime", 0, 0, 0}, SpringCase{"BackwardTime", -0.01, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Spring, AFrameOfTwoSubStepsIsTwoFramesOfOne) {
    Spring whole{2, -1}, halves{2, -1};
    whole.step(5, 0.3, 0.9, 0.008);
    halves.step(5, 0.3, 0.9, 0.004);
    halves.step(5, 0.3, 0.9, 0.004);
    EXPECT_DOUBLE_EQ(whole.value, halves.value);
    EXPECT_DOUBLE_EQ(whole.velocity, halves.velocity);
}

TEST(Spring, TheStiffestSpringSettlesAtLongFrames) {
    // the bars' spring (response 0.1) would blow up if 1/30 s were integrated in one step
    Spring spring{0, 0};
    for (int frame = 0; frame < 60; ++frame)
        spring.step(1, 0.1, 1, 1.0 / 30);
    EXPECT_NEAR(spring.value, 1, 1e-6);
    EXPECT_NEAR(spring.velocity, 0, 1e-4);
}

TEST(Spring, ALightlyDampedSpringOvershootsThenComesBack) {
    Spring spring;
    double highest = 0;
    for (int frame = 0; frame < 300; ++frame) {
        spring.step(1, 0.5, 0.6, 1.0 / 60);
        highest = std::max(highest, spring.value);
    }
    EXPECT_GT(highest, 1.05);
    EXPECT_NEAR(spring.value, 1, 1e-3);
}
