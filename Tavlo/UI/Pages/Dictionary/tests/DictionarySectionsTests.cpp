#include <QTest>

#include "Tavlo/UI/Controls/ElidedLabel.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PaintedRow.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SymbolButton.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/Tint.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryView.h"
#include "Tavlo/UI/Pages/Dictionary/EntrySection.h"
#include "Tavlo/UI/Pages/Dictionary/FormButtons.h"
#include "Testing/UI/UiFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace Qt::StringLiterals;
using Replacement = AppStore::Replacement;
using Snippet = AppStore::Snippet;

class DictionarySectionsTest : public Testing::UiFixture {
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

    void setLists(const QList<Replacement> &replacements, const QList<Snippet> &snippets = {}) {
        AppStore::Settings stored = store->settings();
        stored.replacements = replacements;
        stored.snippets = snippets;
        store->setSettings(stored);
    }

    DictionaryView &open(QSize size = {900, 900}) {
        view = std::make_unique<DictionaryView>(*store, ui);
        show(*view, size);
        return *view;
    }

    ReplacementsSection &replacements() const { return *view->replacements(); }
    SnippetsSection &snippets() const { return *view->snippets(); }

    // Types into a field, replacing what it held (QTest has keys for ASCII only).
    static void type(QLineEdit *field, const QString &text) {
        field->clear();
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; }))
            QTest::keyClicks(field, text);
        else
            field->insert(text);
    }

    static void click(QAbstractButton *button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // The texts a row shows, in their order.
    static QList<PaintedRow::ShownText> shownTexts(QWidget *row) {
        const auto *painted = dynamic_cast<const PaintedRow *>(row);
        return painted ? painted->shownTexts() : QList<PaintedRow::ShownText>();
    }
    static QStringList texts(QWidget *row) {
        QStringList texts;
        for (const PaintedRow::ShownText &shown : shownTexts(row))
            texts << shown.text;
        return texts;
    }

    // The painted row of an identity, none when the list has no such entry.
    template <typename Section> static PaintedRow *rowOf(const Section &section, const QString &id) {
        return dynamic_cast<PaintedRow *>(section.rowFor(id));
    }
    // The row's pencil or cross, -1 when it has none.
    static int rowButton(const PaintedRow &row, const QString &symbol) {
        for (int i = 0; i < row.buttons().count(); ++i)
            if (row.buttons().symbol(i) == symbol)
                return i;
        return -1;
    }
    template <typename Section> void pressRow(const Section &section, const QString &id, const QString &symbol) {
        PaintedRow *row = rowOf(section, id);
        ASSERT_NE(row, nullptr) << id.toStdString();
        const int button = rowButton(*row, symbol);
        ASSERT_GE(button, 0) << symbol.toStdString();
        QTest::mouseClick(row, Qt::LeftButton, {}, row->buttons().rect(button).center());
        settle();
    }

    // Whether a form's buttons read "Add" (no Cancel) or "Save" with Cancel.
    static ::testing::AssertionResult adds(const FormButtons &buttons) {
        if (buttons.save()->text() == u"Add"_s && buttons.save()->symbol() == u"plus"_s && buttons.cancel()->isHidden())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the form shows " << buttons.save()->text().toStdString();
    }
    static ::testing::AssertionResult edits(const FormButtons &buttons) {
        if (buttons.save()->text() == u"Save"_s && buttons.save()->symbol() == u"checkmark"_s &&
            !buttons.cancel()->isHidden())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the form shows " << buttons.save()->text().toStdString();
    }

    std::unique_ptr<DictionaryView> view;
};

