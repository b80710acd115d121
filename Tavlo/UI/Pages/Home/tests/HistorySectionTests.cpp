#include <QTest>

#include "Testing/UI/HomeFixture.h"

#include "Tavlo/UI/Controls/LiteralToolTip.h"
#include "Tavlo/UI/Controls/PageFrame.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Home/HistoryRow.h"
#include "Tavlo/UI/Pages/Home/HistorySection.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontMetrics>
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
        // the pointer starts off the rows, wherever an earlier case left it
        pointerAway();
        return *section;
    }

    HistoryRow &row(const HistoryItem &item) const {
        HistoryRow *found = section->rowFor(item.id);
        EXPECT_NE(found, nullptr) << item.text.toStdString();
        return *found;
    }

    // The row's context menu, as it pops up for a right click anywhere on the row (here on its text).
    QMenu &menuOf(HistoryRow &row) {
        const QPoint at = row.textRect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, row.mapToGlobal(at));
        QCoreApplication::sendEvent(&row, &event);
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

    // The copy button shows, and a click on it.
    static bool copyShown(const HistoryRow &row) { return !row.copyButtonRect().isEmpty(); }
    static void clickCopy(HistoryRow &row) {
        ASSERT_TRUE(copyShown(row));
        QTest::mouseClick(&row, Qt::LeftButton, {}, row.copyButtonRect().center());
    }

    // The pointer off the rows, wherever an earlier case left it.
    void pointerAway() const { QTest::mouseMove(section->searchField(), section->searchField()->rect().center()); }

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
    EXPECT_EQ(shown.shownText().split(u'\n').size(), 4);
    EXPECT_FALSE(shown.shownText().contains(u"five"_s));

    QTest::mouseMove(&shown, shown.rect().center());
    clickCopy(shown);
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
    pointerAway();
    EXPECT_FALSE(copyShown(shown));
    EXPECT_EQ(shown.buttons().name(0), u"Copy"_s);

    QTest::mouseMove(&shown, shown.rect().center());
    ASSERT_TRUE(shown.isHovered());
    ASSERT_TRUE(copyShown(shown));
    EXPECT_EQ(shown.buttons().toolTipAt(shown.copyButtonRect().center()), literalToolTip(u"Copy"_s));
    EXPECT_EQ(shown.copySymbol(), u"doc.on.doc"_s);
    clickCopy(shown);
    EXPECT_EQ(shown.copySymbol(), u"checkmark"_s);
    EXPECT_TRUE(shown.isCopied());
    // moving inside the row keeps it
    QTest::mouseMove(&shown, {5, 5});
    EXPECT_EQ(shown.copySymbol(), u"checkmark"_s);

    QTest::mouseMove(section->searchField(), section->searchField()->rect().center());
    EXPECT_FALSE(shown.isHovered());
    EXPECT_FALSE(copyShown(shown));
    QTest::mouseMove(&shown, shown.rect().center());
    EXPECT_TRUE(copyShown(shown));
    EXPECT_EQ(shown.copySymbol(), u"doc.on.doc"_s);

    // the menu's Copy copies without the checkmark
    choose(shown, u"Copy"_s);
    EXPECT_EQ(pasteboardText(), u"copy me"_s);
    EXPECT_FALSE(shown.isCopied());
    EXPECT_EQ(shown.copySymbol(), u"doc.on.doc"_s);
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
    EXPECT_TRUE(copyShown(hovered));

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
    clickCopy(*apple);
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
        EXPECT_EQ(shown.item().text, hostile());
        EXPECT_EQ(shown.shownText(), hostile());
        EXPECT_EQ(shown.transformNote(), c.transformShown);
        EXPECT_EQ(shown.appNote(), c.appShown);
    }
    EXPECT_TRUE(auditPlainText(*page));
}

