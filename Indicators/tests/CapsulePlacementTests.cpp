#include "Indicators/CapsulePlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// A laptop screen with a menu bar (25) and a larger screen to its right with a dock below (50).
Screen screen(QRectF frame, QRectF visible) {
    Screen s;
    s.frame = frame;
    s.visibleFrame = visible;
    return s;
}
const Screen laptop = screen({0, 0, 1440, 900}, {0, 0, 1440, 875});
const Screen wide = screen({1440, 0, 1920, 1080}, {1440, 50, 1920, 1030});
const QSizeF capsule(300, 44);

struct PlaceCase {
    const char *name;
    QList<Screen> screens;
    QPointF pointer;
    std::optional<Screen> main;
    QSizeF size;
    std::optional<QPointF> saved;
    std::optional<QRectF> expected;
};

void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.name; }

class CapsulePlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(CapsulePlace, FrameFromScreenPointerAndSavedCentre) {
    const PlaceCase &c = GetParam();
    const auto frame = CapsulePlacement::place(c.screens, c.pointer, c.main, c.size, c.saved);
    ASSERT_EQ(frame.has_value(), c.expected.has_value());
    if (!frame)
        return;
    EXPECT_NEAR(frame->x(), c.expected->x(), 1e-9);
    EXPECT_NEAR(frame->y(), c.expected->y(), 1e-9);
    EXPECT_EQ(frame->size(), c.expected->size());
}

