#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"

#include <QFontInfo>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

using namespace Qt::StringLiterals;
using ThemeTesting::ThemeTest;
using Role = Theme::Role;

namespace {

struct Components {
    double r, g, b;
};
struct Swatch {
    Role role;
    Components dark, light;
};

// The design's values, dark then light as it lists them.
const Swatch designPalette[] = {
    {Role::background, {0.11, 0.106, 0.098}, {0.98, 0.976, 0.961}},
    {Role::sidebar, {0.137, 0.133, 0.125}, {0.957, 0.949, 0.925}},
    {Role::card, {0.165, 0.161, 0.149}, {1, 1, 1}},
    {Role::panel, {0.192, 0.188, 0.176}, {0.957, 0.953, 0.937}},
    {Role::border, {0.255, 0.247, 0.235}, {0.882, 0.875, 0.851}},
    {Role::ink, {0.961, 0.957, 0.941}, {0.086, 0.086, 0.082}},
    {Role::inkText, {0.086, 0.086, 0.082}, {1, 1, 1}},
    {Role::soft, {0.639, 0.631, 0.608}, {0.42, 0.412, 0.392}},
    {Role::added, {0.18, 0.333, 0.204}, {0.835, 0.937, 0.851}},
    {Role::removed, {0.937, 0.494, 0.459}, {0.843, 0.286, 0.255}},
    {Role::accent, {0.706, 0.604, 0.937}, {0.533, 0.396, 0.808}},
    {Role::highlight, {0.97, 0.53, 0.76}, {0.85, 0.27, 0.55}},
    {Role::toggle, {0.557, 0.435, 0.851}, {0.086, 0.086, 0.082}},
};

::testing::AssertionResult matches(const QColor &color, const Components &expected) {
    const double limit = 1.0 / 255;
    if (std::abs(color.redF() - expected.r) <= limit && std::abs(color.greenF() - expected.g) <= limit &&
        std::abs(color.blueF() - expected.b) <= limit && color.alphaF() == 1.0f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << color.name(QColor::HexArgb).toStdString() << " is not (" << expected.r
                                         << ", " << expected.g << ", " << expected.b << ")";
}

TEST(ThemePalette, EveryRoleHasTheDesignsValuesInBothAppearances) {
    ASSERT_EQ(std::size(designPalette), allCases<Role>().size());
    for (const Swatch &swatch : designPalette) {
        SCOPED_TRACE(toString(swatch.role).toStdString());
        EXPECT_TRUE(matches(Theme::color(swatch.role, true), swatch.dark));
        EXPECT_TRUE(matches(Theme::color(swatch.role, false), swatch.light));
    }
}

TEST_F(ThemeTest, TheCurrentColoursFollowTheApplicationPalette) {
    EXPECT_TRUE(matches(Theme::color(Role::ink), designPalette[5].light));
    EXPECT_TRUE(matches(Theme::green(), {0.20, 0.66, 0.33}));
    EXPECT_TRUE(matches(Theme::orange(), {0.93, 0.52, 0.10}));
    goDark();
    EXPECT_TRUE(matches(Theme::color(Role::ink), designPalette[5].dark));
    EXPECT_TRUE(matches(Theme::green(), {0.30, 0.78, 0.42}));
    EXPECT_TRUE(matches(Theme::orange(), {1.0, 0.62, 0.22}));
}

struct WindowColour {
    const char *name;
    std::function<QColor()> window;
    bool dark;
};
void PrintTo(const WindowColour &c, std::ostream *os) { *os << c.name; }

class ThemeAppearanceTest : public ThemeTest, public ::testing::WithParamInterface<WindowColour> {};

TEST_P(ThemeAppearanceTest, IsDarkBelowHalfLightness) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, GetParam().window());
    QApplication::setPalette(palette);
    EXPECT_EQ(Theme::isDark(), GetParam().dark);
}

INSTANTIATE_TEST_SUITE_P(WindowColours, ThemeAppearanceTest,
                         ::testing::Values(WindowColour{"QtDefaultLight",
                                                        [] {
                                                            const std::unique_ptr<QStyle> fusion(
                                                                QStyleFactory::create(u"Fusion"_s));
                                                            return fusion->standardPalette().color(QPalette::Window);
                                                        },
                                                        false},
                                           WindowColour{"WarmDark", [] { return QColor(28, 27, 25); }, true},
                                           WindowColour{"Grey128", [] { return QColor(128, 128, 128); }, false},
                                           WindowColour{"Grey127", [] { return QColor(127, 127, 127); }, true}),
                         [](const auto &row) { return std::string(row.param.name); });

