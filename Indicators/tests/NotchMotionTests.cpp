#include "Indicators/NotchMotion.h"

#include <gtest/gtest.h>

#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace Qt::StringLiterals;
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
                         [](const auto &row) { return std::string(row.param.name); });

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

namespace {

using ModeKind = NotchMode::Kind;

// Notch 185 × 32 with the scene's widths for the modes below and a silent microphone.
NotchMotion::Input input(NotchMode mode, quint64 sequence = 1, double openHeight = 36) {
    NotchMotion::Input in;
    in.mode = std::move(mode);
    in.sequence = sequence;
    in.openHeight = openHeight;
    return in;
}

double frameAt60(int f) { return 1000 + f / 60.0; }

} // namespace

TEST(NotchMotion, StartsClosedAndSnapsToTheNotchOnTheFirstFrame) {
    NotchMotion motion;
    EXPECT_EQ(motion.mode, NotchMode::folded());
    EXPECT_TRUE(motion.settled);
    EXPECT_EQ(motion.ear, (Spring{6, 0}));
    EXPECT_EQ(motion.iconScale, (Spring{1, 0}));
    EXPECT_EQ(motion.swap, (Spring{1, 0}));
    for (const Spring &bar : motion.bars)
        EXPECT_EQ(bar, (Spring{0.16, 0}));

    EXPECT_EQ(motion.step(input(NotchMode::listening()), frameAt60(0)), std::nullopt);
    EXPECT_EQ(motion.width, (Spring{185, 0}));
    EXPECT_EQ(motion.height, (Spring{32, 0}));
    EXPECT_EQ(motion.ear, (Spring{6, 0}));
    EXPECT_EQ(motion.presence, (Spring{0, 0}));
    EXPECT_EQ(motion.content.kind, NotchMotion::Content::Kind::voice);
    EXPECT_EQ(motion.swap, (Spring{1, 0}));
    EXPECT_EQ(motion.clock, 0);
    EXPECT_EQ(motion.mode, NotchMode::listening());
}

struct OpeningFrame {
    int frame;
    double width, widthVelocity, height, ear, presence, bar0;
};

// NaN: not checked at that frame.
TEST(NotchMotion, OpensIntoListening) {
    constexpr double unchecked = std::numeric_limits<double>::quiet_NaN();
    const std::vector<OpeningFrame> expected{
        {1, 187.662501, 252.550738, 32.095089, 6.071317, unchecked, 0.160641},
        {10, 260.842580, unchecked, 34.708664, 8.031498, 0.297965, unchecked},
        {20, 293.184254, unchecked, 35.863723, unchecked, 0.880932, unchecked},
        {30, 297.126170, unchecked, 36.004506, unchecked, 0.984644, unchecked},
    };
    NotchMotion motion;
    const NotchMotion::Input listening = input(NotchMode::listening());
    int f = 0;
    for (const OpeningFrame &e : expected) {
        for (; f <= e.frame; ++f)
            EXPECT_EQ(motion.step(listening, frameAt60(f)), std::nullopt);
        const auto check = [&](const char *what, double actual, double wanted) {
            if (!std::isnan(wanted)) {
                EXPECT_NEAR(actual, wanted, 1e-6) << what << " at frame " << e.frame;
            }
        };
        check("width", motion.width.value, e.width);
        check("width velocity", motion.width.velocity, e.widthVelocity);
        check("height", motion.height.value, e.height);
        check("ear", motion.ear.value, e.ear);
        check("presence", motion.presence.value, e.presence);
        check("bar 0", motion.bars[0].value, e.bar0);
    }
}

TEST(NotchMotion, WritingRunsAWaveAcrossTheBars) {
    NotchMotion motion;
    const NotchMotion::Input writing = input(NotchMode::writing());
    for (int f = 0; f <= 120; ++f)
        motion.step(writing, frameAt60(f));
    const std::array expected{0.258, 0.358, 0.5599, 0.7867, 0.9518};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(motion.bars[i].value, expected[i], 5e-5) << "bar " << i;
}

