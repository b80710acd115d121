#include <QTest>

#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryView.h"
#include "Tavlo/UI/Pages/Dictionary/WordChips.h"
#include "Testing/UI/UiFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace Qt::StringLiterals;

class DictionaryViewTest : public Testing::UiFixture {
public: // the cases of a table reach the helpers too
    void SetUp() override {
        UiFixture::SetUp();
        QLocale::setDefault(QLocale(u"en_US"_s));
    }
    void TearDown() override {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QLocale::setDefault(QLocale::system());
        UiFixture::TearDown();
    }

    void setWords(const QStringList &words) {
        AppStore::Settings stored = store->settings();
        stored.dictionary = words;
        store->setSettings(stored);
    }

    DictionaryView &open(QSize size = {900, 700}) {
        view = std::make_unique<DictionaryView>(*store, ui);
        show(*view, size);
        return *view;
    }

    WordChips &chips() const { return *view->chipArea(); }

    // The words of every chip, or of those a search leaves, in their order.
    QStringList chipWords(bool onlyShown = false) const {
        QStringList words;
        for (int i = 0; i < chips().count(); ++i)
            if (!onlyShown || chips().isShown(i))
                words << chips().word(i);
        return words;
    }
    QStringList shownChips() const { return chipWords(true); }

    // The first chip of a word, -1 when there is none.
    int chip(const QString &word) const { return int(chipWords().indexOf(word)); }

    void clickCross(const QString &word) {
        const int index = chip(word);
        ASSERT_GE(index, 0) << word.toStdString();
        QTest::mouseClick(&chips(), Qt::LeftButton, {}, chips().crossRect(index).center());
        settle();
    }

    // The dictionary as written to settings.json.
    QStringList savedWords() const {
        QFile file(store->folder() + u"/settings.json"_s);
        if (!file.open(QIODevice::ReadOnly))
            return {u"(no file)"_s};
        QStringList words;
        for (const QJsonValue &value :
             QJsonDocument::fromJson(file.readAll()).object().value(u"dictionary"_s).toArray())
            words << value.toString();
        return words;
    }

    std::unique_ptr<DictionaryView> view;
};