// The desktop going dark and back: the whole application palette turns ours in dark (menus and
// message boxes draw from it too), themed roots are told once per change, and light gives back
// the palette the application had.
TEST_F(ThemeTest, TheApplicationFollowsTheDesktopsAppearance) {
    const QPalette before = QApplication::palette();
    int told = 0;
    const QMetaObject::Connection watch = QObject::connect(&appearance, &Appearance::changed, [&told] { ++told; });
    appearance.followDesktop(true);
    EXPECT_TRUE(Theme::isDark());
    EXPECT_EQ(told, 1);
    const QPalette dark = QApplication::palette();
    EXPECT_EQ(dark.color(QPalette::Window), Theme::color(Role::background, true));
    EXPECT_EQ(dark.color(QPalette::Base), Theme::color(Role::card, true));
    EXPECT_EQ(dark.color(QPalette::WindowText), Theme::color(Role::ink, true));
    EXPECT_EQ(dark.color(QPalette::ToolTipText), Theme::color(Role::ink, true));
    EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::Text), Theme::color(Role::soft, true));
    appearance.followDesktop(true);
    EXPECT_EQ(told, 1);
    appearance.followDesktop(false);
    EXPECT_FALSE(Theme::isDark());
    EXPECT_EQ(told, 2);
    EXPECT_EQ(QApplication::palette(), before);
    QObject::disconnect(watch);
}

TEST_F(ThemeTest, FontsArePixelSizedInTheDesktopsFaces) {
    const QFont sans = Theme::font(13, QFont::DemiBold);
    EXPECT_EQ(sans.pixelSize(), 13);
    EXPECT_EQ(sans.weight(), QFont::DemiBold);
    EXPECT_EQ(QFontInfo(sans).family(), u"DejaVu Sans"_s);

    const QFont title = Theme::serif(30);
    EXPECT_EQ(title.pixelSize(), 30);
    EXPECT_EQ(title.weight(), QFont::Normal);
    // the machine's serif face, not the sans one: fonts-dejavu-core and fonts-noto-core bring one
    // each, and fontconfig prefers Noto's where both are installed
    const QString serif = QFontInfo(title).family();
    EXPECT_TRUE(serif == u"Noto Serif"_s || serif == u"DejaVu Serif"_s) << serif.toStdString();
}

struct NamesCase {
    const char *name;
    int modifiers;
    QStringList expected;
};
void PrintTo(const NamesCase &c, std::ostream *os) { *os << c.name; }

class KeyCapsNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(KeyCapsNamesTest, NamesTheModifiersInTheFixedOrder) {
    EXPECT_EQ(KeyCaps::names(Shortcut{18, GetParam().modifiers, u"1"_s}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Masks, KeyCapsNamesTest,
                         ::testing::Values(NamesCase{"None", 0, {}},
                                           NamesCase{"CtrlSuper", 0x1100, {u"Ctrl"_s, u"Super"_s}},
                                           // listed from the lowest bit up, named from control down
                                           NamesCase{"AllFour",
                                                     0x100 | 0x200 | 0x800 | 0x1000,
                                                     {u"Ctrl"_s, u"Alt"_s, u"Shift"_s, u"Super"_s}},
                                           // caps lock and a bit beyond the mask add nothing
                                           NamesCase{"OtherBits", 0x400 | 0x10000 | 0x800, {u"Alt"_s}}),
                         [](const auto &row) { return std::string(row.param.name); });

struct LabelsCase {
    const char *name;
    std::optional<Shortcut> shortcut;
    QStringList labels;
    QString accessibleName;
};
void PrintTo(const LabelsCase &c, std::ostream *os) { *os << c.name; }

class KeyCapsLabelsTest : public ::testing::TestWithParam<LabelsCase> {};

TEST_P(KeyCapsLabelsTest, OneCapPerModifierThenTheStoredKey) {
    EXPECT_EQ(KeyCaps::labels(GetParam().shortcut), GetParam().labels);
    const KeyCaps caps(GetParam().shortcut);
    EXPECT_EQ(caps.accessibleName(), GetParam().accessibleName);
}

INSTANTIATE_TEST_SUITE_P(
    Shortcuts, KeyCapsLabelsTest,
    ::testing::Values(LabelsCase{"None", std::nullopt, {u"No shortcut"_s}, u"No shortcut"_s},
                      LabelsCase{"Option1", Shortcut{18, Shortcut::option, u"1"_s}, {u"Alt"_s, u"1"_s}, u"Alt+1"_s},
                      LabelsCase{"ControlShiftF1",
                                 Shortcut{122, 0x1200, u"F1"_s},
                                 {u"Ctrl"_s, u"Shift"_s, u"F1"_s},
                                 u"Ctrl+Shift+F1"_s}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
