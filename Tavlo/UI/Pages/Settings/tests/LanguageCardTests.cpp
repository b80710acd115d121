#include "Tavlo/UI/Pages/Settings/LanguageCard.h"

#include "Tavlo/UI/Controls/MenuButton.h"
#include "Tavlo/UI/Controls/SegmentedPicker.h"
#include "Tavlo/UI/Controls/SettingRow.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Settings/LanguageModel.h"
#include "Tavlo/UI/Pages/Settings/tests/SettingsFixture.h"
#include "TransformKit/Language.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace Qt::StringLiterals;

class LanguageCardTest : public SettingsTesting::SettingsPageTest {
protected:
    LanguageCard &card() { return *view->languageCard(); }

    void setStored(Spoken mode, const QString &writeIn) {
        AppStore::Settings stored = store->settings();
        stored.setSpoken(mode);
        stored.writeIn = writeIn;
        store->setSettings(stored);
    }

    bool writeInShown() { return card().writeInRow()->isVisibleTo(&card()); }
    QString writeInDetail() { return card().writeInSettingRow()->detail().value_or(u"(none)"_s); }

    // Picks by clicking the segment, as the user does.
    void clickMode(Spoken mode) {
        const QPoint centre = card().picker()->segmentRect(qsizetype(mode)).center().toPoint();
        QTest::mouseClick(card().picker(), Qt::LeftButton, {}, centre);
    }
};

TEST_F(LanguageCardTest, ThePickerStoresTheModeAndShowsWriteInOnlyForTranslate) {
    setStored(Spoken::off, u"Tamil"_s);
    open();
    EXPECT_FALSE(writeInShown());
    struct Case {
        Spoken mode;
        bool translate, translit;
        QString detail;
    };
    const Case cases[] = {
        {Spoken::translate, true, false, u"Translate: Tavlo writes what you say in the language you pick"_s},
        {Spoken::translit, false, true,
         u"Translit: your words as you said them, in English letters (ಮನೆಗೆ ಬಾ → “Manege baa”)"_s},
        {Spoken::off, false, false, u"Speak Kannada, Hindi, Tamil or any language. Off: dictations are in English"_s},
        {Spoken::translate, true, false, u"Translate: Tavlo writes what you say in the language you pick"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.mode).toStdString());
        QSignalSpy changed(store.get(), &AppStore::settingsChanged);
        clickMode(c.mode);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(store->settings().zorozodizez, c.translate);
        EXPECT_EQ(store->settings().translit, c.translit);
        EXPECT_EQ(card().modeRow()->detail(), c.detail);
        EXPECT_EQ(writeInShown(), c.mode == Spoken::translate);
        EXPECT_EQ(card().field()->text(), u"Tamil"_s);
    }
}

TEST_F(LanguageCardTest, TypingKeepsTheFieldAndCommitsEveryLanguageItNames) {
    setStored(Spoken::translate, u"Hindi"_s);
    open();
    TextField *field = card().field();
    EXPECT_EQ(field->text(), u"Hindi"_s);
    EXPECT_EQ(view->languageDraft, u"Hindi"_s);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(writeInDetail(), u"Type a language"_s);
    EXPECT_EQ(store->settings().writeIn, u"Hindi"_s);

    const QString word = u"Kannada"_s;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QString typed = word.left(i + 1);
        SCOPED_TRACE(typed.toStdString());
        QTest::keyClicks(field, word.mid(i, 1));
        clock.advanceSeconds(0.4); // the store saves between keys
        settle();
        EXPECT_EQ(card().field(), field);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->text(), typed);
        EXPECT_EQ(field->cursorPosition(), typed.size());
        EXPECT_EQ(view->languageDraft, typed);
        EXPECT_EQ(store->settings().writeIn, typed.size() >= 3 ? u"Kannada"_s : u"Hindi"_s);
        EXPECT_EQ(writeInDetail(),
                  LanguageModel::writeInDetail(LanguageModel::Draft(typed), store->settings().writeIn));
    }

    field->clear();
    QTest::keyClicks(field, u"kanad"_s);
    EXPECT_EQ(store->settings().writeIn, u"Kannada"_s);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), u"Kannada"_s);
}

TEST_F(LanguageCardTest, AMenuPickPutsTheNameIntoTheField) {
    setStored(Spoken::translate, u"English"_s);
    open();
    QAction *hindi = nullptr;
    const QList<QAction *> actions = card().languageMenu()->popupMenu()->actions();
    EXPECT_EQ(actions.size(), Language::all().size());
    for (QAction *action : actions)
        if (action->text() == u"Hindi · हिन्दी"_s)
            hindi = action;
    ASSERT_NE(hindi, nullptr);
    hindi->trigger();
    EXPECT_EQ(card().field()->text(), u"Hindi"_s);
    EXPECT_EQ(store->settings().writeIn, u"Hindi"_s);
}

TEST_F(LanguageCardTest, AClearedOrUnknownFieldKeepsTheStoredLanguageUntilReturn) {
    setStored(Spoken::translate, u"German"_s);
    open();
    TextField *field = card().field();
    for (const QString &typed : {QString(), u"Klingonish"_s}) {
        SCOPED_TRACE(typed.toStdString());
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        EXPECT_EQ(writeInDetail(),
                  typed.isEmpty() ? u"Type a language"_s : u"Tavlo doesn't know that language yet; keeping German"_s);
        EXPECT_EQ(store->settings().writeIn, u"German"_s);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), u"German"_s);
    }
}

TEST_F(LanguageCardTest, ChangesFromElsewhereLeaveTheDraftAlone) {
    setStored(Spoken::translate, u"German"_s);
    open();
    TextField *field = card().field();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, u"Klingonish"_s);
    field->setCursorPosition(2);
    EXPECT_EQ(writeInDetail(), u"Tavlo doesn't know that language yet; keeping German"_s);

    setStored(Spoken::translate, u"Tamil"_s); // the quick settings, another window
    EXPECT_EQ(card().field(), field);
    EXPECT_EQ(field->text(), u"Klingonish"_s);
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_EQ(view->languageDraft, u"Klingonish"_s);
    EXPECT_EQ(writeInDetail(), u"Tavlo doesn't know that language yet; keeping Tamil"_s);

    setStored(Spoken::translit, u"Tamil"_s);
    EXPECT_FALSE(writeInShown());
    EXPECT_EQ(card().picker()->current().toInt(), int(Spoken::translit));
    setStored(Spoken::translate, u"Tamil"_s);
    EXPECT_TRUE(writeInShown());
    EXPECT_EQ(field->text(), u"Klingonish"_s); // the typed text survives the row hiding
    EXPECT_EQ(store->settings().writeIn, u"Tamil"_s);
}

TEST_F(LanguageCardTest, TheLastThreeCardsLookRightWhileTranslating) {
    ui.fnKey = u"Right Ctrl"_s;
    setStored(Spoken::translate, u"Kannada"_s);
    open();
    settle();
    expectGolden(renderGroups(view->languageSlot(), view->shortcutsSlot()),
                 u"settings-language-preferences-shortcuts"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(renderGroups(view->languageSlot(), view->shortcutsSlot()),
                 u"settings-language-preferences-shortcuts-dark"_s);
}

} // namespace
