#include "LumettesKit/Geometry/OrbPresets.h"

#include <QSet>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

OrbParams params(std::initializer_list<std::pair<const char *, double>> entries) {
    OrbParams out;
    for (const auto &[name, value] : entries)
        out.insert(QString::fromUtf8(name), value);
    return out;
}

void expectSameParams(const OrbParams &actual, const OrbParams &expected) {
    EXPECT_EQ(actual.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!actual.contains(it.key()))
            continue;
        const double got = actual.value(it.key());
        EXPECT_NEAR(got, it.value(), 1e-12 * std::max(1.0, std::abs(it.value()))) << it.key().toStdString();
    }
}

struct ResolveCase {
    OrbState state;
    OrbSize size;
    OrbMode mode;
    double speed;
    OrbParams opts;
};

void PrintTo(const ResolveCase &c, std::ostream *os) {
    *os << toString(c.state).toStdString() << '@' << rawValue(c.size);
}

class ResolvePresetTable : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolvePresetTable, GivesTheModeSpeedAndEveryScaledParameter) {
    const ResolveCase &c = GetParam();
    const ResolvedPreset resolved = resolvePreset(c.state, c.size);
    EXPECT_EQ(resolved.mode, c.mode);
    EXPECT_DOUBLE_EQ(resolved.speed, c.speed);
    expectSameParams(resolved.opts, c.opts);
}

using enum OrbState;
using enum OrbSize;

