#include <QTest>

#include "Testing/UI/HomeFixture.h"

#include "Tavlo/UI/Controls/PageFrame.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Home/HistoryRow.h"
#include "Tavlo/UI/Pages/Home/HistorySection.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Qt::StringLiterals;
using HistoryItem = AppStore::HistoryItem;

class HistorySectionTest : public HomeTesting::HomePageTest {
protected:
    ~HistorySectionTest() override {
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    HistorySection &open() {
        page = std::make_unique<PageFrame>(ui.appearance);
        section = new HistorySection(*store, ui);
        page->addWidget(section);
        show(*page, {760, 900});
        return *section;
    }

    HistoryRow &row(const HistoryItem &item) const {
        HistoryRow *found = section->rowFor(item.id);
        EXPECT_NE(found, nullptr) << item.text.toStdString();
        return *found;
    }

    // The row's context menu, as it pops up for a right click anywhere on the row.
    QMenu &menuOf(HistoryRow &row) {
        QWidget *target = row.textLabel();
        const QPoint at = target->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QCoreApplication::sendEvent(target, &event);
        QMenu *menu = row.findChild<QMenu *>();
        EXPECT_NE(menu, nullptr);
        return *menu;
    }

    static QStringList titles(const QMenu &menu) {
        QStringList out;
        for (const QAction *action : menu.actions())
            out.append(action->isSeparator() ? u"---"_s : action->text());
        return out;
    }

    void choose(HistoryRow &row, const QString &title) {
        QMenu &menu = menuOf(row);
        for (QAction *action : menu.actions())
            if (action->text() == title) {
                action->trigger();
                menu.close();
                settle();
                return;
            }
        ADD_FAILURE() << "no menu entry " << title.toStdString();
    }

    QString historyFile() const {
        QFile file(store->folder() + u"/history.json"_s);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    // Whether history.json holds the item (ids are written upper-cased).
    bool saved(const HistoryItem &item) const {
        return historyFile().contains(item.id.toString(QUuid::WithoutBraces).toUpper());
    }

    // A note's text as shown; empty when the row has none or hides it.
    static QString noteOf(const HistoryRow &row, const PlainLabel *note) {
        return note && note->isVisibleTo(&row) ? note->fullText() : QString();
    }

    QString pasteboardText() { return desktop.pasteboard().text().value_or(QString()); }

    std::unique_ptr<PageFrame> page;
    HistorySection *section = nullptr;
};

TEST_F(HistorySectionTest, SaysWhyNothingIsListed) {
    struct Case {
        QStringList history;
        QString search;
        QString note;
        QStringList headings;
    };
    const Case cases[] = {
        {{}, {}, u"Nothing yet"_s, {}},
        {{}, u"x"_s, u"Nothing yet"_s, {}},
        {{}, u"   "_s, u"Nothing yet"_s, {}},
        {{u"hello"_s}, u"zzz"_s, u"No matches"_s, {}},
        {{u"hello"_s}, u" HELL\t"_s, {}, {u"TODAY"_s}},
        {{u"hello"_s}, u"  "_s, {}, {u"TODAY"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        store->clearHistory();
        for (const QString &text : c.history)
            record({text});
        open().searchField()->setText(c.search);
        EXPECT_EQ(section->emptyText(), c.note);
        EXPECT_EQ(section->headings(), c.headings);
    }
}

TEST_F(HistorySectionTest, DeletingTakesEmptyDaysAlongAndIsSavedAfterTheDelay) {
    const HistoryItem yesterday = record({u"from yesterday"_s, 86400});
    const HistoryItem today = record({u"from today"_s, 600});
    open();
    clock.advanceSeconds(1);
    ASSERT_EQ(section->headings(), (QStringList{u"TODAY"_s, u"YESTERDAY"_s}));
    ASSERT_TRUE(saved(yesterday));

    choose(row(yesterday), u"Delete"_s);
    EXPECT_EQ(section->headings(), QStringList{u"TODAY"_s});
    EXPECT_EQ(section->rowFor(yesterday.id), nullptr);
    EXPECT_EQ(store->history(), QList<HistoryItem>{today});
    clock.advanceSeconds(0.39);
    EXPECT_TRUE(saved(yesterday));
    clock.advanceSeconds(0.02);
    EXPECT_FALSE(saved(yesterday));
    EXPECT_TRUE(saved(today));

    choose(row(today), u"Delete"_s);
    EXPECT_EQ(section->emptyText(), u"Nothing yet"_s);
    EXPECT_TRUE(section->headings().isEmpty());
    clock.advanceSeconds(0.4);
    EXPECT_EQ(historyFile().toUtf8(), AppStore::historyFileBytes({}));
}

TEST_F(HistorySectionTest, ShowsFourLinesButCopiesTheWholeText) {
    const QString six = u"one\ntwo\nthree\nfour\nfive\nsix"_s;
    const HistoryItem item = record({six});
    open();
    HistoryRow &shown = row(item);
    EXPECT_EQ(shown.textLabel()->text().split(u'\n').size(), 4);
    EXPECT_FALSE(shown.textLabel()->text().contains(u"five"_s));

    QTest::mouseMove(&shown, shown.rect().center());
    ASSERT_TRUE(shown.copyButton()->isVisible());
    QTest::mouseClick(shown.copyButton(), Qt::LeftButton);
    EXPECT_EQ(pasteboardText(), six);

    desktop.pasteboard().write({PasteboardItem::text(u"something else"_s)});
    choose(shown, u"Copy"_s);
    EXPECT_EQ(pasteboardText(), six);
}

TEST_F(HistorySectionTest, TheMenuOffersTheOriginalOnlyWhenThereIsOne) {
    const HistoryItem plain = record({u"as typed"_s});
    const HistoryItem cleaned = record({u"Cleaned up."_s, 60, HistoryItem::Kind::dictation, u"um cleaned up"_s});
    open();
    EXPECT_EQ(titles(menuOf(row(plain))), (QStringList{u"Copy"_s, u"---"_s, u"Delete"_s}));
    EXPECT_EQ(titles(menuOf(row(cleaned))), (QStringList{u"Copy"_s, u"Copy Original"_s, u"---"_s, u"Delete"_s}));
    choose(row(cleaned), u"Copy Original"_s);
    EXPECT_EQ(pasteboardText(), u"um cleaned up"_s);
}

TEST_F(HistorySectionTest, TheCheckmarkStaysUntilThePointerLeaves) {
    const HistoryItem item = record({u"copy me"_s});
    open();
    HistoryRow &shown = row(item);
    QuietButton *button = shown.copyButton();
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(button->toolTip(), u"Copy"_s);

    QTest::mouseMove(&shown, shown.rect().center());
    ASSERT_TRUE(shown.isHovered());
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->symbol(), u"doc.on.doc"_s);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->symbol(), u"checkmark"_s);
    EXPECT_TRUE(shown.isCopied());
    // moving inside the row keeps it
    QTest::mouseMove(&shown, {5, 5});
    EXPECT_EQ(button->symbol(), u"checkmark"_s);

    QTest::mouseMove(section->searchField(), section->searchField()->rect().center());
    EXPECT_FALSE(shown.isHovered());
    EXPECT_FALSE(button->isVisible());
    QTest::mouseMove(&shown, shown.rect().center());
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->symbol(), u"doc.on.doc"_s);

    // the menu's Copy copies without the checkmark
    choose(shown, u"Copy"_s);
    EXPECT_EQ(pasteboardText(), u"copy me"_s);
    EXPECT_FALSE(shown.isCopied());
    EXPECT_EQ(button->symbol(), u"doc.on.doc"_s);
}

TEST_F(HistorySectionTest, RowsAreKeptThroughNewItemsSearchesAndHover) {
    QList<HistoryItem> items;
    for (int i = 0; i < 5; ++i)
        items.append(record({u"the quick brown fox jumps, take %1"_s.arg(i), 600.0 * (5 - i)}));
    open();
    ASSERT_EQ(section->rowsMade(), 5);
    HistoryRow &hovered = row(items[2]);
    QTest::mouseMove(&hovered, hovered.rect().center());
    ASSERT_TRUE(hovered.isHovered());
    QList<HistoryRow *> before;
    for (const HistoryItem &item : items)
        before.append(section->rowFor(item.id));

    record({u"the quick brown fox jumps again"_s, 1});
    settle();
    EXPECT_EQ(section->rowsMade(), 6);
    EXPECT_TRUE(hovered.isHovered());
    EXPECT_TRUE(hovered.copyButton()->isVisible());

    TextField *field = section->searchField();
    field->setFocus();
    QTest::keyClicks(field, u"the quick brown fox "_s);
    settle();
    EXPECT_EQ(section->rowsMade(), 6);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->cursorPosition(), 20);
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(section->rowFor(items[i].id), before[i]);
}