TEST(NotchMotion, OnlyTheListeningMicrophoneMovesTheBars) {
    for (const NotchMode &mode : {NotchMode::listening(), NotchMode::transforming(u"Polishing"_s)}) {
        NotchMotion motion;
        NotchMotion::Input in = input(mode);
        for (int f = 0; f <= 60; ++f) {
            in.level = f % 2 ? 0.6f : 0.02f;
            motion.step(in, frameAt60(f));
        }
        const double tallest = std::max_element(motion.bars.begin(), motion.bars.end(), [](auto &a, auto &b) {
                                   return a.value < b.value;
                               })->value;
        if (mode == NotchMode::listening()) {
            EXPECT_GT(motion.voice.energy, 0.1);
            EXPECT_GT(tallest, 0.3);
        } else {
            EXPECT_EQ(motion.voice.energy, 0);
            EXPECT_LT(tallest, 0.22) << "an idle ripple only";
        }
    }
}

struct GapCase {
    const char *name;
    double gap;
    double clock; // how far the animation moves
};

class NotchMotionGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(NotchMotionGap, ClampsTheFrameTime) {
    const GapCase &c = GetParam();
    NotchMotion motion;
    const NotchMotion::Input listening = input(NotchMode::listening());
    for (int f = 0; f <= 10; ++f)
        motion.step(listening, frameAt60(f));
    const double clock = motion.clock;
    const Spring width = motion.width, presence = motion.presence, bar = motion.bars[2];