// Counts are round(sqrt(k) x) for the pairs and round(k x) for the other counts, halves away
// from zero; radii are multiplied by the size factor; the extras are added last.
INSTANTIATE_TEST_SUITE_P(
    AllPairs, ResolvePresetTable,
    ::testing::Values(
        // count 1 and size 1: the profile as stored, counts unrounded
        ResolveCase{working, px64, OrbMode::orbits, 1.885,
                    params({{"orbitN", 12},
                            {"ghostN", 40},
                            {"ghostR", 0.9},
                            {"ghostA", 0.5},
                            {"particles", 3},
                            {"partR", 1.2},
                            {"partRDepth", 1.6},
                            {"rsPow", 0.6},
                            {"rMin", 0.3}})},
        // `particles` is no count key: it stays 3
        ResolveCase{working, px20, OrbMode::orbits, 3.9,
                    params({{"orbitN", 3},
                            {"ghostN", 10},
                            {"ghostR", 2.16},
                            {"ghostA", 0.5},
                            {"particles", 3},
                            {"partR", 2.88},
                            {"partRDepth", 3.84},
                            {"rsPow", 0.6},
                            {"rMin", 0.3}})},
        ResolveCase{searching, px64, OrbMode::globe, 2.015,
                    params({{"latRings", 11},
                            {"lonDensity", 29},
                            {"rBase", 0.69},
                            {"rDepth", 1.955},
                            {"rBoost", 1},
                            {"inkFar", 0.62},
                            {"inkSpan", 0.54},
                            {"rsPow", 0.6},
                            {"rMin", 0.3},
                            {"scanMul", 4.08},
                            {"dimBase", 0.45}})},
        ResolveCase{searching, px20, OrbMode::globe, 2.665,
                    params({{"latRings", 6},
                            {"lonDensity", 14},
                            {"rBase", 1.05},
                            {"rDepth", 2.975},
                            {"rBoost", 1},
                            {"inkFar", 0.62},
                            {"inkSpan", 0.54},
                            {"rsPow", 0.6},
                            {"rMin", 0.3},
                            {"scanMul", 4.335},
                            {"dimBase", 0.45}})},
        ResolveCase{solving, px64, OrbMode::cube, 1.82,
                    params({{"latRings", 9},
                            {"lonDensity", 24},
                            {"moveCount", 14},
                            {"rBase", 0.63},
                            {"rDepth", 1.785},
                            {"rActive", 0.315},
                            {"inkFar", 0.62},
                            {"inkSpan", 0.54},
                            {"rsPow", 0.6},
                            {"rMin", 0.3}})},
        ResolveCase{solving, px20, OrbMode::cube, 1.95,
                    params({{"latRings", 4},
                            {"lonDensity", 12},
                            {"moveCount", 14},
                            {"rBase", 1.14},
                            {"rDepth", 3.23},
                            {"rActive", 0.57},
                            {"inkFar", 0.62},
                            {"inkSpan", 0.54},
                            {"rsPow", 0.6},
                            {"rMin", 0.3}})},
        // size 1: radii untouched
        ResolveCase{
            listening, px64, OrbMode::wave, 4.388,
            params({{"rings", 9}, {"lonDensity", 23}, {"rBase", 0.6}, {"rDepth", 1.7}, {"rsPow", 0.6}, {"rMin", 0.3}})},
        ResolveCase{
            listening, px20, OrbMode::wave, 3.998,
            params(
                {{"rings", 5}, {"lonDensity", 13}, {"rBase", 0.96}, {"rDepth", 2.72}, {"rsPow", 0.6}, {"rMin", 0.3}})},
        // 30 x 1.35 = 40.5 rounds up to 41
        ResolveCase{connecting, px64, OrbMode::web, 3.315,
                    params({{"nodeN", 41},
                            {"thr", 0.72},
                            {"signals", 7},
                            {"nodeR", 1.33},
                            {"nodeRDepth", 1.71},
                            {"lineW", 0.8},
                            {"rsPow", 0.6},
                            {"rMin", 0.3}})},
        // 30 x 0.25 = 7.5 rounds up to 8; 5 x 0.25 = 1.25 to 1
        ResolveCase{connecting, px20, OrbMode::web, 6.63,
                    params({{"nodeN", 8},
                            {"thr", 0.72},
                            {"signals", 1},
                            {"nodeR", 2.128},
                            {"nodeRDepth", 2.736},
                            {"lineW", 0.8},
                            {"rsPow", 0.6},
                            {"rMin", 0.3}})},
        ResolveCase{weaving, px64, OrbMode::braid, 1.625,
                    params({{"strandN", 26},
                            {"turns", 3},
                            {"ghostN", 75},
                            {"rBase", 1.2},
                            {"rDepth", 1.8},
                            {"rsPow", 0.6},
                            {"rMin", 0.3}})},
        ResolveCase{weaving, px20, OrbMode::braid, 2.75,
                    params({{"strandN", 6},
                            {"turns", 3},
                            {"ghostN", 17},
                            {"rBase", 1.632},
                            {"rDepth", 2.448},
                            {"rsPow", 0.6},
                            {"rMin", 0.3}})},
        // 5 lanes x sqrt(0.25) = 2.5 rounds up to 3; 150 x 0.25 = 37.5 to 38
        ResolveCase{composing, px64, OrbMode::ribbon, 2.34,
                    params({{"lanes", 3},
                            {"segs", 44},
                            {"ghostN", 38},
                            {"rBase", 0.935},
                            {"rDepth", 1.445},
                            {"rsPow", 0.6},
                            {"rMin", 0.3},
                            {"spin", 0},
                            {"bandMul", 3.9},
                            {"wobMul", 1.0}})},
        ResolveCase{composing, px20, OrbMode::ribbon, 3.12,
                    params({{"lanes", 2},
                            {"segs", 20},
                            {"ghostN", 8},
                            {"rBase", 1.1803},
                            {"rDepth", 1.8241},
                            {"rsPow", 0.6},
                            {"rMin", 0.3},
                            {"spin", 0},
                            {"bandMul", 4.94},
                            {"wobMul", 1.0}})},
        // a zero count stays 0
        ResolveCase{breathing, px64, OrbMode::ring, 3.24,
                    params({{"lanes", 3},
                            {"segs", 44},
                            {"ghostN", 0},
                            {"faceOn", 1},
                            {"rBase", 1.0516},
                            {"rDepth", 1.6252},
                            {"rsPow", 0.6},
                            {"rMin", 0.3},
                            {"spin", 0},
                            {"bandMul", 3.627},
                            {"wobMul", 0.368}})},
        // lanes max(round(0.8366), 2) = 2; segs round(14.72) = 15
        ResolveCase{breathing, px20, OrbMode::ring, 3.78,
                    params({{"lanes", 2},
                            {"segs", 15},
                            {"ghostN", 0},
                            {"faceOn", 1},
                            {"rBase", 1.7842},
                            {"rDepth", 2.7574},
                            {"rsPow", 0.6},
                            {"rMin", 0.3},
                            {"spin", 0},
                            {"bandMul", 3.968},
                            {"wobMul", 0.565}})},
        // iconD is scaled by the count factor unrounded; rMin is never scaled
        ResolveCase{shaping, px64, OrbMode::morph, 2.405,
                    params({{"rDot", 0.008295}, {"iconD", 0.702}, {"rMin", 0.25}, {"spread", 1.45}})},
        ResolveCase{shaping, px20, OrbMode::morph, 2.08,
                    params({{"rDot", 0.021231}, {"iconD", 0.53}, {"rMin", 0.25}, {"spread", 1.45}})}));