// Expected origins worked out by hand from the rules: centre, origin = centre - size / 2, then
// raise to the visible frame's minimum and lower to its maximum.
INSTANTIATE_TEST_SUITE_P(
    Table, CapsulePlace,
    ::testing::Values(
        // (720, 875 - 6 - 22) - (150, 22)
        PlaceCase{
            "DefaultTopCentre", {laptop}, {100, 100}, std::nullopt, capsule, std::nullopt, QRectF(570, 825, 300, 44)},
        // centre (1425.6, 866.25): x lowered to 1440 - 300, y lowered to 875 - 44
        PlaceCase{"SavedNearTopRightIsClamped",
                  {laptop},
                  {100, 100},
                  std::nullopt,
                  capsule,
                  QPointF(0.99, 0.99),
                  QRectF(1140, 831, 300, 44)},
        // raised to 0, then lowered to 1440 - 1600: the upper bound wins
        PlaceCase{"WiderThanTheFrameEndsAtItsRight",
                  {laptop},
                  {100, 100},
                  std::nullopt,
                  {1600, 44},
                  std::nullopt,
                  QRectF(-160, 825, 1600, 44)},
        PlaceCase{"TallerThanTheFrameEndsAtItsTop",
                  {laptop},
                  {100, 100},
                  std::nullopt,
                  {300, 1000},
                  QPointF(0.5, 0),
                  QRectF(570, -125, 300, 1000)},
        // the second screen under the pointer: (1440 + 480, 50 + 515) - (150, 22)
        PlaceCase{"SavedFractionsApplyToTheScreenUnderThePointer",
                  {laptop, wide},
                  {2000, 700},
                  laptop,
                  capsule,
                  QPointF(0.25, 0.5),
                  QRectF(1770, 543, 300, 44)},
        PlaceCase{"DefaultOnTheScreenUnderThePointer",
                  {laptop, wide},
                  {2000, 700},
                  laptop,
                  capsule,
                  std::nullopt,
                  QRectF(2250, 1080 - 6 - 44, 300, 44)},
        // raised to the dock's top
        PlaceCase{"BottomClampStopsAboveTheDock",
                  {laptop, wide},
                  {2000, 700},
                  std::nullopt,
                  capsule,
                  QPointF(0.5, 0),
                  QRectF(2250, 50, 300, 44)},
        // the boundary column belongs to the screen on its right; the top row is on screen
        PlaceCase{"PointerOnTheSharedEdge",
                  {laptop, wide},
                  {1440, 10},
                  laptop,
                  capsule,
                  std::nullopt,
                  QRectF(2250, 1030, 300, 44)},
        PlaceCase{
            "PointerOnTheTopRow", {wide, laptop}, {10, 900}, wide, capsule, std::nullopt, QRectF(570, 825, 300, 44)},
        PlaceCase{"PointerOffEveryScreenUsesTheMainScreen",
                  {laptop, wide},
                  {-50, -50},
                  wide,
                  capsule,
                  std::nullopt,
                  QRectF(2250, 1030, 300, 44)},
        PlaceCase{"NoScreensUsesTheMainScreen", {}, {0, 0}, laptop, capsule, std::nullopt, QRectF(570, 825, 300, 44)},
        PlaceCase{"NoScreenAndNoMainScreen", {}, {100, 100}, std::nullopt, capsule, std::nullopt, std::nullopt},
        PlaceCase{
            "PointerOffAndNoMainScreen", {laptop}, {-1, 5}, std::nullopt, capsule, QPointF(0.5, 0.5), std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

struct CentreCase {
    const char *name;
    QVariant value;
    std::optional<QPointF> expected;
};

void PrintTo(const CentreCase &c, std::ostream *os) { *os << c.name; }

class CapsuleSavedCentre : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CapsuleSavedCentre, ReadsTwoFiniteNumbersOrNothing) {
    EXPECT_EQ(CapsulePlacement::savedCentre(GetParam().value), GetParam().expected);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Table, CapsuleSavedCentre,
                         ::testing::Values(
                             // as the settings file gives a list back after a restart
                             CentreCase{"Strings", QVariantList{u"0.5"_s, u"0.25"_s}, QPointF(0.5, 0.25)},
                             CentreCase{"StringList", QStringList{u"0.5"_s, u" 0.25"_s}, QPointF(0.5, 0.25)},
                             CentreCase{"Doubles", QVariantList{0.5, 0.25}, QPointF(0.5, 0.25)},
                             CentreCase{"Integers", QVariantList{1, 0}, QPointF(1, 0)},
                             CentreCase{"OneItem", QVariantList{0.5}, std::nullopt},
                             CentreCase{"ThreeItems", QVariantList{0.5, 0.5, 0.5}, std::nullopt},
                             CentreCase{"Empty", QVariantList{}, std::nullopt},
                             CentreCase{"WordItem", QVariantList{u"a"_s, 0.5}, std::nullopt},
                             CentreCase{"TrailingGarbage", QVariantList{u"0.5x"_s, 0.5}, std::nullopt},
                             CentreCase{"GroupSeparator", QVariantList{u"1,000"_s, 0.5}, std::nullopt},
                             CentreCase{"EmptyString", QVariantList{u""_s, 0.5}, std::nullopt},
                             CentreCase{"NaN", QVariantList{nan, 0.5}, std::nullopt},
                             CentreCase{"Infinity", QVariantList{inf, 0.5}, std::nullopt},
                             CentreCase{"InfinityAsText", QVariantList{0.5, u"inf"_s}, std::nullopt},
                             CentreCase{"NaNAsText", QVariantList{u"nan"_s, 0.5}, std::nullopt},
                             CentreCase{"Bool", QVariantList{true, 0.5}, std::nullopt},
                             CentreCase{"NestedList", QVariantList{QVariantList{0.5}, 0.5}, std::nullopt},
                             CentreCase{"OneString", QVariant(u"0.5, 0.25"_s), std::nullopt},
                             CentreCase{"Number", QVariant(0.5), std::nullopt},
                             CentreCase{"Absent", QVariant(), std::nullopt}),
                         [](const auto &row) { return std::string(row.param.name); });

struct SaveCase {
    const char *name;
    QRectF frame;
    QList<Screen> screens;
    std::optional<Screen> panelScreen;
    std::optional<QPointF> expected;
};

void PrintTo(const SaveCase &c, std::ostream *os) { *os << c.name; }

class CapsuleSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(CapsuleSave, FractionsOfTheVisibleFrameFromItsLowerLeft) {
    const SaveCase &c = GetParam();
    const auto fractions = CapsulePlacement::save(c.frame, c.screens, c.panelScreen);
    ASSERT_EQ(fractions.has_value(), c.expected.has_value());
    if (!fractions)
        return;
    EXPECT_NEAR(fractions->x(), c.expected->x(), 1e-12);
    EXPECT_NEAR(fractions->y(), c.expected->y(), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CapsuleSave,
    ::testing::Values(
        // centre (720, 847)
        SaveCase{"CentreOnTheFirstScreen", {570, 825, 300, 44}, {laptop, wide}, wide, QPointF(0.5, 847.0 / 875)},
        // centre (2400, 100): measured from the dock's top, not the screen's bottom
        SaveCase{"CentreOnTheSecondScreen", {2250, 78, 300, 44}, {laptop, wide}, laptop, QPointF(0.5, 50.0 / 1030)},
        // centre (3550, 522), off both: the panel's screen
        SaveCase{"OffEveryScreenUsesThePanelsScreen",
                 {3400, 500, 300, 44},
                 {laptop, wide},
                 wide,
                 QPointF(2110.0 / 1920, 472.0 / 1030)},
        SaveCase{"OffEveryScreenAndNoPanelScreen", {3400, 500, 300, 44}, {laptop, wide}, std::nullopt, std::nullopt},
        SaveCase{"NoScreensAtAll", {0, 0, 300, 44}, {}, std::nullopt, std::nullopt},
        // an empty visible frame would store infinities
        SaveCase{"EmptyVisibleFrame",
                 {0, 0, 300, 44},
                 {screen({0, 0, 1440, 900}, {0, 0, 0, 0})},
                 std::nullopt,
                 std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(CapsuleSaveAndPlace, ADroppedCapsuleComesBackWhereItWasDropped) {
    for (const QRectF dropped : {QRectF(100, 200, 300, 44), QRectF(1100, 10, 300, 44), QRectF(2000, 900, 300, 44)}) {
        SCOPED_TRACE(dropped.x());
        const auto fractions = CapsulePlacement::save(dropped, {laptop, wide}, std::nullopt);
        ASSERT_TRUE(fractions);
        const auto shown =
            CapsulePlacement::place({laptop, wide}, dropped.center(), std::nullopt, dropped.size(), fractions);
        ASSERT_TRUE(shown);
        EXPECT_NEAR(shown->x(), dropped.x(), 1e-9);
        EXPECT_NEAR(shown->y(), dropped.y(), 1e-9);
    }
}

} // namespace