TEST_F(DictionarySectionsTest, SavingTheSameIdentityAgainKeepsOneEntryAtTheTop) {
    setLists({{u"asap"_s, u"as soon as possible"_s}});
    open();
    type(replacements().spokenField(), u"BU"_s);
    type(replacements().writtenField(), u"Business unit"_s);
    QTest::keyClick(replacements().writtenField(), Qt::Key_Return);
    type(replacements().spokenField(), u"bu "_s);
    type(replacements().writtenField(), u"BU team"_s);
    QTest::keyClick(replacements().spokenField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(store->settings().replacements,
              (QList<Replacement>{{u"bu"_s, u"BU team"_s}, {u"asap"_s, u"as soon as possible"_s}}));
    EXPECT_TRUE(adds(*replacements().buttons()));
    EXPECT_TRUE(view->spoken().isEmpty());
    EXPECT_TRUE(view->written().isEmpty());
    EXPECT_TRUE(replacements().spokenField()->text().isEmpty());
    // the kept row shows the new texts, above the other
    QWidget *row = replacements().rowFor(u"bu"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(texts(row), (QStringList{u"bu"_s, u"BU team"_s}));
    EXPECT_LT(row->y(), replacements().rowFor(u"asap"_s)->y());
    EXPECT_EQ(replacements().rows().size(), 2);
}

TEST_F(DictionarySectionsTest, EditingReplacesTheEntryAndAnyWithTheNewIdentity) {
    setLists({{u"deck"_s, u"slides"_s}, {u"Q3"_s, u"third quarter"_s}, {u"fyi"_s, u"for your information"_s}});
    open();
    pressRow(replacements(), u"deck"_s, u"pencil"_s);
    EXPECT_EQ(view->editingReplacement(), (Replacement{u"deck"_s, u"slides"_s}));
    EXPECT_EQ(replacements().spokenField()->text(), u"deck"_s);
    EXPECT_EQ(replacements().writtenField()->text(), u"slides"_s);
    EXPECT_TRUE(edits(*replacements().buttons()));

    type(replacements().spokenField(), u"q3"_s);
    QTest::keyClick(replacements().spokenField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(store->settings().replacements,
              (QList<Replacement>{{u"q3"_s, u"slides"_s}, {u"fyi"_s, u"for your information"_s}}));
    EXPECT_FALSE(view->editingReplacement());
    EXPECT_TRUE(adds(*replacements().buttons()));
    EXPECT_EQ(replacements().rowFor(u"deck"_s), nullptr);
}

TEST_F(DictionarySectionsTest, ApostrophesAndCaseMakeOneEntry) {
    open();
    type(replacements().spokenField(), u"Don’t"_s);
    type(replacements().writtenField(), u"do not"_s);
    QTest::keyClick(replacements().writtenField(), Qt::Key_Return);
    type(replacements().spokenField(), u"don't"_s);
    type(replacements().writtenField(), u"DO NOT"_s);
    QTest::keyClick(replacements().writtenField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(store->settings().replacements, (QList<Replacement>{{u"don't"_s, u"DO NOT"_s}}));
}

TEST_F(DictionarySectionsTest, AFormOfBlanksCannotBeSaved) {
    open();
    struct Case {
        QString spoken;
        QString written;
    } cases[] = {
        {u"   "_s, u"Business unit"_s},
        {u"BU"_s, u" \t "_s},
        {u""_s, u""_s},
    };
    for (const Case &c : cases) {
        type(replacements().spokenField(), c.spoken);
        type(replacements().writtenField(), c.written);
        EXPECT_FALSE(replacements().buttons()->save()->isEnabled()) << c.spoken.toStdString();
        QSignalSpy changed(store.get(), &AppStore::settingsChanged);
        QTest::keyClick(replacements().spokenField(), Qt::Key_Return);
        QTest::keyClick(replacements().writtenField(), Qt::Key_Return);
        settle();
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(replacements().spokenField()->text(), c.spoken);
    }
    type(replacements().spokenField(), u"BU"_s);
    type(replacements().writtenField(), u"Business unit"_s);
    EXPECT_TRUE(replacements().buttons()->save()->isEnabled());
}

TEST_F(DictionarySectionsTest, RemovingEndsOnlyTheEditOfThatEntry) {
    setLists({{u"deck"_s, u"slides"_s}, {u"fyi"_s, u"for your information"_s}},
             {{u"my address"_s, u"1 Main St"_s}, {u"my site"_s, u"https://example.com"_s}});
    open();
    // another entry goes: the edit goes on, with what was typed since
    pressRow(replacements(), u"deck"_s, u"pencil"_s);
    type(replacements().writtenField(), u"slide deck"_s);
    pressRow(replacements(), u"fyi"_s, u"xmark"_s);
    EXPECT_EQ(store->settings().replacements, (QList<Replacement>{{u"deck"_s, u"slides"_s}}));
    EXPECT_EQ(view->editingReplacement(), (Replacement{u"deck"_s, u"slides"_s}));
    EXPECT_EQ(view->spoken(), u"deck"_s);
    EXPECT_EQ(view->written(), u"slide deck"_s);
    EXPECT_TRUE(edits(*replacements().buttons()));
    // the entry being edited goes: the form empties
    pressRow(replacements(), u"deck"_s, u"xmark"_s);
    EXPECT_TRUE(store->settings().replacements.isEmpty());
    EXPECT_FALSE(view->editingReplacement());
    EXPECT_TRUE(replacements().writtenField()->text().isEmpty());
    EXPECT_TRUE(adds(*replacements().buttons()));

    // the same for snippets, and the two forms don't touch each other
    pressRow(snippets(), u"my site"_s, u"pencil"_s);
    EXPECT_EQ(snippets().cueField()->text(), u"my site"_s);
    EXPECT_EQ(snippets().editor()->toPlainText(), u"https://example.com"_s);
    EXPECT_TRUE(adds(*replacements().buttons()));
    pressRow(snippets(), u"my address"_s, u"xmark"_s);
    EXPECT_EQ(view->editingSnippet(), (Snippet{u"my site"_s, u"https://example.com"_s}));
    click(snippets().buttons()->cancel());
    settle();
    EXPECT_FALSE(view->editingSnippet());
    EXPECT_TRUE(view->cue().isEmpty());
    EXPECT_TRUE(view->snippetText().isEmpty());
    EXPECT_EQ(store->settings().snippets, (QList<Snippet>{{u"my site"_s, u"https://example.com"_s}}));
}

TEST_F(DictionarySectionsTest, SnippetsKeepTheirLinesAndReturnNeverSaves) {
    open({900, 1000});
    type(snippets().cueField(), u"my address"_s);
    QSignalSpy changed(store.get(), &AppStore::settingsChanged);
    QTest::keyClick(snippets().cueField(), Qt::Key_Return);
    snippets().editor()->setFocus();
    QTest::keyClicks(snippets().editor(), u"1 Main Street"_s);
    QTest::keyClick(snippets().editor(), Qt::Key_Return);
    QTest::keyClicks(snippets().editor(), u"Springfield"_s);
    QTest::keyClick(snippets().editor(), Qt::Key_Return);
    QTest::keyClicks(snippets().editor(), u"USA"_s);
    settle();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(view->snippetText(), u"1 Main Street\nSpringfield\nUSA"_s);

    click(snippets().buttons()->save());
    settle();
    EXPECT_EQ(store->settings().snippets, (QList<Snippet>{{u"my address"_s, u"1 Main Street\nSpringfield\nUSA"_s}}));
    EXPECT_TRUE(snippets().editor()->toPlainText().isEmpty());
    QWidget *row = snippets().rowFor(u"my address"_s);
    ASSERT_NE(row, nullptr);
    const QList<PaintedRow::ShownText> shown = shownTexts(row);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, u"\u201Cmy address\u201D"_s);
    // two lines shown, the second ending where the rest was cut
    const PaintedRow::ShownText &text = shown[1];
    EXPECT_EQ(text.text.count(u'\n'), 1) << text.text.toStdString();
    EXPECT_TRUE(text.text.startsWith(u"1 Main Street\nSpringfield"_s)) << text.text.toStdString();
    EXPECT_TRUE(text.text.endsWith(u"…"_s)) << text.text.toStdString();
    EXPECT_EQ(text.rect.height(), 2 * QFontMetrics(text.font).lineSpacing());
}

TEST_F(DictionarySectionsTest, TheEditorsPlaceholderShowsOnlyWhileEmpty) {
    open();
    PlaceholderTextEdit *snippetEditor = snippets().editor();
    EXPECT_EQ(snippetEditor->placeholder(), u"Write: https://example.com/in/your-name"_s);
    EXPECT_EQ(snippets().cueField()->placeholderText(), u"When I say: my profile"_s);
    EXPECT_TRUE(snippetEditor->placeholderLabel()->isVisible());
    QTest::keyClick(snippetEditor, Qt::Key_Space);
    EXPECT_FALSE(snippetEditor->placeholderLabel()->isVisible());
    // the form doesn't count a blank text
    type(snippets().cueField(), u"cue"_s);
    EXPECT_FALSE(snippets().buttons()->save()->isEnabled());
    QTest::keyClick(snippetEditor, Qt::Key_Backspace);
    EXPECT_TRUE(snippetEditor->placeholderLabel()->isVisible());
    // where it sits: 8 in, 4 down, as the typed text
    EXPECT_EQ(snippetEditor->placeholderLabel()->mapTo(snippetEditor, QPoint(0, 0)), QPoint(8, 4));
    EXPECT_EQ(snippetEditor->height(), 64);
}

TEST_F(DictionarySectionsTest, ASavedEntryKeepsItsRowWhichMovesToTheTopWithItsNewText) {
    struct Case {
        const char *name;
        QString spoken;   // typed into the form
        bool editsOldest; // through the pencil of "cc"
        int made;         // rows made by the save
        QStringList order;
    } cases[] = {
        {"the same identity", u"CC "_s, false, 0, {u"cc"_s, u"aa"_s, u"bb"_s}},
        {"an edit renamed", u"dd"_s, true, 1, {u"dd"_s, u"aa"_s, u"bb"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setLists({{u"aa"_s, u"one"_s}, {u"bb"_s, u"two"_s}, {u"cc"_s, u"three"_s}});
        open();
        const QPointer<QWidget> kept = replacements().rowFor(u"aa"_s);
        if (c.editsOldest)
            pressRow(replacements(), u"cc"_s, u"pencil"_s);
        const int made = replacements().rows().madeCount();
        type(replacements().spokenField(), c.spoken);
        type(replacements().writtenField(), u"new text"_s);
        replacements().save();
        settle();
        EXPECT_EQ(replacements().rows().madeCount() - made, c.made);
        EXPECT_EQ(replacements().rowFor(u"aa"_s), kept.data());
        QStringList order;
        for (const Replacement &entry : store->settings().replacements)
            order << entry.id();
        EXPECT_EQ(order, c.order);
        // the rows stand in the list's order, the saved one first with what was typed
        QWidget *top = replacements().rowFor(c.order.first());
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(texts(top), (QStringList{c.spoken.trimmed(), u"new text"_s}));
        for (int i = 1; i < c.order.size(); ++i)
            EXPECT_LT(top->y(), replacements().rowFor(c.order.at(i))->y());
    }
}

TEST_F(DictionarySectionsTest, AListChangeLeavesTheFieldBeingTypedIn) {
    setLists({{u"deck"_s, u"slides"_s}});
    open();
    pressRow(replacements(), u"deck"_s, u"pencil"_s);
    QPointer<TextField> written = replacements().writtenField();
    written->setFocus();
    written->setCursorPosition(2);
    // a save from the snippet form changes the settings under the edit
    snippets().cueField()->setText(u"sig"_s);
    snippets().editor()->setPlainText(u"Best, Ada"_s);
    snippets().save();
    settle();
    ASSERT_EQ(written.data(), replacements().writtenField());
    EXPECT_TRUE(written->hasFocus());
    EXPECT_EQ(written->text(), u"slides"_s);
    EXPECT_EQ(written->cursorPosition(), 2);
    EXPECT_EQ(view->editingReplacement(), (Replacement{u"deck"_s, u"slides"_s}));
    EXPECT_EQ(replacements().rows().madeCount(), 1);
    EXPECT_EQ(store->settings().snippets, (QList<Snippet>{{u"sig"_s, u"Best, Ada"_s}}));
}

TEST_F(DictionarySectionsTest, OutsideEntriesShowAsPlainText) {
    setLists({{hostile(), hostile()}}, {{hostile(), hostile()}});
    open();
    EXPECT_TRUE(auditPlainText(*view));
    QWidget *row = replacements().rowFor(Replacement{hostile(), {}}.id());
    ASSERT_NE(row, nullptr);
    // shown literally, its line break as a space, and read out whole
    EXPECT_EQ(texts(row).value(0), u"<b>Tom</b> & <i>Jerry</i> second line"_s);
    EXPECT_EQ(row->accessibleName(), hostile());
    const PaintedButtons &buttons = dynamic_cast<PaintedRow *>(row)->buttons();
    EXPECT_EQ(buttons.name(0), u"Edit "_s + hostile());
    EXPECT_EQ(buttons.toolTipAt(buttons.rect(0).center()), u"<qt>Edit "_s + hostile().toHtmlEscaped());
    EXPECT_EQ(buttons.name(1), u"Remove "_s + hostile());
    EXPECT_EQ(buttons.toolTipAt(buttons.rect(1).center()), u"<qt>Remove "_s + hostile().toHtmlEscaped());
}

TEST_F(DictionarySectionsTest, EachRowButtonActsAsAButtonOfItsOwn) {
    // which button: each list's pencil and cross, on the list's first entry
    struct Kind {
        const char *name;
        bool snippet;
        QString symbol;
    } kinds[] = {
        {"a replacement's pencil", false, u"pencil"_s},
        {"a replacement's cross", false, u"xmark"_s},
        {"a snippet's pencil", true, u"pencil"_s},
        {"a snippet's cross", true, u"xmark"_s},
    };
    // each way of pressing, on the row and its button, and whether that presses it
    struct Way {
        const char *name;
        std::function<void(PaintedRow &, int)> press;
        bool presses;
    } ways[] = {
        {"a click on it",
         [](PaintedRow &row, int button) {
             QTest::mouseClick(&row, Qt::LeftButton, {}, row.buttons().rect(button).center());
         },
         true},
        {"pressed on it, released on the other button",
         [](PaintedRow &row, int button) {
             QTest::mousePress(&row, Qt::LeftButton, {}, row.buttons().rect(button).center());
             QTest::mouseRelease(&row, Qt::LeftButton, {}, row.buttons().rect(1 - button).center());
         },
         false},
        {"held, pressed only while the pointer is over it",
         [](PaintedRow &row, int button) {
             const QRect rect = row.buttons().rect(button);
             QTest::mousePress(&row, Qt::LeftButton, {}, rect.center());
             EXPECT_EQ(row.buttons().down(), button);
             QTest::mouseMove(&row, rect.center() + QPoint(0, rect.height()));
             EXPECT_EQ(row.buttons().down(), std::nullopt);
             QTest::mouseMove(&row, rect.center());
             EXPECT_EQ(row.buttons().down(), button);
             QTest::mouseRelease(&row, Qt::LeftButton, {}, rect.center());
             EXPECT_EQ(row.buttons().down(), std::nullopt);
         },
         true},
        {"a right click on it",
         [](PaintedRow &row, int button) {
             QTest::mouseClick(&row, Qt::RightButton, {}, row.buttons().rect(button).center());
         },
         false},
        {"a click on the row's text",
         [](PaintedRow &row, int) {
             QTest::mouseClick(&row, Qt::LeftButton, {}, row.shownTexts().value(0).rect.center());
         },
         false},
        {"Tab into the row, on to it, Space",
         [](PaintedRow &row, int button) {
             row.setFocus(Qt::TabFocusReason);
             EXPECT_EQ(row.buttons().focused(), 0);
             for (int i = 0; i < button; ++i)
                 QTest::keyClick(&row, Qt::Key_Tab);
             EXPECT_EQ(row.buttons().focused(), button);
             QTest::keyClick(&row, Qt::Key_Space);
         },
         true},
        {"Shift+Tab into the row, back to it, Space",
         [](PaintedRow &row, int button) {
             row.setFocus(Qt::BacktabFocusReason);
             EXPECT_EQ(row.buttons().focused(), 1);
             for (int i = 1; i > button; --i)
                 QTest::keyClick(&row, Qt::Key_Backtab);
             EXPECT_EQ(row.buttons().focused(), button);
             QTest::keyClick(&row, Qt::Key_Space);
         },
         true},
        {"Space held while Tab moves the focus on",
         [](PaintedRow &row, int button) {
             row.setFocus(Qt::TabFocusReason);
             for (int i = 0; i < button; ++i)
                 QTest::keyClick(&row, Qt::Key_Tab);
             QTest::keyPress(&row, Qt::Key_Space);
             EXPECT_EQ(row.buttons().down(), button);
             QTest::keyClick(&row, Qt::Key_Tab);
             EXPECT_EQ(row.buttons().down(), std::nullopt);
             QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space);
         },
         false},
        {"the accessible button's press",
         [](PaintedRow &row, int button) {
             QAccessibleInterface *area = QAccessible::queryAccessibleInterface(&row);
             ASSERT_NE(area, nullptr);
             EXPECT_EQ(area->text(QAccessible::Name), row.accessibleName());
             ASSERT_EQ(area->childCount(), 2);
             QAccessibleInterface *shown = area->child(button);
             ASSERT_NE(shown, nullptr);
             EXPECT_EQ(shown->role(), QAccessible::Button);
             EXPECT_EQ(shown->text(QAccessible::Name), row.buttons().name(button));
             EXPECT_EQ(area->indexOfChild(shown), button);
             const QRect rect = row.buttons().rect(button);
             EXPECT_EQ(shown->rect(), QRect(row.mapToGlobal(rect.topLeft()), rect.size()));
             EXPECT_EQ(area->childAt(shown->rect().center().x(), shown->rect().center().y()), shown);
             ASSERT_NE(shown->actionInterface(), nullptr);
             shown->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         },
         true},
    };
    const QList<Replacement> replacementList{{u"deck"_s, u"slides"_s}, {u"fyi"_s, u"for your information"_s}};
    const QList<Snippet> snippetList{{u"my address"_s, u"1 Main St"_s}, {u"my site"_s, u"https://example.com"_s}};
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (const Way &way : ways) {
            SCOPED_TRACE(way.name);
            setLists(replacementList, snippetList);
            open();
            PaintedRow *row = kind.snippet ? rowOf(snippets(), u"my address"_s) : rowOf(replacements(), u"deck"_s);
            ASSERT_NE(row, nullptr);
            const int button = rowButton(*row, kind.symbol);
            ASSERT_GE(button, 0);
            way.press(*row, button);
            settle();
            const bool edits = way.presses && kind.symbol == u"pencil"_s;
            const bool removes = way.presses && kind.symbol == u"xmark"_s;
            EXPECT_EQ(view->editingReplacement(),
                      edits && !kind.snippet ? std::optional(replacementList.first()) : std::nullopt);
            EXPECT_EQ(view->editingSnippet(),
                      edits && kind.snippet ? std::optional(snippetList.first()) : std::nullopt);
            EXPECT_EQ(store->settings().replacements,
                      removes && !kind.snippet ? replacementList.mid(1) : replacementList);
            EXPECT_EQ(store->settings().snippets, removes && kind.snippet ? snippetList.mid(1) : snippetList);
        }
    }
}

TEST_F(DictionarySectionsTest, RowButtonsShowTheirNamesAndAPointingHand) {
    setLists({{u"deck"_s, u"slides"_s}}, {{u"my site"_s, u"https://example.com"_s}});
    open();
    for (const auto &[row, name] :
         {std::pair{rowOf(replacements(), u"deck"_s), u"deck"_s}, {rowOf(snippets(), u"my site"_s), u"my site"_s}}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(row, nullptr);
        const PaintedButtons &buttons = row->buttons();
        ASSERT_EQ(buttons.count(), 2);
        EXPECT_EQ(buttons.toolTipAt(buttons.rect(0).center()), u"<qt>Edit "_s + name);
        EXPECT_EQ(buttons.toolTipAt(buttons.rect(1).center()), u"<qt>Remove "_s + name);
        // 17 square, 4 apart, at the row's trailing edge
        EXPECT_EQ(buttons.rect(0).size(), QSize(17, 17));
        EXPECT_EQ(buttons.rect(1).left(), buttons.rect(0).right() + 1 + 4);
        EXPECT_EQ(buttons.rect(1).right(), row->rect().right());
        const QPoint text = row->shownTexts().value(0).rect.center();
        EXPECT_TRUE(buttons.toolTipAt(text).isEmpty());
        const auto moveTo = [target = row](const QPoint &point) {
            QMouseEvent move(QEvent::MouseMove, point, target->mapToGlobal(point), Qt::NoButton, Qt::NoButton, {});
            QApplication::sendEvent(target, &move);
        };
        for (int i = 0; i < 2; ++i) {
            moveTo(buttons.rect(i).center());
            EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor) << i;
            moveTo(text);
            EXPECT_NE(row->cursor().shape(), Qt::PointingHandCursor) << i;
        }
    }
}

TEST_F(DictionarySectionsTest, FocusWalksTheRowButtonsAndBringsEachIntoView) {
    QList<Replacement> entries;
    for (int i = 0; i < 60; ++i)
        entries.append({u"entry%1"_s.arg(i, 2, 10, QChar(u'0')), u"written %1"_s.arg(i)});
    setLists(entries);
    open({900, 500});
    PaintedRow *first = rowOf(replacements(), entries[0].id());
    PaintedRow *second = rowOf(replacements(), entries[1].id());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // from the form's last field (its Save is off, its Cancel hidden) to the first row's pencil,
    // its cross, then the next row's pencil, and back
    replacements().writtenField()->setFocus();
    QTest::keyClick(replacements().writtenField(), Qt::Key_Tab);
    EXPECT_EQ(first->buttons().focused(), 0);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(first->buttons().focused(), 1);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(first->buttons().focused(), std::nullopt);
    EXPECT_EQ(second->buttons().focused(), 0);
    QTest::keyClick(second, Qt::Key_Backtab);
    EXPECT_EQ(first->buttons().focused(), 1);
    QAccessibleInterface *area = QAccessible::queryAccessibleInterface(first);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->focusChild(), area->child(1));
    // the last row, reached with Shift+Tab, has its cross brought into the page's view
    PaintedRow *last = rowOf(replacements(), entries.last().id());
    ASSERT_NE(last, nullptr);
    last->setFocus(Qt::BacktabFocusReason);
    ASSERT_EQ(last->buttons().focused(), 1);
    const QRect cross = last->buttons().rect(1);
    const QRect shown(last->mapTo(view->viewport(), cross.topLeft()), cross.size());
    EXPECT_TRUE(view->viewport()->rect().contains(shown));
}

// A row of labels, an arrow and two symbol buttons, laid out by a box layout as a row of widgets
// would be: what a painted row must look like, place for place and pixel for pixel.
class LabelRow final : public QWidget {
public:
    // The pencil and the cross as button widgets, 4 apart.
    static QWidget *buttonPair(QWidget *parent) {
        auto *pair = new QWidget(parent);
        pair->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto *layout = new QHBoxLayout(pair);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        for (const QString &symbol : {u"pencil"_s, u"xmark"_s})
            layout->addWidget(new SymbolButton(symbol, 11, Theme::color(Theme::Role::soft), {}, pair));
        return pair;
    }

    LabelRow(const PaintedRow &row, bool snippet, Appearance &appearance) : QWidget(row.parentWidget()) {
        const QList<PaintedRow::ShownText> shown = row.shownTexts();
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(10);
        const QString name = row.accessibleName();
        if (snippet) {
            auto *cue = new PlainLabel(name, this);
            cue->setFont(shown[0].font);
            cue->setFixedWidth(200);
            auto *text = new PlainLabel(row.accessibleDescription(), this);
            text->setFont(shown[1].font);
            text->setMaximumLines(2);
            Tint::text(text, Theme::Role::soft, appearance);
            layout->addWidget(cue, 0, Qt::AlignTop);
            layout->addWidget(text, 1, Qt::AlignTop);
            layout->addWidget(buttonPair(this), 0, Qt::AlignTop);
            texts = {cue, text};
        } else {
            auto *spoken = new PlainLabel(ElidedLabel::oneLine(name), this);
            spoken->setFont(shown[0].font);
            auto *arrow = new SymbolLabel(u"arrow.right"_s, 10, 12, {}, this);
            Tint::symbol(arrow, Theme::Role::soft, appearance);
            auto *written = new ElidedLabel(row.accessibleDescription(), this);
            written->setFont(shown[1].font);
            layout->addWidget(spoken, 0, Qt::AlignVCenter);
            layout->addWidget(arrow);
            layout->addWidget(written, 1, Qt::AlignVCenter);
            layout->addWidget(buttonPair(this), 0, Qt::AlignVCenter);
            texts = {spoken, written};
        }
    }

    static std::string describe(const QRect &rect) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(rect.x())
            .arg(rect.y())
            .arg(rect.width())
            .arg(rect.height())
            .toStdString();
    }
    static QString shownText(const QLabel *label) {
        if (const auto *elided = dynamic_cast<const ElidedLabel *>(label))
            return elided->shownText();
        return label->text();
    }

    QList<QLabel *> texts;
};