TEST(ResolvePreset, CoversEveryStateAtBothSizes) {
    for (OrbState state : allCases<OrbState>())
        for (OrbSize size : allCases<OrbSize>()) {
            const ResolvedPreset resolved = resolvePreset(state, size);
            EXPECT_FALSE(resolved.opts.isEmpty()) << toString(state).toStdString() << rawValue(size);
            EXPECT_GT(resolved.speed, 0);
        }
}

TEST(ResolvePreset, AnswersARepeatedRequestFromTheCache) {
    OrbSpec::testing::clearCache();
    const int before = OrbSpec::testing::computedCount();
    const ResolvedPreset first = resolvePreset(OrbState::searching, OrbSize::px64);
    EXPECT_EQ(OrbSpec::testing::computedCount(), before + 1);
    const ResolvedPreset second = resolvePreset(OrbState::searching, OrbSize::px64);
    EXPECT_EQ(second, first);
    EXPECT_EQ(OrbSpec::testing::computedCount(), before + 1);
    // another size is another key
    EXPECT_NE(resolvePreset(OrbState::searching, OrbSize::px20), first);
    EXPECT_EQ(OrbSpec::testing::computedCount(), before + 2);
}

TEST(ResolvePreset, ComputesEachKeyOnceWhenManyThreadsAskAtOnce) {
    OrbSpec::testing::clearCache();
    const int before = OrbSpec::testing::computedCount();
    constexpr int threads = 8;
    std::vector<std::vector<ResolvedPreset>> seen(threads);
    std::atomic<int> ready = 0;
    std::vector<std::thread> workers;
    for (int n = 0; n < threads; ++n)
        workers.emplace_back([n, &seen, &ready] {
            ++ready;
            while (ready.load() < threads) {
                // start together, so the first requests race for the same keys
            }
            // each thread walks the pairs from a different starting point
            const auto states = allCases<OrbState>();
            for (std::size_t i = 0; i < states.size(); ++i)
                for (OrbSize size : allCases<OrbSize>())
                    seen[n].push_back(resolvePreset(states[(i + std::size_t(n)) % states.size()], size));
        });
    for (std::thread &worker : workers)
        worker.join();

    EXPECT_EQ(OrbSpec::testing::computedCount(), before + 18);
    const auto states = allCases<OrbState>();
    for (int n = 0; n < threads; ++n) {
        ASSERT_EQ(seen[n].size(), 18u);
        for (std::size_t k = 0; k < 18; ++k) {
            const OrbState state = states[(k / 2 + std::size_t(n)) % states.size()];
            const OrbSize size = k % 2 ? OrbSize::px20 : OrbSize::px64;
            EXPECT_EQ(seen[n][k], resolvePreset(state, size));
        }
    }
    EXPECT_EQ(OrbSpec::testing::computedCount(), before + 18);
}

TEST(OrbSpecTables, HoldOnePresetPerModeAndSizeAndOneProfilePerMode) {
    for (OrbMode mode : allCases<OrbMode>()) {
        EXPECT_TRUE(OrbSpec::baseProfiles().contains(mode)) << toString(mode).toStdString();
        ASSERT_TRUE(OrbSpec::presets().contains(mode)) << toString(mode).toStdString();
        for (OrbSize size : allCases<OrbSize>())
            EXPECT_TRUE(OrbSpec::presets().value(mode).contains(size)) << toString(mode).toStdString();
    }
    const auto &pairs = OrbSpec::countPairs();
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0], std::pair(QStringLiteral("latRings"), QStringLiteral("lonDensity")));
    EXPECT_EQ(pairs[1], std::pair(QStringLiteral("rings"), QStringLiteral("lonDensity")));
    EXPECT_EQ(pairs[2], std::pair(QStringLiteral("lanes"), QStringLiteral("segs")));
    EXPECT_EQ(OrbSpec::countKeys(), QStringList({u"orbitN"_s, u"ghostN"_s, u"nodeN"_s, u"strandN"_s, u"signals"_s}));
    EXPECT_EQ(OrbSpec::iconDensityKeys(), QStringList({u"iconD"_s}));
    EXPECT_EQ(OrbSpec::radiusKeys(), QStringList({u"rBase"_s, u"rDepth"_s, u"rActive"_s, u"rDot"_s, u"ghostR"_s,
                                                  u"partR"_s, u"partRDepth"_s, u"nodeR"_s, u"nodeRDepth"_s}));
}

