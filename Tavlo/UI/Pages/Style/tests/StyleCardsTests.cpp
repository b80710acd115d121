#include <QTest>

#include "Tavlo/UI/Pages/Style/StyleView.h"

#include "Tavlo/Decoders/LaunchArgs.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Style/AbbreviationsCard.h"
#include "Tavlo/UI/Pages/Style/EmojiCard.h"
#include "Tavlo/UI/Pages/Style/StyleChoiceCard.h"
#include "Tavlo/UI/Pages/Style/StyleSampleView.h"
#include "Tavlo/UI/Pages/Style/tests/StyleFixture.h"
#include "Tavlo/UI/Shell/Popover.h"
#include "Testing/UI/UiFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The Style page's tone row, emoji card and cleanup row, on an empty catalogue.
class StyleCardsTest : public StyleTesting::StylePageTest {
protected:
    StyleView &open(const QStringList &arguments = {u"tavlo"_s}) {
        return openPage(LaunchArgs(arguments), AppCatalog(), {1000, 900});
    }
    StyleChoiceCard *card(const QString &name) const {
        for (StyleChoiceCard *c : view->choiceCards())
            if (c->objectName() == name)
                return c;
        return nullptr;
    }
    // The cards whose samples are marked now.
    QStringList marked() const {
        QStringList names;
        for (StyleChoiceCard *c : view->choiceCards())
            if (c->sample()->highlight() && !c->sample()->styled().spans.isEmpty())
                names << c->objectName();
        return names;
    }
    QStringList hovered() const {
        QStringList names;
        for (StyleChoiceCard *c : view->choiceCards())
            if (c->isHovered())
                names << c->objectName();
        return names;
    }
    void setTone(StyleContext c, WritingTone tone) {
        auto s = store->settings();
        s.tones.insert(toString(c), tone);
        store->setSettings(s);
    }
    // Lets the hover fades run to their end.
    void fadeOut() {
        advance(0.3);
        settle();
    }
};

