#include "Indicators/AiOrb.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Rgb = std::array<double, 3>;

struct PaletteCase {
    AiOrb::Palette palette;
    const char *raw;
    Rgb limb, mid, deep, core;
};

void expectColour(const QColor &actual, const Rgb &expected, const char *what) {
    EXPECT_NEAR(actual.redF(), expected[0], 1e-4) << what;
    EXPECT_NEAR(actual.greenF(), expected[1], 1e-4) << what;
    EXPECT_NEAR(actual.blueF(), expected[2], 1e-4) << what;
    EXPECT_EQ(actual.alphaF(), 1.0f) << what;
}

const std::array<PaletteCase, 5> table{{
    {AiOrb::Palette::violet, "violet", {0.89, 0.80, 0.93}, {0.42, 0.25, 0.70}, {0.18, 0.08, 0.36}, {0.03, 0.01, 0.06}},
    {AiOrb::Palette::cove, "cove", {0.80, 0.93, 0.94}, {0.13, 0.52, 0.62}, {0.04, 0.22, 0.30}, {0.01, 0.04, 0.06}},
    {AiOrb::Palette::amber, "amber", {0.98, 0.90, 0.74}, {0.85, 0.52, 0.12}, {0.40, 0.20, 0.03}, {0.07, 0.03, 0.01}},
    {AiOrb::Palette::ember, "ember", {0.98, 0.85, 0.78}, {0.80, 0.36, 0.24}, {0.38, 0.10, 0.05}, {0.07, 0.02, 0.01}},
    {AiOrb::Palette::rose, "rose", {0.97, 0.83, 0.89}, {0.80, 0.30, 0.52}, {0.38, 0.06, 0.20}, {0.06, 0.01, 0.03}},
}};

} // namespace

TEST(AiOrbPalette, NamesAndColoursFollowTheTable) {
    const auto cases = allCases<AiOrb::Palette>();
    ASSERT_EQ(cases.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const PaletteCase &c = table[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(cases[i], c.palette);
        EXPECT_EQ(toString(c.palette), QString::fromLatin1(c.raw));
        EXPECT_EQ(fromString<AiOrb::Palette>(QString::fromLatin1(c.raw)), c.palette);
        const AiOrb::Colors colours = AiOrb::colors(c.palette);
        expectColour(colours.limb, c.limb, "limb");
        expectColour(colours.mid, c.mid, "mid");
        expectColour(colours.deep, c.deep, "deep");
        expectColour(colours.core, c.core, "core");
        EXPECT_EQ(colors(c.palette), colours);
    }
}

TEST(AiOrbPalette, AnyOtherTextGivesNone) {
    for (const char *raw : {"x", "", "Violet", "violet ", "roses"})
        EXPECT_FALSE(fromString<AiOrb::Palette>(QString::fromLatin1(raw)).has_value()) << raw;
}
