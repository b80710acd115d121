#include "Tavlo/UI/Controls/AdaptiveGridLayout.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Pages/Transforms/CreateCard.h"
#include "Tavlo/UI/Pages/Transforms/HowItWorks.h"
#include "Tavlo/UI/Pages/Transforms/TransformCard.h"
#include "Tavlo/UI/Pages/Transforms/TryItView.h"
#include "Testing/UI/UiFixture.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using TransformCardTest = Testing::UiFixture;

Transform customWith(const QString &name, const QString &instructions, std::optional<QString> icon = std::nullopt) {
    Transform t = Transform::custom(name);
    t.instructions = instructions;
    t.summary = u"A summary nobody sees"_s;
    t.icon = std::move(icon);
    return t;
}

TEST_F(TransformCardTest, ShowsNameTaglineAndIcon) {
    const struct {
        const char *name;
        Transform transform;
        QString shownName;
        QString tagline;
        QString symbol;
    } cases[] = {
        {"empty name", customWith(u""_s, u"Be kind"_s), u"Untitled"_s, u"Your prompt, on any text you highlight."_s,
         u"slider.horizontal.3"_s},
        {"blank name", customWith(u"   "_s, u"Be kind"_s), u"   "_s, u"Your prompt, on any text you highlight."_s,
         u"slider.horizontal.3"_s},
        {"blank instructions", customWith(u"Mine"_s, u"  \n\t"_s), u"Mine"_s, u"Add a prompt"_s,
         u"slider.horizontal.3"_s},
        {"stored icon", customWith(u"Mine"_s, u"x"_s, u"heart"_s), u"Mine"_s,
         u"Your prompt, on any text you highlight."_s, u"heart"_s},
        {"polish", Transform::polish(), u"Polish"_s, u"Clearer writing, in your voice."_s, u"wand.and.stars"_s},
        {"prompt engineer", Transform::promptEngineer(), u"Prompt Engineer"_s,
         u"Rough request in, clear AI prompt out."_s, u"brain"_s},
        {"hostile name", customWith(hostile(), u"x"_s), hostile(), u"Your prompt, on any text you highlight."_s,
         u"slider.horizontal.3"_s},
    };
    for (const auto &c : cases) {
        TransformCard card(c.transform, [] {});
        EXPECT_EQ(card.nameLabel()->fullText(), c.shownName) << c.name;
        EXPECT_EQ(card.taglineLabel()->fullText(), c.tagline) << c.name;
        EXPECT_EQ(card.taglineLabel()->maximumLines(), 2) << c.name;
        EXPECT_EQ(card.nameLabel()->maximumLines(), 0) << c.name;
        EXPECT_EQ(card.icon()->symbol(), c.symbol) << c.name;
        EXPECT_EQ(card.caps()->shortcut(), c.transform.shortcut) << c.name;
        EXPECT_TRUE(auditPlainText(card)) << c.name;
    }
    TransformCard none(customWith(u"x"_s, u"y"_s), [] {});
    EXPECT_EQ(KeyCaps::labels(none.caps()->shortcut()), QStringList{u"No shortcut"_s});
}

TEST_F(TransformCardTest, AClickAnywhereActsAndThePointerHovers) {
    int opened = 0;
    int created = 0;
    QWidget window;
    auto &card = *new TransformCard(
        Transform::polish(), [&] { ++opened; }, &window);
    auto &create = *new CreateCard([&] { ++created; }, &window);
    card.setGeometry(0, 0, 250, 120);
    create.setGeometry(260, 0, 250, 120);
    show(window, {520, 130});

    QTest::mouseClick(&card, Qt::LeftButton, {}, {240, 110});
    QTest::mouseClick(card.nameLabel(), Qt::LeftButton);
    QTest::mouseClick(&create, Qt::LeftButton, {}, {10, 10});
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(created, 1);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(card.isHovered());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&card, &leave);
    EXPECT_FALSE(card.isHovered());
}