// The entry's text is selected with the pointer as a selectable label's is, and the copy key
// copies what is selected (of the text as shown), not the whole entry.
TEST_F(HistorySectionTest, TheTextIsSelectedWithThePointerAndCopiedWithTheCopyKey) {
    const HistoryItem item = record({u"alpha beta gamma\ndelta epsilon"_s});
    const HistoryItem other = record({u"another entry"_s, 600});
    open();
    HistoryRow &shown = row(item);
    const QRect text = shown.textRect();
    const int line = QFontMetrics(Theme::font(13)).lineSpacing();
    // the rows' texts fill their place: its first line is at its top, the second one below
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(&shown, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), shown.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&shown, &move);
        QTest::mouseRelease(&shown, Qt::LeftButton, {}, to);
    };
    const QPoint firstStart(text.left() + 1, text.top() + line / 2);
    const QPoint secondStart(text.left() + 1, text.top() + line + line / 2);
    const QPoint secondEnd(text.right() - 1, secondStart.y());

    drag(secondStart, secondEnd);
    EXPECT_EQ(shown.selectedText(), u"delta epsilon"_s);
    drag(secondEnd, firstStart);
    EXPECT_EQ(shown.selectedText(), u"alpha beta gamma\ndelta epsilon"_s);
    EXPECT_TRUE(shown.hasFocus());
    // the copy key copies what is selected, not the whole entry
    drag(firstStart,
         {secondStart.x() + QFontMetrics(Theme::font(13)).horizontalAdvance(u"delta"_s) / 2, secondStart.y()});
    const QString selected = shown.selectedText();
    EXPECT_TRUE(selected.startsWith(u"alpha beta gamma\nd"_s)) << selected.toStdString();
    EXPECT_FALSE(selected.contains(u"epsilon"_s)) << selected.toStdString();

    desktop.pasteboard().write({PasteboardItem::text(u"before"_s)});
    QTest::keyClick(&shown, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(pasteboardText(), selected);

    // a double click takes the word under the pointer
    const QPoint inBeta(firstStart.x() + QFontMetrics(Theme::font(13)).horizontalAdvance(u"alpha be"_s),
                        firstStart.y());
    QTest::mouseDClick(&shown, Qt::LeftButton, {}, inBeta);
    // (a double click ends in a release, which QTest leaves out: a button left down would turn every
    // later pointer move into a drag)
    QTest::mouseRelease(&shown, Qt::LeftButton, {}, inBeta);
    EXPECT_EQ(shown.selectedText(), u"beta"_s);
    QTest::keyClick(&shown, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(pasteboardText(), u"beta"_s);

    // the selection goes when the focus moves on, and the copy key then copies nothing
    section->searchField()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(shown.selectedText(), QString());
    shown.setFocus(Qt::MouseFocusReason);
    QTest::keyClick(&shown, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(pasteboardText(), u"beta"_s);
    EXPECT_EQ(row(other).selectedText(), QString());
}

// To accessibility tools a row reads as its entry: the text as its name, the time and the notes
// as its description, and the copy button as a Button "Copy" that shows only with the pointer over
// the row.
TEST_F(HistorySectionTest, ARowReadsAsItsEntryToAccessibilityTools) {
    const HistoryItem item =
        record({hostile(), 60, HistoryItem::Kind::transform, u"original"_s, u"Friendly"_s, u"Thunderbird"_s});
    open();
    HistoryRow &shown = row(item);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&shown);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), hostile());
    const QString description = accessible->text(QAccessible::Description);
    EXPECT_TRUE(description.startsWith(shown.timeText())) << description.toStdString();
    EXPECT_TRUE(description.contains(u"Friendly"_s)) << description.toStdString();
    EXPECT_TRUE(description.contains(u"Thunderbird"_s)) << description.toStdString();

    ASSERT_EQ(accessible->childCount(), 1);
    QAccessibleInterface *copy = accessible->child(0);
    EXPECT_EQ(copy->role(), QAccessible::Button);
    EXPECT_EQ(copy->text(QAccessible::Name), u"Copy"_s);
    // the pointer leaves and comes in as the window system tells the row
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&shown, &leave);
    ASSERT_FALSE(shown.isHovered());
    EXPECT_TRUE(copy->state().invisible);
    const QPointF centre = QRectF(shown.rect()).center();
    QEnterEvent enter(centre, centre, shown.mapToGlobal(centre));
    QCoreApplication::sendEvent(&shown, &enter);
    ASSERT_TRUE(shown.isHovered());
    EXPECT_FALSE(copy->state().invisible);
    copy->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pasteboardText(), hostile());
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