TEST_F(HistorySectionTest, ASearchThatNarrowsAndWidensAgainMakesNoRows) {
    const HistoryItem older = record({u"banana bread"_s, 86400});
    const HistoryItem first = record({u"apple pie"_s, 1200});
    const HistoryItem second = record({u"apple tart"_s, 600});
    open();
    ASSERT_EQ(section->rowsMade(), 3);
    const QPointer<HistoryRow> apple = section->rowFor(first.id);
    QTest::mouseMove(apple, apple->rect().center());
    ASSERT_TRUE(apple->isHovered());
    QTest::mouseClick(apple->copyButton(), Qt::LeftButton);
    ASSERT_TRUE(apple->isCopied());

    TextField *field = section->searchField();
    field->setText(u"banana"_s);
    settle();
    EXPECT_EQ(section->headings(), QStringList{u"YESTERDAY"_s});
    EXPECT_EQ(section->rowFor(first.id), nullptr);
    field->setText(u"a"_s);
    settle();
    EXPECT_EQ(section->headings(), (QStringList{u"TODAY"_s, u"YESTERDAY"_s}));
    EXPECT_EQ(section->rowFor(first.id), apple.data());
    EXPECT_TRUE(apple->isVisibleTo(section));
    EXPECT_FALSE(apple->isCopied()); // hidden, it left the pointer: the checkmark went
    EXPECT_EQ(section->rowsMade(), 3);

    // an item deleted while the search hides it does not come back
    field->setText(u"banana"_s);
    settle();
    store->deleteHistory(first);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(apple.isNull());
    field->clear();
    settle();
    EXPECT_EQ(section->rowFor(first.id), nullptr);
    EXPECT_NE(section->rowFor(second.id), nullptr);
    EXPECT_NE(section->rowFor(older.id), nullptr);
    EXPECT_EQ(section->headings(), (QStringList{u"TODAY"_s, u"YESTERDAY"_s}));
}