TEST(OrbVocabulary, LabelsEndInOneEllipsisCharacter) {
    const std::vector<std::pair<OrbState, const char *>> labels{
        {working, "Working\xE2\x80\xA6"},     {searching, "Searching\xE2\x80\xA6"},   {solving, "Solving\xE2\x80\xA6"},
        {listening, "Listening\xE2\x80\xA6"}, {connecting, "Connecting\xE2\x80\xA6"}, {weaving, "Weaving\xE2\x80\xA6"},
        {composing, "Composing\xE2\x80\xA6"}, {breathing, "Thinking\xE2\x80\xA6"},    {shaping, "Shaping\xE2\x80\xA6"},
    };
    for (const auto &[state, text] : labels)
        EXPECT_EQ(label(state).toUtf8(), QByteArray(text)) << toString(state).toStdString();
}

TEST(OrbVocabulary, RawStringsAreTheCaseNamesInDeclarationOrder) {
    QStringList states;
    for (OrbState s : allCases<OrbState>())
        states << toString(s);
    EXPECT_EQ(states, QStringList({u"working"_s, u"searching"_s, u"solving"_s, u"listening"_s, u"connecting"_s,
                                   u"weaving"_s, u"composing"_s, u"breathing"_s, u"shaping"_s}));
    QStringList modes;
    for (OrbMode m : allCases<OrbMode>())
        modes << toString(m);
    EXPECT_EQ(modes, QStringList({u"orbits"_s, u"globe"_s, u"cube"_s, u"wave"_s, u"web"_s, u"braid"_s, u"ribbon"_s,
                                  u"ring"_s, u"morph"_s}));
    QStringList themes;
    for (OrbTheme t : allCases<OrbTheme>())
        themes << toString(t);
    EXPECT_EQ(themes, QStringList({u"auto"_s, u"dark"_s, u"light"_s}));
    EXPECT_THAT(allCases<OrbSize>(), ::testing::ElementsAre(OrbSize::px64, OrbSize::px20));
}

TEST(OrbVocabulary, ConstructionFromRawValuesFailsForAnyOther) {
    EXPECT_EQ(orbSize(64), OrbSize::px64);
    EXPECT_EQ(orbSize(20), OrbSize::px20);
    EXPECT_EQ(rawValue(OrbSize::px64), 64);
    EXPECT_EQ(rawValue(OrbSize::px20), 20);
    for (int raw : {32, 0, -64, 65})
        EXPECT_EQ(orbSize(raw), std::nullopt) << raw;

    EXPECT_EQ(fromString<OrbState>(u"breathing"), OrbState::breathing);
    EXPECT_EQ(fromString<OrbState>(u"x"), std::nullopt);
    EXPECT_EQ(fromString<OrbState>(u"Breathing"), std::nullopt);
    EXPECT_EQ(fromString<OrbMode>(u"cube"), OrbMode::cube);
    EXPECT_EQ(fromString<OrbMode>(u"rubik"), std::nullopt);
    EXPECT_EQ(fromString<OrbTheme>(u"auto"), OrbTheme::automatic);
    EXPECT_EQ(fromString<OrbTheme>(u"automatic"), std::nullopt);
}

TEST(OrbVocabulary, ThemesHashAndCompareByCase) {
    const QSet<OrbTheme> themes{OrbTheme::automatic, OrbTheme::dark, OrbTheme::light, OrbTheme::dark};
    EXPECT_EQ(themes.size(), 3);
    EXPECT_TRUE(themes.contains(OrbTheme::light));
    EXPECT_NE(OrbTheme::automatic, OrbTheme::dark);
}

} // namespace
