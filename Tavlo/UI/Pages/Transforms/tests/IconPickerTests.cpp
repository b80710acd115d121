#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Transforms/IconPicker.h"
#include "Testing/UI/UiFixture.h"
#include "TransformKit/Transform.h"

#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class IconPickerTest : public Testing::UiFixture {
protected:
    std::unique_ptr<IconPicker> make(const QString &selected) {
        auto picker = std::make_unique<IconPicker>(
            selected, [this](QString name) { chosen.append(name); }, ui);
        show(*picker, picker->sizeHint());
        return picker;
    }
    QStringList chosen;
};

} // namespace

TEST_F(IconPickerTest, FillsSelectedThenHoveredCells) {
    const QColor panel = Theme::color(Theme::Role::panel);
    struct Case {
        bool selected, hovered;
        qreal alpha;
    };
    for (const Case &c :
         {Case{true, true, 1.0}, Case{true, false, 1.0}, Case{false, true, 0.7}, Case{false, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.selected << c.hovered);
        const QColor fill = IconPicker::fill(c.selected, c.hovered);
        EXPECT_NEAR(fill.alphaF(), panel.alphaF() * c.alpha, 0.01);
        if (c.alpha > 0) {
            EXPECT_EQ(fill.rgb(), panel.rgb());
        }
    }
}

TEST_F(IconPickerTest, LaysTheGroupsOutInEightColumnsFromTheLeadingPadding) {
    auto picker = make(u"pencil"_s);
    const auto &pack = Transform::iconPack();
    ASSERT_FALSE(pack.isEmpty());
    const QStringList &first = pack.first().icons;
    ASSERT_GT(first.size(), 8);
    EXPECT_EQ(picker->cellRect(first.at(0)).left(), IconPicker::padding);
    EXPECT_EQ(picker->cellRect(first.at(7)).right(), IconPicker::width - 10);
    EXPECT_EQ(picker->cellRect(first.at(8)).top(), picker->cellRect(first.at(0)).bottom() + IconPicker::spacing);
    EXPECT_EQ(picker->cellRect(first.at(0)).size(), QSizeF(34, 34));
}

TEST_F(IconPickerTest, ClicksChooseAnyCellAndHoverSurvivesEnterBeforeLeave) {
    auto picker = make(u"slider.horizontal.3"_s); // in no group: no cell is marked
    const QStringList &icons = Transform::iconPack().first().icons;
    const QString a = icons.at(0), b = icons.at(1);
    QTest::mouseClick(picker.get(), Qt::LeftButton, {}, picker->cellRect(a).center().toPoint());
    QTest::mouseClick(picker.get(), Qt::LeftButton, {}, picker->cellRect(a).center().toPoint());
    QTest::mouseClick(picker.get(), Qt::LeftButton, {}, QPoint(2, 2)); // the padding: nothing
    EXPECT_EQ(chosen, (QStringList{a, a}));

    picker->enterCell(a);
    picker->enterCell(b);
    picker->leaveCell(a);
    EXPECT_EQ(picker->hovered(), b);
    picker->leaveCell(b);
    EXPECT_EQ(picker->hovered(), std::nullopt);

    QTest::mouseMove(picker.get(), picker->cellRect(a).center().toPoint());
    QTest::mouseMove(picker.get(), picker->cellRect(b).center().toPoint());
    EXPECT_EQ(picker->hovered(), b);
}

TEST_F(IconPickerTest, TheHoverFillFadesInAndOutAndTheSelectedCellStaysFull) {
    const QStringList &icons = Transform::iconPack().first().icons;
    const QString selected = icons.at(0), a = icons.at(1);
    auto picker = make(selected);
    const qreal hovered = IconPicker::fill(false, true).alphaF();
    EXPECT_EQ(picker->cellFill(a).alpha(), 0);

    picker->enterCell(a);
    picker->enterCell(selected);
    EXPECT_EQ(picker->cellFill(selected), IconPicker::fill(true, false));
    picker->leaveCell(selected);
    picker->enterCell(a);
    EXPECT_LT(picker->cellFill(a).alphaF(), hovered) << "not at once";
    clock.advanceSeconds(0.05);
    const qreal midway = picker->cellFill(a).alphaF();
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, hovered);
    clock.advanceSeconds(0.2);
    EXPECT_NEAR(picker->cellFill(a).alphaF(), hovered, 0.01);
    EXPECT_EQ(picker->cellFill(a).rgb(), Theme::color(Theme::Role::panel).rgb());

    picker->leaveCell(a);
    clock.advanceSeconds(0.2);
    EXPECT_EQ(picker->cellFill(a).alpha(), 0);
    EXPECT_EQ(picker->cellFill(selected), IconPicker::fill(true, false));
}

TEST_F(IconPickerTest, EveryPackSymbolHasAGlyphOfItsOwn) {
    QSet<char32_t> seen;
    for (const Transform::IconGroup &group : Transform::iconPack()) {
        for (const QString &name : group.icons) {
            SCOPED_TRACE(name.toStdString());
            const char32_t glyph = SymbolIcon::codepoint(name);
            EXPECT_NE(glyph, 0u) << "drawn as the dot";
            EXPECT_FALSE(seen.contains(glyph)) << "shares its glyph";
            seen.insert(glyph);
        }
    }
    EXPECT_EQ(seen.size(), 52);
}

TEST_F(IconPickerTest, LooksWithASelectedAndAHoveredCell) {
    const QStringList &icons = Transform::iconPack().first().icons;
    auto picker = make(icons.at(2));
    picker->enterCell(icons.at(5));
    clock.advanceSeconds(0.2);
    expectGolden(render(*picker), u"icon-picker"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*picker), u"icon-picker-dark"_s);
}