TEST_F(StyleCardsTest, ClickingAToneCardSetsThatContextsToneOnly) {
    auto &v = open();
    clickTab(StyleView::Tab::work);
    ASSERT_EQ(v.choiceCards().size(), 4);
    const auto before = store->settings();
    QSignalSpy changes(store.get(), &AppStore::settingsChanged);
    QTest::mouseClick(card(u"excited"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(store->settings().tone(StyleContext::work), WritingTone::excited);
    for (const StyleContext c : {StyleContext::personal, StyleContext::email, StyleContext::other})
        EXPECT_EQ(store->settings().tone(c), before.tone(c));
    EXPECT_TRUE(card(u"excited"_s)->isSelected());
    EXPECT_EQ(card(u"excited"_s)->mark()->symbol(), u"checkmark.circle.fill"_s);
    EXPECT_FALSE(card(u"formal"_s)->isSelected());
    EXPECT_EQ(card(u"formal"_s)->mark()->symbol(), u"circle"_s);

    // The selected card again: nothing.
    QTest::mouseClick(card(u"excited"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(StyleCardsTest, MovingFromCardToCardLeavesOnlyTheNewOneHighlighted) {
    auto &v = open();
    StyleChoiceCard *a = card(u"formal"_s);
    StyleChoiceCard *b = card(u"casual"_s);
    QTest::mouseMove(a, a->rect().center());
    settle();
    EXPECT_EQ(v.hoveredTone(), WritingTone::formal);
    QTest::mouseMove(b, b->rect().center());
    settle();
    EXPECT_EQ(v.hoveredTone(), WritingTone::casual);
    EXPECT_EQ(hovered(), QStringList{u"casual"_s});
    // the old card's marks fade out, then only the new one's are left
    fadeOut();
    EXPECT_EQ(marked(), QStringList{u"casual"_s});

    // The same move told in either order: A's leave before B's enter, or after it.
    for (const bool leaveFirst : {true, false}) {
        SCOPED_TRACE(leaveFirst ? "leave, enter" : "enter, leave");
        v.setHoveredTone(WritingTone::formal);
        QEvent leave(QEvent::Leave);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)));
        if (leaveFirst)
            QCoreApplication::sendEvent(a, &leave);
        QCoreApplication::sendEvent(b, &enter);
        if (!leaveFirst)
            QCoreApplication::sendEvent(a, &leave);
        fadeOut();
        EXPECT_EQ(v.hoveredTone(), WritingTone::casual);
        EXPECT_EQ(hovered(), QStringList{u"casual"_s});
        EXPECT_EQ(marked(), QStringList{u"casual"_s});
    }
    // Leaving the last one clears it, and its marks fade away.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b, &leave);
    fadeOut();
    EXPECT_EQ(v.hoveredTone(), std::nullopt);
    EXPECT_TRUE(marked().isEmpty());
}

TEST_F(StyleCardsTest, PreviewHoverMarksTheExcitedSampleWithoutAPointer) {
    auto &v = open({u"tavlo"_s, u"-previewHover"_s, u"excited"_s});
    EXPECT_EQ(v.hoveredTone(), WritingTone::excited);
    EXPECT_EQ(marked(), QStringList{u"excited"_s});
    const auto spans = card(u"excited"_s)->sample()->styled().spans;
    const QString text = card(u"excited"_s)->sample()->text();
    EXPECT_EQ(text, StyleSamples::formatted(StyleContext::personal, WritingTone::excited));
    EXPECT_EQ(spans, StyleSamples::toneSpans(text, WritingTone::excited, Theme::color(Theme::Role::highlight)));
    // It stays over a visit to another tab.
    clickTab(StyleView::Tab::email);
    EXPECT_EQ(marked(), QStringList{u"excited"_s});
}

TEST_F(StyleCardsTest, TheEmojiSwitchIsGlobalAndTheSampleFollowsTheTone) {
    auto &v = open();
    ASSERT_NE(v.emojiCard(), nullptr);
    EXPECT_EQ(v.emojiCard()->sample()->text(), u"Thanks for picking me up today. See you tomorrow"_s);
    QTest::mouseClick(v.emojiCard()->toggle(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(store->settings().emoji);
    EXPECT_EQ(v.emojiCard()->sample()->text(), u"Thanks for picking me up today 🙏 See you tomorrow"_s);
    clickTab(StyleView::Tab::work);
    EXPECT_TRUE(v.emojiCard()->toggle()->value());
    EXPECT_EQ(v.emojiCard()->sample()->text(), u"The report is ready for your review ✅ Let's go over it on Monday."_s);
    // A tone chosen on the cards changes this tab's sentence at once.
    QTest::mouseClick(card(u"veryCasual"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(v.emojiCard()->sample()->text(), u"omg that was so much fun 😂 we have to do it again soon"_s);
    setTone(StyleContext::work, WritingTone::excited);
    EXPECT_EQ(v.emojiCard()->sample()->text(), u"We hit 1,000 sign-ups this week 🎉 Huge thanks to everyone!"_s);
}

TEST_F(StyleCardsTest, CleanupCardsChooseTheLevelAndMarkChangesOnHover) {
    auto &v = open();
    clickTab(StyleView::Tab::cleanup);
    ASSERT_EQ(v.choiceCards().size(), 3);
    EXPECT_EQ(v.emojiCard(), nullptr);
    EXPECT_TRUE(card(u"light"_s)->isSelected()); // the default level

    StyleChoiceCard *none = card(u"none"_s);
    QTest::mouseMove(none, none->rect().center());
    fadeOut();
    EXPECT_EQ(v.hoveredLevel(), CleanupLevel::none);
    EXPECT_TRUE(none->isHovered());
    EXPECT_TRUE(marked().isEmpty());
    EXPECT_EQ(none->sample()->text(), StyleSamples::cleanupSample(CleanupLevel::none));
    EXPECT_NE(none->outlineColour(), Theme::color(Theme::Role::border));

    StyleChoiceCard *light = card(u"light"_s);
    QTest::mouseMove(light, light->rect().center());
    fadeOut();
    EXPECT_EQ(marked(), QStringList{u"light"_s});
    const auto spans = light->sample()->styled().spans;
    EXPECT_TRUE(std::any_of(spans.begin(), spans.end(), [](const auto &s) { return s.strike; }));
    EXPECT_TRUE(
        std::any_of(spans.begin(), spans.end(), [](const auto &s) { return !s.strike && s.background.isValid(); }));
    EXPECT_TRUE(light->sample()->text().contains(u"uh"_s)); // the removed words are shown

    QSignalSpy changes(store.get(), &AppStore::settingsChanged);
    QTest::mouseClick(card(u"medium"_s), Qt::LeftButton);
    QTest::mouseClick(card(u"medium"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(store->settings().cleanup, CleanupLevel::medium);
    EXPECT_TRUE(card(u"medium"_s)->isSelected());
    EXPECT_FALSE(card(u"light"_s)->isSelected());

    // The hovered level outlives a visit to another tab (a click alone moves no pointer).
    clickTab(StyleView::Tab::personal);
    clickTab(StyleView::Tab::cleanup);
    EXPECT_EQ(v.hoveredLevel(), CleanupLevel::light);
    EXPECT_TRUE(card(u"light"_s)->isHovered());
}

TEST_F(StyleCardsTest, CardsOfARowShareItsWidthAndHeight) {
    auto &v = open();
    for (const StyleView::Tab tab : {StyleView::Tab::email, StyleView::Tab::cleanup}) {
        clickTab(tab);
        const auto cards = v.choiceCards();
        for (StyleChoiceCard *c : cards) {
            EXPECT_NEAR(c->width(), cards.first()->width(), 1);
            EXPECT_EQ(c->height(), cards.first()->height());
            EXPECT_EQ(c->y(), cards.first()->y());
            // the sample is whole inside its card
            EXPECT_LE(c->sample()->geometry().bottom(), c->height() - 16);
        }
        EXPECT_EQ(cards[1]->x() - cards[0]->geometry().right() - 1, 14);
    }
}

TEST_F(StyleCardsTest, ASamplesParagraphBreaksAreKept) {
    // the email and other samples are paragraphs: "Best,\nMary" is two lines however wide the card
    const auto sample = [](const QString &text) {
        return StyleSampleView(StyleSampleView::Look::plain, [text](bool, const StyleSamples::Colours &) {
            return StyleSamples::Styled{text, {}};
        });
    };
    const int line = QFontMetrics(Theme::font(13)).height();
    const int oneLine = sample(u"Best, Mary"_s).heightForWidth(600);
    EXPECT_GE(sample(u"Best,\nMary"_s).heightForWidth(600), oneLine + line);
    EXPECT_GE(sample(u"Hi Alex,\n\nIt was great."_s).heightForWidth(600), oneLine + 2 * line);
}

TEST_F(StyleCardsTest, ToneRowWithFormalHoveredLightAndDark) {
    auto &v = open();
    v.setHoveredTone(WritingTone::formal);
    fadeOut();
    QWidget *row = v.choiceCards().first()->parentWidget();
    expectGolden(render(*row), u"style-tones-light"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*row), u"style-tones-dark"_s);
}

TEST_F(StyleCardsTest, CleanupRowWithLightHoveredLightAndDark) {
    auto &v = open();
    clickTab(StyleView::Tab::cleanup);
    v.enterLevel(CleanupLevel::light);
    fadeOut();
    QWidget *row = v.choiceCards().first()->parentWidget();
    expectGolden(render(*row), u"style-cleanup-light"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*row), u"style-cleanup-dark"_s);
}

TEST_F(StyleCardsTest, AbbreviationsAndEmojiCardsOnPersonal) {
    auto &v = open();
    expectGolden(render(*v.abbreviationsCard()), u"style-abbreviations-card"_s);
    auto s = store->settings();
    s.emoji = true;
    store->setSettings(s);
    settle();
    expectGolden(render(*v.emojiCard()), u"style-emoji-card"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*v.abbreviationsCard()), u"style-abbreviations-card-dark"_s);
    expectGolden(render(*v.emojiCard()), u"style-emoji-card-dark"_s);
}

} // namespace