TEST_F(TransformCardTest, ALongNameWrapsWithoutLimit) {
    Transform t = customWith(u"A name long enough to need several lines on a card of this width"_s, u"x"_s);
    TransformCard card(t, [] {});
    show(card, {200, 200});
    EXPECT_GT(card.nameLabel()->heightForWidth(card.nameLabel()->width()),
              2 * QFontMetrics(card.nameLabel()->font()).height());
    EXPECT_GE(card.height(), ClickableCard::minimumHeight);
}

TEST(AdaptiveGrid, FitsColumnsBetweenTheirLimits) {
    const struct {
        int width;
        int count;
        qreal each;
    } cases[] = {
        {625, 2, 305.5}, {836, 3, 808.0 / 3}, {199, 1, 199},    {200, 1, 200},
        {413, 1, 320},   {414, 2, 200},       {1000, 4, 239.5}, {0, 1, 0},
    };
    for (const auto &c : cases) {
        const AdaptiveGridLayout::Columns columns = AdaptiveGridLayout::columns(c.width);
        EXPECT_EQ(columns.count, c.count) << c.width;
        EXPECT_NEAR(columns.width, c.each, 1e-9) << c.width;
    }
}

TEST_F(TransformCardTest, TheGridPlacesCardsLeadingAndInRows) {
    QWidget holder;
    auto *grid = new AdaptiveGridLayout(&holder);
    QList<QWidget *> cards;
    for (int i = 0; i < 5; ++i) {
        auto *card = new QWidget(&holder);
        card->setMinimumHeight(i == 1 ? 150 : 110);
        cards.append(card);
    }
    grid->setWidgets(cards);
    show(holder, {836, 400});
    // three columns of 269.33, 14 apart; the second row as high as its cards
    EXPECT_EQ(cards[0]->geometry(), QRect(0, 0, 269, 150));
    EXPECT_EQ(cards[1]->geometry(), QRect(283, 0, 270, 150));
    EXPECT_EQ(cards[2]->geometry(), QRect(567, 0, 269, 150));
    EXPECT_EQ(cards[3]->geometry(), QRect(0, 164, 269, 110));
    EXPECT_EQ(grid->heightForWidth(836), 274);

    // reordering keeps the widgets; a dropped one leaves the grid
    grid->setWidgets({cards[4], cards[0]});
    EXPECT_EQ(grid->widgets(), (QList<QWidget *>{cards[4], cards[0]}));
    EXPECT_EQ(grid->count(), 2);
    holder.resize(625, 400);
    settle();
    EXPECT_EQ(cards[4]->geometry(), QRect(0, 0, 306, 110));
    EXPECT_EQ(cards[0]->geometry().left(), 320);
}

TEST_F(TransformCardTest, HowItWorksSpeaksLinux) {
    EXPECT_EQ(HowItWorks::steps(),
              (QStringList{u"Highlight text in any app"_s, u"Press its shortcut, e.g. Alt+1"_s,
                           u"It's rewritten in place"_s, u"Click Done to see changes"_s, u"Ctrl+Z undoes it"_s}));
    HowItWorks how;
    EXPECT_EQ(how.width(), 260);
}

TEST_F(TransformCardTest, ThePracticeSheetShowsTheShortcutAndStartsFromTheSample) {
    int closed = 0;
    auto sheet = std::make_unique<TryItView>(Shortcut{23, Shortcut::option, u"5"_s}, [&] { ++closed; });
    EXPECT_EQ(KeyCaps::labels(sheet->caps()->shortcut()), (QStringList{u"Alt"_s, u"5"_s}));
    EXPECT_EQ(sheet->editor()->toPlainText(), TryItView::sampleMessage());
    sheet->editor()->setPlainText(u"edited"_s);
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);

    sheet = std::make_unique<TryItView>(std::nullopt, [] {});
    EXPECT_EQ(sheet->editor()->toPlainText(), TryItView::sampleMessage());
    EXPECT_EQ(KeyCaps::labels(sheet->caps()->shortcut()), QStringList{u"No shortcut"_s});
}

} // namespace