    EXPECT_EQ(motion.step(listening, frameAt60(10) + c.gap), std::nullopt);
    EXPECT_NEAR(motion.clock - clock, c.clock, 1e-12);
    if (c.clock == 0) {
        EXPECT_EQ(motion.width, width);
        EXPECT_EQ(motion.presence, presence);
        EXPECT_EQ(motion.bars[2], bar);
    } else {
        EXPECT_NE(motion.width, width);
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, NotchMotionGap,
                         ::testing::Values(GapCase{"FiveMs", 0.005, 0.005}, GapCase{"Thirtieth", 1.0 / 30, 1.0 / 30},
                                           GapCase{"DroppedFrames", 0.2, 1.0 / 30}, GapCase{"Pause", 0.3, 0},
                                           GapCase{"Backward", -0.01, 0}, GapCase{"Repeated", 0, 0}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(NotchMotion, ResumesFromTheLateFrameAfterAPause) {
    NotchMotion motion;
    const NotchMotion::Input listening = input(NotchMode::listening());
    motion.step(listening, 1000);
    motion.step(listening, 1001);
    EXPECT_EQ(motion.clock, 0);
    motion.step(listening, 1001 + 1.0 / 60);
    EXPECT_NEAR(motion.clock, 1.0 / 60, 1e-9);
}

namespace {

NotchMotion::Content content(NotchMotion::Content::Kind kind, QString text = {}, QList<Morph> morphs = {}) {
    return {kind, std::move(text), std::move(morphs)};
}

} // namespace

TEST(NotchMotion, EachShowingModeHasItsContent) {
    using C = NotchMotion::Content::Kind;
    const QList<Morph> morphs = Morph::translit();
    const std::vector<std::pair<NotchMode, std::optional<NotchMotion::Content>>> cases{
        {NotchMode::transforming(u"Polishing"_s), content(C::working, u"Polishing"_s)},
        {NotchMode::done(u"Undo"_s), content(C::done, u"Undo"_s)},
        {NotchMode::note(u"Copied"_s), content(C::note, u"Copied"_s)},
        {NotchMode::changes(u"Changes"_s), content(C::card, u"Changes"_s)},
        {NotchMode::morphing(morphs), content(C::morph, {}, morphs)},
        {NotchMode::listening(), content(C::voice)},
        {NotchMode::writing(), content(C::voice)},
        {NotchMode::peek(), content(C::menu)},
        {NotchMode::quickSettings(), content(C::menu)},
        {NotchMode::finished(), std::nullopt},
        {NotchMode::shaking(), std::nullopt},
        {NotchMode::folded(), std::nullopt},
    };
    for (const auto &[mode, expected] : cases)
        EXPECT_EQ(NotchMotion::Content::of(mode), expected) << toString(mode.kind()).toStdString();
}

namespace {

// Opens `first` until its content is fully shown, then changes to `second` for one frame.
NotchMotion afterChange(const NotchMode &first, const NotchMode &second, int framesOpen = 60) {
    NotchMotion motion;
    NotchMotion::Input in = input(first);
    in.side = 80;
    int f = 0;
    for (; f <= framesOpen; ++f)
        motion.step(in, frameAt60(f));
    in.mode = second;
    in.sequence = 2;
    motion.step(in, frameAt60(f));
    return motion;
}

} // namespace

TEST(NotchMotion, CrossFadesOnlyBetweenDifferentContents) {
    using C = NotchMotion::Content::Kind;
    {
        const NotchMotion motion =
            afterChange(NotchMode::transforming(u"Polishing"_s), NotchMode::transforming(u"Rewriting"_s));
        EXPECT_EQ(motion.previous, content(C::working, u"Polishing"_s));
        EXPECT_EQ(motion.content, content(C::working, u"Rewriting"_s));
        EXPECT_NEAR(motion.swap.value, 0.04828, 5e-6);
    }
    {
        const NotchMotion motion = afterChange(NotchMode::listening(), NotchMode::writing());
        EXPECT_EQ(motion.previous, std::nullopt);
        EXPECT_EQ(motion.content, content(C::voice));
        EXPECT_EQ(motion.swap, (Spring{1, 0}));
    }
    {
        // hardly anything shows after two frames: no fade
        const NotchMotion motion = afterChange(NotchMode::listening(), NotchMode::note(u"Copied"_s), 2);
        EXPECT_EQ(motion.previous, std::nullopt);
        EXPECT_EQ(motion.content, content(C::note, u"Copied"_s));
        EXPECT_DOUBLE_EQ(motion.swap.value, 1);
    }
}

TEST(NotchMotion, TheFadeEndsByItself) {
    NotchMotion motion = afterChange(NotchMode::transforming(u"Polishing"_s), NotchMode::done(u"Undo"_s));
    ASSERT_TRUE(motion.previous);
    NotchMotion::Input in = input(NotchMode::done(u"Undo"_s), 2);
    in.side = 80;
    for (int f = 62; f < 62 + 120 && motion.previous; ++f)
        motion.step(in, frameAt60(f));
    EXPECT_EQ(motion.previous, std::nullopt);
}

TEST(NotchMotion, AMorphRemembersWhenItBegan) {
    const NotchMotion motion = afterChange(NotchMode::listening(), NotchMode::morphing(Morph::translit()));
    EXPECT_NEAR(motion.morphStart, 1, 1e-9);
    EXPECT_EQ(motion.content.morphs, Morph::translit());
}

TEST(NotchMotion, FoldingFadesTheContentBeforeTheWidthShrinks) {
    NotchMotion motion;
    NotchMotion::Input in = input(NotchMode::listening());
    int f = 0;
    for (; f <= 180; ++f)
        motion.step(in, frameAt60(f));
    const double open = motion.width.value;
    ASSERT_NEAR(open, 297, 0.01);

    in.mode = NotchMode::folded();
    in.sequence = 2;
    int faded = 0;
    for (;; ++f) {
        motion.step(in, frameAt60(f));
        if (motion.presence.value < 0.35)
            break;
        ++faded;
        EXPECT_NEAR(motion.width.value, open, 0.01) << "frame " << f;
        ASSERT_LT(faded, 60);
    }
    EXPECT_GT(faded, 3);
    for (int i = 0; i < 10; ++i)
        motion.step(in, frameAt60(++f));
    EXPECT_LT(motion.width.value, open - 5) << "then it folds";
    EXPECT_LT(motion.iconScale.value, 0.9);
}

TEST(NotchMotion, ACardComesUpOnceMostOfItsHeightIsOpen) {
    for (const double openHeight : {232.0, 32.8}) {
        NotchMotion motion;
        NotchMotion::Input in = input(NotchMode::quickSettings(), 1, openHeight);
        in.side = 93.5;
        const double extra = openHeight - 32;
        // a shape less than a point taller than the notch goes by points, not by fraction
        const double threshold = extra >= 1 ? 0.6 * extra : 0.6;
        bool crossed = false;
        for (int f = 0; f <= 120; ++f) {
            motion.step(in, frameAt60(f));
            if (!crossed && motion.height.value - 32 <= threshold) {
                EXPECT_EQ(motion.cardShown.value, 0) << "height " << motion.height.value << " of " << openHeight;
            }
            crossed = crossed || motion.height.value - 32 > threshold;
        }
        EXPECT_TRUE(crossed);
        EXPECT_NEAR(motion.cardShown.value, 1, 0.01) << openHeight;
        EXPECT_NEAR(motion.roundness.value, 10, 0.1);
    }
}

TEST(NotchMotion, ACardStaysUpOncePastHalf) {
    NotchMotion motion;
    NotchMotion::Input in = input(NotchMode::changes(u"Changes"_s), 1, 132);
    in.side = 100;
    int f = 0;
    for (; motion.cardShown.value <= 0.5; ++f) {
        motion.step(in, frameAt60(f));
        ASSERT_LT(f, 120);
    }
    // the card grows taller: the shape is no longer past 60 % of it, but the card stays
    in.openHeight = 400;
    const double shown = motion.cardShown.value;
    for (int i = 0; i < 3; ++i, ++f) {
        motion.step(in, frameAt60(f));
        EXPECT_LT((motion.height.value - 32) / (400 - 32), 0.6);
    }
    EXPECT_GT(motion.cardShown.value, shown);

    in.mode = NotchMode::listening();
    in.sequence = 2;
    for (int i = 0; i < 30; ++i, ++f)
        motion.step(in, frameAt60(f));
    EXPECT_LT(motion.cardShown.value, 0.01) << "leaves outside the card modes";
}

TEST(NotchMotion, ShakePeaks) {
    EXPECT_EQ(NotchMotion::Shake::peaks, (std::array{0.028125, 0.084375, 0.140625, 0.196875}));

    NotchMotion motion;
    NotchMotion::Input in = input(NotchMode::listening());
    for (int f = 0; f <= 60; ++f)
        motion.step(in, frameAt60(f));
    in.mode = NotchMode::shaking();
    in.sequence = 2;
    motion.step(in, frameAt60(60) + NotchMotion::Shake::peaks[0]);
    EXPECT_NEAR(motion.shift, 9.254767902350718, 1e-9);

    // the swings shrink and alternate; nothing is left once the shake is over
    double before = 0;
    for (double t = motion.shook; t < NotchMotion::Shake::duration; t = motion.shook) {
        motion.step(in, frameAt60(60) + t + 1.0 / 60);
        EXPECT_LT(std::abs(motion.shift), 9.26);
        before = motion.shift;
    }
    EXPECT_EQ(before, 0);
    in.mode = NotchMode::listening();
    in.sequence = 3;
    motion.step(in, frameAt60(60) + motion.shook + 1.0 / 60);
    EXPECT_EQ(motion.shift, 0);
}

TEST(NotchMotion, WingLayout) {
    struct Case {
        double width;
        NotchMotion::WingLayout expected;
    };
    const std::vector<Case> cases{
        // notch 185 at 380: wings of 56
        {297, {261.5, {480.5, 518.5}, 500.5, 297}},
        // wings too narrow for the bars: the range closes at its start
        {205, {284.5, {480.5, 480.5}, 477.5, 205}},
        // never narrower than the notch
        {100, {289.5, {480.5, 480.5}, 472.5, 185}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NotchMotion::wingLayout(185, 380, c.width), c.expected) << c.width;
}

namespace {

// Frames 1/64 s apart, so the times add exactly and the 0.45-, 1- and 2-second thresholds fall
// on frames by design rather than by rounding.
double frameAt64(int k) { return 1000 + k / 64.0; }

struct Ending {
    std::vector<int> reports; // the frames, counted from the first in the new mode
    NotchMotion motion;
};

// Listening for one second, then `mode` from the next frame on, for `frames` frames.
Ending endIn(const NotchMode &mode, int frames = 400) {
    Ending out;
    NotchMotion &motion = out.motion;
    NotchMotion::Input in = input(NotchMode::listening());
    for (int k = 0; k <= 64; ++k)
        EXPECT_EQ(motion.step(in, frameAt64(k)), std::nullopt);
    in.mode = mode;
    in.sequence = 2;
    for (int k = 0; k < frames; ++k)
        if (const std::optional<NotchMode> settled = motion.step(in, frameAt64(65 + k))) {
            EXPECT_EQ(*settled, mode);
            out.reports.push_back(k);
        }
    return out;
}

} // namespace

struct EndingCase {
    const char *name;
    NotchMode mode;
    int frame;
};

class NotchMotionEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(NotchMotionEnding, ReportsRestExactlyOnce) {
    const EndingCase &c = GetParam();
    const Ending ending = endIn(c.mode);
    EXPECT_EQ(ending.reports, std::vector<int>{c.frame});
    const NotchMotion &motion = ending.motion;
    EXPECT_TRUE(motion.settled);
    EXPECT_NEAR(motion.width.value, 185, 0.5);
    EXPECT_NEAR(motion.height.value, 32, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Endings, NotchMotionEnding,
                         ::testing::Values(EndingCase{"Folded", NotchMode::folded(), 37},
                                           EndingCase{"Shaking", NotchMode::shaking(), 65},
                                           EndingCase{"Finished", NotchMode::finished(), 127}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(NotchMotion, FinishingLetsGoAfterOneSecondWithAKick) {
    NotchMotion motion;
    NotchMotion::Input in = input(NotchMode::listening());
    for (int k = 0; k <= 64; ++k)
        motion.step(in, frameAt64(k));
    const NotchMotion::WingLayout open = motion.wingLayout(in);
    in.mode = NotchMode::finished();
    in.sequence = 2;
    motion.step(in, frameAt64(65));
    EXPECT_EQ(motion.start, open) << "the layout freezes as the ending begins";
    EXPECT_EQ(motion.content.kind, NotchMotion::Content::Kind::voice);
    for (int k = 1; k < 63; ++k) {
        motion.step(in, frameAt64(65 + k));
        EXPECT_FALSE(motion.released) << k;
    }
    EXPECT_GT(motion.presence.value, 0.9) << "the ramp leaves the content alone";
    const double width = motion.width.value;
    const double lift = motion.lift.value;
    motion.step(in, frameAt64(65 + 63));
    EXPECT_EQ(motion.ending, 1.0);
    EXPECT_TRUE(motion.released);
    EXPECT_EQ(motion.presence, (Spring{0, 0}));
    // kicked and advanced in the same frame
    EXPECT_GT(motion.width.value, width);
    EXPECT_GT(motion.lift.value, lift);
}

TEST(NotchMotion, AShakeWaitsForAnEndingToRunOut) {
    NotchMotion motion;
    NotchMotion::Input in = input(NotchMode::listening());
    int k = 0;
    for (; k <= 64; ++k)
        motion.step(in, frameAt64(k));
    in.mode = NotchMode::finished();
    in.sequence = 2;
    for (int i = 0; i < 32; ++i, ++k)
        motion.step(in, frameAt64(k));
    in.mode = NotchMode::shaking();
    in.sequence = 3;
    const double shakeBegan = frameAt64(k);
    std::optional<double> reported;
    for (int i = 0; i < 400 && !reported; ++i, ++k) {
        if (const auto settled = motion.step(in, frameAt64(k))) {
            EXPECT_EQ(*settled, NotchMode::shaking());
            reported = frameAt64(k);
            EXPECT_EQ(motion.ending, std::nullopt);
        }
    }
    ASSERT_TRUE(reported);
    // the shape rests in the housing well before the finishing sequence's two seconds are over
    EXPECT_GE(*reported - shakeBegan, 1.5);
}

TEST(NotchMotion, ShowingModesNeverSettle) {
    for (const NotchMode &mode : {NotchMode::listening(), NotchMode::peek(), NotchMode::note(u"Copied"_s)}) {
        NotchMotion::Input in = input(mode);
        in.side = 0; // a shape that opens to the notch itself is at rest at once
        in.openHeight = 32;
        NotchMotion motion;
        for (int k = 0; k < 200; ++k)
            EXPECT_EQ(motion.step(in, frameAt64(k)), std::nullopt) << toString(mode.kind()).toStdString();
    }
}

TEST(NotchMotion, AShowFoldedWithinOneFrameIsReportedAgain) {
    Ending ending = endIn(NotchMode::folded());
    ASSERT_EQ(ending.reports, std::vector<int>{37});
    NotchMotion &motion = ending.motion;
    NotchMotion::Input in = input(NotchMode::folded(), 2);
    int k = 65 + 400;
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(motion.step(in, frameAt64(k++)), std::nullopt) << "nothing new without a new sequence";

    // listening and folded again between two frames: the mode reads folded as before
    in.sequence = 4;
    std::vector<int> reports;
    for (int i = 0; i < 120; ++i)
        if (const auto settled = motion.step(in, frameAt64(k++))) {
            EXPECT_EQ(*settled, NotchMode::folded());
            reports.push_back(i);
        }
    EXPECT_EQ(reports, std::vector<int>{0}) << "already at rest: reported on the first frame";
}
