#include <QTest>

#include "Tavlo/UI/Controls/FlowLayout.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SymbolButton.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryView.h"
#include "Tavlo/UI/Pages/Dictionary/WordChip.h"
#include "Testing/UI/UiFixture.h"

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

#include <memory>

namespace {

using namespace Qt::StringLiterals;

class DictionaryViewTest : public Testing::UiFixture {
protected:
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
        AppStore::Settings settings = store->settings();
        settings.dictionary = words;
        store->setSettings(settings);
    }

    DictionaryView &open(QSize size = {900, 700}) {
        view = std::make_unique<DictionaryView>(*store, ui);
        show(*view, size);
        return *view;
    }

    // The words of the chips a search leaves, in their order.
    QStringList shownChips() const {
        QStringList words;
        for (WordChip *chip : view->chips())
            if (!chip->isHidden())
                words << chip->word();
        return words;
    }

    WordChip *chip(const QString &word) const {
        for (WordChip *chip : view->chips())
            if (chip->word() == word)
                return chip;
        return nullptr;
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
        QStringList chipWords;
        for (WordChip *chip : view->chips())
            chipWords << chip->word();
        QStringList sorted = c.after;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(chipWords, sorted);
    }
}

TEST_F(DictionaryViewTest, AddedWordsReachTheSettingsFileAfterTheSaveDelay) {
    open();
    QTest::keyClicks(view->draftField(), u" apple , ,Banana,apple,"_s);
    QTest::keyClick(view->draftField(), Qt::Key_Return);
    EXPECT_EQ(view->chips().size(), 2);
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
    ASSERT_NE(chip(u"apple"_s), nullptr);
    EXPECT_EQ(chip(u"apple"_s)->removeButton()->toolTip(), u"<qt>Remove apple"_s);
    QTest::mouseClick(chip(u"apple"_s)->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(store->settings().dictionary, QStringList{u"Apple"_s});
    EXPECT_EQ(shownChips(), QStringList{u"Apple"_s});
    EXPECT_EQ(view->countNote()->fullText(), u"1 words"_s);

    QTest::mouseClick(chip(u"Apple"_s)->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(store->settings().dictionary.isEmpty());
    EXPECT_TRUE(view->chips().isEmpty());
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->searchField()->isVisible());
    EXPECT_TRUE(view->wordsBlock()->isHidden());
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

TEST_F(DictionaryViewTest, TypingAndStoreChangesKeepTheWidgets) {
    QStringList words;
    for (int i = 0; i < 30; ++i)
        words << u"word%1"_s.arg(i);
    setWords(words);
    open();
    const int made = view->chipsMade();
    const QList<WordChip *> before = view->chips();
    view->searchField()->setFocus();
    QTest::keyClicks(view->searchField(), u"word1word1word1word1"_s);
    settle();
    EXPECT_EQ(view->chipsMade(), made);
    EXPECT_EQ(view->chipsDeleted(), 0);
    EXPECT_EQ(view->chips(), before);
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
    // one new chip; the others are the same widgets
    EXPECT_EQ(view->chipsMade(), made + 1);
    EXPECT_EQ(view->chipsDeleted(), 0);
    for (WordChip *chip : before)
        EXPECT_TRUE(view->chips().contains(chip));
}

TEST_F(DictionaryViewTest, EqualWordsGetAChipEach) {
    setWords({u"b"_s, u"a"_s, u"b"_s});
    open();
    EXPECT_EQ(shownChips(), (QStringList{u"a"_s, u"b"_s, u"b"_s}));
    const QList<WordChip *> before = view->chips();
    // removing "b" takes both entries and both chips
    QTest::mouseClick(chip(u"b"_s)->removeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->chips(), QList<WordChip *>{before[0]});
    EXPECT_EQ(view->chipsDeleted(), 2);
}

TEST_F(DictionaryViewTest, OutsideWordsShowAsPlainText) {
    setWords({hostile()});
    open();
    WordChip *shown = chip(hostile());
    ASSERT_NE(shown, nullptr);
    // as wide as the raw text: markup taken as such would lose its tags
    const qreal raw = QFontMetricsF(Theme::font(WordChip::fontSize)).horizontalAdvance(hostile());
    EXPECT_GE(shown->width(), raw + 2 * WordChip::insetX);
    EXPECT_TRUE(auditPlainText(*view));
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
    for (WordChip *chip : view->chips()) {
        const QRect placed(chip->mapTo(view->content(), QPoint(0, 0)), chip->size());
        EXPECT_TRUE(column.contains(placed)) << chip->word().toStdString();
        rows.insert(placed.y());
    }
    EXPECT_GT(rows.size(), 2);
    // the area is as tall as its rows: the block below starts after the last one
    const QRect area(view->chipArea()->mapTo(view->content(), QPoint(0, 0)), view->chipArea()->size());
    for (WordChip *chip : view->chips())
        EXPECT_LE(chip->mapTo(view->content(), QPoint(0, chip->height())).y(), area.bottom() + 1);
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