TEST_F(DictionarySectionsTest, PaintedRowsMatchARowOfLabelsAtEveryWidthLightAndDark) {
    setLists({{u"BU"_s, u"Business unit"_s},
              {u"a spoken form long enough to want much of the room"_s,
               u"and a written form far longer than the room a narrow window leaves for it, by far"_s},
              {hostile(), u"Don’t\ttab"_s}},
             {{u"my address"_s, u"1 Main Street\nSpringfield\nUSA"_s},
              {u"a cue long enough to wrap inside its frame of two hundred"_s, u"short"_s},
              {u"sig"_s, u"Best wishes, Ada Lovelace, Analytical Engines Ltd, with a text long enough to wrap "
                         u"onto a second line and then a third"_s},
              {hostile(), u"x"_s}});
    const QPalette light = QApplication::palette();
    // the last round turns dark with the rows already made
    for (const auto &[width, dark] : {std::pair{900, false}, {700, false}, {560, false}, {900, true}}) {
        SCOPED_TRACE(width);
        SCOPED_TRACE(dark ? "dark" : "light");
        open({width, 1400});
        if (dark) {
            QApplication::setPalette(ThemeTesting::darkPalette());
            settle();
        }
        QList<std::pair<PaintedRow *, bool>> rows;
        for (const Replacement &entry : store->settings().replacements)
            rows.append({dynamic_cast<PaintedRow *>(replacements().rowFor(entry.id())), false});
        for (const Snippet &entry : store->settings().snippets)
            rows.append({dynamic_cast<PaintedRow *>(snippets().rowFor(entry.id())), true});
        for (const auto &[row, snippet] : rows) {
            ASSERT_NE(row, nullptr);
            SCOPED_TRACE(row->accessibleName().toStdString());
            LabelRow labels(*row, snippet, appearance);
            labels.setGeometry(row->geometry());
            labels.show();
            settle();
            // the row asks its list for the same room
            EXPECT_EQ(row->height(), labels.heightForWidth(row->width()));
            EXPECT_EQ(row->minimumSizeHint(), labels.minimumSizeHint());
            const QList<PaintedRow::ShownText> shown = row->shownTexts();
            ASSERT_EQ(shown.size(), labels.texts.size());
            for (qsizetype i = 0; i < shown.size(); ++i) {
                EXPECT_EQ(shown[i].rect, labels.texts[i]->geometry())
                    << i << ": painted at " << LabelRow::describe(shown[i].rect) << ", the label at "
                    << LabelRow::describe(labels.texts[i]->geometry());
                EXPECT_EQ(shown[i].text, LabelRow::shownText(labels.texts[i])) << i;
            }
            EXPECT_EQ(row->grab().toImage(), labels.grab().toImage());
        }
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QApplication::setPalette(light);
}

// Only the written form keeps to one line: a long spoken form wraps, whole.
TEST_F(DictionarySectionsTest, ALongSpokenFormWraps) {
    const QString spoken = u"a spoken form long enough to want much of the room and then some more of it"_s;
    setLists({{spoken, u"and a written form far longer than the room a narrow window leaves for it, by far"_s}}, {});
    open({560, 1400});
    QWidget *row = replacements().rowFor(Replacement{spoken, {}}.id());
    ASSERT_NE(row, nullptr);
    const QList<PaintedRow::ShownText> shown = shownTexts(row);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(QString(shown[0].text).replace(u'\n', u' '), spoken);
    EXPECT_GE(shown[0].rect.height(), 2 * QFontMetrics(shown[0].font).lineSpacing());
    EXPECT_FALSE(shown[1].text.contains(u'\n')) << "the written form keeps to its line";
    EXPECT_LT(shown[1].rect.height(), 2 * QFontMetrics(shown[1].font).lineSpacing());
}

TEST_F(DictionarySectionsTest, BothSectionsWithAnEntryBeingEdited) {
    setLists(
        {{u"BU"_s, u"Business unit"_s},
         {u"deck"_s, u"slides"_s},
         {u"fyi"_s,
          u"for your information, written out in full so that the line runs on past the room the row has for it"_s}},
        {{u"my address"_s, u"1 Main Street\nSpringfield"_s},
         {u"my site"_s, u"https://example.com/in/ada"_s},
         {u"sign off"_s, u"Best wishes, Ada Lovelace, Analytical Engines Ltd, with a text long enough to wrap "
                         u"onto a second line, and then on and on into a third line that the row never shows, since it "
                         u"keeps to two lines at most"_s}});
    open({900, 1000});
    pressRow(replacements(), u"deck"_s, u"pencil"_s);
    // no caret blinking in the picture
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    settle();
    const QRect both = replacements().geometry().united(snippets().geometry());
    expectGolden(view->content()->grab(both).toImage(), u"dictionary-sections"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(view->content()->grab(both).toImage(), u"dictionary-sections-dark"_s);
}

} // namespace