TEST_F(HistorySectionTest, RowNotesNameTheTransformAndTheApplication) {
    struct Case {
        const char *what;
        HistoryItem::Kind kind;
        std::optional<QString> transform, app;
        QString transformShown, appShown;
    };
    const Case cases[] = {
        {"dictation", HistoryItem::Kind::dictation, std::nullopt, std::nullopt, {}, {}},
        {"dictation in an app", HistoryItem::Kind::dictation, std::nullopt, u"Gedit"_s, {}, u"Gedit"_s},
        {"named transform", HistoryItem::Kind::transform, u"Friendly"_s, std::nullopt, u"Friendly"_s, {}},
        {"unnamed transform", HistoryItem::Kind::transform, std::nullopt, u"Kate"_s, u"Transform"_s, u"Kate"_s},
        {"hostile names", HistoryItem::Kind::transform, hostile(), hostile(), hostile(), hostile()},
    };
    QList<HistoryItem> items;
    for (const Case &c : cases)
        items.append(record({hostile(), 60, c.kind, std::nullopt, c.transform, c.app}));
    open();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        HistoryRow &shown = row(items[i]);
        EXPECT_EQ(shown.textLabel()->fullText(), hostile());
        EXPECT_EQ(noteOf(shown, shown.transformLabel()), c.transformShown);
        EXPECT_EQ(noteOf(shown, shown.appLabel()), c.appShown);
    }
    EXPECT_TRUE(auditPlainText(*page));
}

TEST_F(HistorySectionTest, GroupedHistoryGolden) {
    record({u"Remind me to send the invoice on Friday."_s, 86400 + 1800, HistoryItem::Kind::dictation, std::nullopt,
            std::nullopt, u"Thunderbird"_s});
    record({u"Thanks so much for the quick reply! I'll take a look this afternoon and get back to you."_s, 5400,
            HistoryItem::Kind::transform, u"thx, will look later"_s, u"Friendly"_s, u"Slack"_s});
    record({u"The build is green again, merging now."_s, 600, HistoryItem::Kind::dictation, std::nullopt, std::nullopt,
            u"Terminal"_s});
    open();
    // no hover (the pointer may rest where an earlier case left it), no caret
    for (HistoryRow *shown : section->findChildren<HistoryRow *>())
        QTest::mouseMove(shown, shown->rect().center());
    QTest::mouseMove(section->searchField(), section->searchField()->rect().center());
    section->searchField()->clearFocus();
    settle();
    const int bottom = section->mapTo(page.get(), QPoint(0, section->height())).y();
    expectGolden(render(*page).copy(0, 0, page->width(), bottom + 16), u"home-history-light"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*page).copy(0, 0, page->width(), bottom + 16), u"home-history-dark"_s);
}

} // namespace