TEST_F(DictionaryViewTest, DraftsAddTheirNewWordsAndAlwaysEmptyTheField) {
    struct Case {
        QStringList before;
        QString typed;
        bool buttonEnabled;
        bool click; // the Add button instead of Return
        QStringList after;
    } cases[] = {
        {{}, u" apple , ,Banana,apple,"_s, true, false, {u"apple"_s, u"Banana"_s}},
        {{}, u",, ,"_s, false, false, {}},
        {{u"word"_s}, u"WORD"_s, true, false, {u"word"_s}},
        {{}, u"New York, ice cream"_s, true, true, {u"New York"_s, u"ice cream"_s}},
        {{u"x"_s}, u"Word,WORD,word"_s, true, true, {u"x"_s, u"Word"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        setWords(c.before);
        open();
        QSignalSpy changed(store.get(), &AppStore::settingsChanged);
        QTest::keyClicks(view->draftField(), c.typed);
        EXPECT_EQ(view->draft(), c.typed);
        EXPECT_EQ(view->addButton()->isEnabled(), c.buttonEnabled);
        if (c.click)
            QTest::mouseClick(view->addButton(), Qt::LeftButton, {}, view->addButton()->rect().center());
        else
            QTest::keyClick(view->draftField(), Qt::Key_Return);
        settle();
        EXPECT_EQ(store->settings().dictionary, c.after);
        EXPECT_EQ(changed.count(), c.after == c.before ? 0 : 1);
        EXPECT_TRUE(view->draft().isEmpty());
        EXPECT_FALSE(view->addButton()->isEnabled());
        QStringList sorted = c.after;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(chipWords(), sorted);
    }
}

TEST_F(DictionaryViewTest, AddedWordsReachTheSettingsFileAfterTheSaveDelay) {
    open();
    QTest::keyClicks(view->draftField(), u" apple , ,Banana,apple,"_s);
    QTest::keyClick(view->draftField(), Qt::Key_Return);
    EXPECT_EQ(chips().count(), 2);
    advance(0.4);
    EXPECT_EQ(savedWords(), (QStringList{u"apple"_s, u"Banana"_s}));
}

TEST_F(DictionaryViewTest, ChipsRemoveTheirExactWordAndTheLastLeavesTheEmptyState) {
    open();
    EXPECT_FALSE(view->emptyState()->isHidden());
    EXPECT_TRUE(view->wordsBlock()->isHidden());

    setWords({u"Apple"_s, u"apple"_s});
    EXPECT_TRUE(view->emptyState()->isHidden());
    EXPECT_TRUE(view->searchField()->isVisible());
    ASSERT_GE(chip(u"apple"_s), 0);
    EXPECT_EQ(chips().toolTipAt(chips().crossRect(chip(u"apple"_s)).center()), u"<qt>Remove apple"_s);
    clickCross(u"apple"_s);
    EXPECT_EQ(store->settings().dictionary, QStringList{u"Apple"_s});
    EXPECT_EQ(shownChips(), QStringList{u"Apple"_s});
    EXPECT_EQ(view->countNote()->fullText(), u"1 words"_s);

    clickCross(u"Apple"_s);
    EXPECT_TRUE(store->settings().dictionary.isEmpty());
    EXPECT_EQ(chips().count(), 0);
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->searchField()->isVisible());
    EXPECT_TRUE(view->wordsBlock()->isHidden());
}

TEST_F(DictionaryViewTest, EachCrossActsAsAButtonOfItsOwn) {
    // the chips are apple, Banana, cherry; each way of pressing names the word it should remove
    struct Case {
        const char *name;
        std::function<void(DictionaryViewTest &)> press;
        QString removed; // empty: nothing
    } cases[] = {
        {"click on the cross", [](DictionaryViewTest &t) { t.clickCross(u"Banana"_s); }, u"Banana"_s},
        {"press on the cross, release beside it",
         [](DictionaryViewTest &t) {
             const QRect cross = t.chips().crossRect(t.chip(u"Banana"_s));
             QTest::mousePress(&t.chips(), Qt::LeftButton, {}, cross.center());
             QTest::mouseRelease(&t.chips(), Qt::LeftButton, {}, cross.center() - QPoint(cross.width(), 0));
         },
         {}},
        {"click on the word",
         [](DictionaryViewTest &t) {
             const QRect chip = t.chips().chipRect(t.chip(u"Banana"_s));
             QTest::mouseClick(&t.chips(), Qt::LeftButton, {}, chip.topLeft() + QPoint(WordChips::insetX + 2, 8));
         },
         {}},
        {"right click on the cross",
         [](DictionaryViewTest &t) {
             QTest::mouseClick(&t.chips(), Qt::RightButton, {}, t.chips().crossRect(t.chip(u"Banana"_s)).center());
         },
         {}},
        {"Tab twice from the search, then Space",
         [](DictionaryViewTest &t) {
             t.view->searchField()->setFocus();
             QTest::keyClick(t.view->searchField(), Qt::Key_Tab);
             EXPECT_EQ(t.chips().focusedCross(), 0);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             EXPECT_EQ(t.chips().focusedCross(), 1);
             QTest::keyClick(&t.chips(), Qt::Key_Space);
         },
         u"Banana"_s},
        {"the accessible button's press",
         [](DictionaryViewTest &t) {
             QAccessibleInterface *area = QAccessible::queryAccessibleInterface(&t.chips());
             ASSERT_NE(area, nullptr);
             ASSERT_EQ(area->childCount(), 3);
             QAccessibleInterface *cross = area->child(1);
             ASSERT_NE(cross, nullptr);
             EXPECT_EQ(cross->role(), QAccessible::Button);
             EXPECT_EQ(cross->text(QAccessible::Name), u"Remove Banana"_s);
             EXPECT_EQ(area->indexOfChild(cross), 1);
             const QRect rect = t.chips().crossRect(1);
             EXPECT_EQ(cross->rect(), QRect(t.chips().mapToGlobal(rect.topLeft()), rect.size()));
             ASSERT_NE(cross->actionInterface(), nullptr);
             cross->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         },
         u"Banana"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setWords({u"cherry"_s, u"Banana"_s, u"apple"_s});
        open();
        c.press(*this);
        settle();
        QStringList left{u"apple"_s, u"Banana"_s, u"cherry"_s};
        left.removeAll(c.removed);
        EXPECT_EQ(chipWords(), left);
        EXPECT_EQ(store->settings().dictionary.size(), left.size());
    }
}

TEST_F(DictionaryViewTest, FocusWalksTheCrossesAndBringsEachIntoView) {
    QStringList words;
    for (int i = 0; i < 300; ++i)
        words << u"word%1"_s.arg(i, 3, 10, QChar(u'0'));
    setWords(words);
    open({900, 400});
    // coming back with Shift+Tab lands on the last cross, scrolled into the page's view
    chips().setFocus(Qt::BacktabFocusReason);
    ASSERT_EQ(chips().focusedCross(), 299);
    const QRect last = chips().crossRect(299);
    const QRect shown(chips().mapTo(view->viewport(), last.topLeft()), last.size());
    EXPECT_TRUE(view->viewport()->rect().contains(shown));
    // Tab from the search starts at the first; Shift+Tab from there leaves for the search
    view->searchField()->setFocus();
    QTest::keyClick(view->searchField(), Qt::Key_Tab);
    EXPECT_EQ(chips().focusedCross(), 0);
    QTest::keyClick(&chips(), Qt::Key_Backtab);
    EXPECT_TRUE(view->searchField()->hasFocus());
    EXPECT_EQ(chips().focusedCross(), std::nullopt);
}

TEST_F(DictionaryViewTest, ChipsASearchHidesTakeNoPlaceAndOfferNoButton) {
    setWords({u"cherry"_s, u"Banana"_s, u"apple"_s});
    open();
    const QRect first = chips().chipRect(0);
    view->searchField()->setText(u"an"_s);
    settle();
    // Banana moves up to the first place; the others are gone from sight, touch and tools
    EXPECT_EQ(chips().chipRect(1).topLeft(), first.topLeft());
    EXPECT_TRUE(chips().chipRect(0).isEmpty());
    EXPECT_TRUE(chips().toolTipAt(first.topLeft() + QPoint(first.width() - 12, first.height() / 2)).isEmpty());
    QAccessibleInterface *area = QAccessible::queryAccessibleInterface(&chips());
    ASSERT_EQ(area->childCount(), 1);
    EXPECT_EQ(area->child(0)->text(QAccessible::Name), u"Remove Banana"_s);
    view->searchField()->setText(u"zzz"_s);
    settle();
    EXPECT_EQ(area->childCount(), 0);
    EXPECT_EQ(chips().focusPolicy(), Qt::NoFocus);
}

TEST_F(DictionaryViewTest, SearchFiltersTheSortedChipsWhileTheNoteCountsEveryWord) {
    setWords({u"cherry"_s, u"Banana"_s, u"apple"_s});
    open();
    EXPECT_EQ(shownChips(), (QStringList{u"apple"_s, u"Banana"_s, u"cherry"_s}));
    struct Case {
        QString search;
        QStringList shown;
    } cases[] = {
        {u"an"_s, {u"Banana"_s}},
        {u" AN\t"_s, {u"Banana"_s}},
        {u"zzz"_s, {}},
        {u""_s, {u"apple"_s, u"Banana"_s, u"cherry"_s}},
    };
    for (const Case &c : cases) {
        view->searchField()->setText(c.search);
        settle();
        EXPECT_EQ(shownChips(), c.shown) << c.search.toStdString();
        EXPECT_EQ(view->countNote()->fullText(), u"3 words"_s);
    }
}

TEST_F(DictionaryViewTest, TypingAndStoreChangesKeepTheWidgetsAndChips) {
    QStringList words;
    for (int i = 0; i < 30; ++i)
        words << u"word%1"_s.arg(i);
    setWords(words);
    open();
    const int made = chips().chipsMade();
    const QStringList before = chipWords();
    view->searchField()->setFocus();
    QTest::keyClicks(view->searchField(), u"word1word1word1word1"_s);
    settle();
    // a search only shows and hides: nothing is measured again
    EXPECT_EQ(chips().chipsMade(), made);
    EXPECT_EQ(chips().chipsDropped(), 0);
    EXPECT_EQ(chipWords(), before);
    view->searchField()->clear();

    // typing in the add field while the words change elsewhere
    QPointer<TextField> draft = view->draftField();
    draft->setFocus();
    QTest::keyClicks(draft, u"half typed"_s);
    draft->setCursorPosition(4);
    setWords(words + QStringList{u"Zebra"_s});
    settle();
    ASSERT_EQ(draft.data(), view->draftField());
    EXPECT_TRUE(draft->hasFocus());
    EXPECT_EQ(draft->text(), u"half typed"_s);
    EXPECT_EQ(draft->cursorPosition(), 4);
    // one new chip; the others are kept
    EXPECT_EQ(chips().chipsMade(), made + 1);
    EXPECT_EQ(chips().chipsDropped(), 0);
    EXPECT_EQ(chipWords().size(), before.size() + 1);
}

TEST_F(DictionaryViewTest, EqualWordsGetAChipEach) {
    setWords({u"b"_s, u"a"_s, u"b"_s});
    open();
    EXPECT_EQ(shownChips(), (QStringList{u"a"_s, u"b"_s, u"b"_s}));
    const int made = chips().chipsMade();
    // removing "b" takes both entries and both chips
    clickCross(u"b"_s);
    EXPECT_EQ(chipWords(), QStringList{u"a"_s});
    EXPECT_EQ(chips().chipsDropped(), 2);
    EXPECT_EQ(chips().chipsMade(), made);
}

TEST_F(DictionaryViewTest, OutsideWordsShowAsPlainText) {
    setWords({hostile()});
    open();
    const int shown = chip(hostile());
    ASSERT_GE(shown, 0);
    // as wide as the raw text: markup taken as such would lose its tags
    const qreal raw = QFontMetricsF(Theme::font(WordChips::fontSize)).horizontalAdvance(hostile());
    EXPECT_GE(chips().chipRect(shown).width(), raw + 2 * WordChips::insetX);
    EXPECT_TRUE(auditPlainText(*view));
    EXPECT_EQ(chips().toolTipAt(chips().crossRect(shown).center()), u"<qt>Remove "_s + hostile().toHtmlEscaped());
}

TEST_F(DictionaryViewTest, ChipsWrapInsideTheColumn) {
    QStringList words;
    for (int i = 0; i < 40; ++i)
        words << u"vocabulary%1"_s.arg(i);
    setWords(words);
    open({900, 700});
    const QRect column = view->content()->contentsRect().marginsRemoved(
        QMargins(Theme::Metric::pageInset, 0, Theme::Metric::pageInset, 0));
    QSet<int> rows;
    for (int i = 0; i < chips().count(); ++i) {
        const QRect rect = chips().chipRect(i);
        const QRect placed(chips().mapTo(view->content(), rect.topLeft()), rect.size());
        EXPECT_TRUE(column.contains(placed)) << chips().word(i).toStdString();
        rows.insert(placed.y());
    }
    EXPECT_GT(rows.size(), 2);
    // the area is as tall as its rows: the block below starts after the last one
    const QRect area(view->chipArea()->mapTo(view->content(), QPoint(0, 0)), view->chipArea()->size());
    for (int i = 0; i < chips().count(); ++i)
        EXPECT_LE(chips().mapTo(view->content(), chips().chipRect(i).bottomLeft()).y(), area.bottom());
}

TEST_F(DictionaryViewTest, PageWithTwelveWordsLightAndDark) {
    setWords({u"Kubernetes"_s, u"Tavlo"_s, u"Zoë"_s, u"PostgreSQL"_s, u"Anneliese"_s, u"gRPC"_s, u"Qt"_s, u"New York"_s,
              u"OAuth"_s, u"Dvořák"_s, u"macOS"_s, u"Figma"_s});
    open({900, 620});
    // no caret blinking in the picture
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    settle();
    expectGolden(render(*view), u"dictionary-words-light"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*view), u"dictionary-words-dark"_s);
}

} // namespace
