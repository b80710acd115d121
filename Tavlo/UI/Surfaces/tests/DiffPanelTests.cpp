#include <QTest>

#include "Tavlo/UI/Surfaces/DiffPanel.h"

#include "Indicators/NotchIndicator.h"
#include "Indicators/NotchView.h"
#include "Platform/Sim/SimDesktop.h"
#include "Testing/Images/ImageCompare.h"
#include "Testing/ManualClock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using ChangesLayout::DiffRun;
using ChangesLayout::Item;
using Style = ChangesLayout::DiffRun::Style;

AppStore::Change change(QString original, QString result, QString transform = u"Polish"_s) {
    AppStore::Change c;
    c.transformID = u"polish-id"_s;
    c.transform = std::move(transform);
    c.original = std::move(original);
    c.result = std::move(result);
    return c;
}

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(DiffPanelTitle, CountsTheChangeRegions) {
    const struct {
        QString original, result, title;
    } cases[] = {
        {u"same words"_s, u"same words"_s, u"0 changes"_s},
        {u"the quick fox"_s, u"the fast fox"_s, u"1 change"_s},
        {u"a quick brown fox"_s, u"a fast brown dog"_s, u"2 changes"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        EXPECT_EQ(DiffPanel::title(change(c.original, c.result)), c.title);
    }
}

// ---- the diff text

TEST(ChangesDiffRuns, EachSegmentGivesItsCoreAndTail) {
    using S = WordDiff::Segment;
    using K = WordDiff::Kind;
    const struct {
        const char *name;
        QList<S> segments;
        QList<DiffRun> runs;
    } cases[] = {
        {"a replaced word without white space gets a one-space tail",
         {{K::removed, u"quick"_s}, {K::added, u"fast"_s}},
         {{Style::removedCore, u"quick"_s}, {Style::tail, u" "_s}, {Style::addedCore, u"fast"_s}}},
        {"equal texts are one same run", {{K::same, u"all the same "_s}}, {{Style::same, u"all the same "_s}}},
        {"a removed word keeps its own space, no extra one",
         {{K::same, u"a "_s}, {K::removed, u"word "_s}, {K::same, u"b"_s}},
         {{Style::same, u"a "_s}, {Style::removedCore, u"word"_s}, {Style::tail, u" "_s}, {Style::same, u"b"_s}}},
        {"an added word keeps its tail, never an extra one",
         {{K::added, u"new\n"_s}, {K::removed, u"old"_s}},
         {{Style::addedCore, u"new"_s}, {Style::tail, u"\n"_s}, {Style::removedCore, u"old"_s}}},
        {"a removal not followed by an addition gets no space",
         {{K::removed, u"gone"_s}, {K::same, u"kept"_s}},
         {{Style::removedCore, u"gone"_s}, {Style::same, u"kept"_s}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChangesLayout::runs(c.segments), c.runs);
    }
}

TEST(ChangesDiffRuns, TheStylesLookAsDesigned) {
    const auto white = [](double a) { return QColor::fromRgbF(1, 1, 1, float(a)); };
    const struct {
        Style style;
        QColor foreground;
        std::optional<QColor> background;
        bool struck;
    } cases[] = {
        {Style::same, white(0.92), std::nullopt, false},
        {Style::tail, white(0.92), std::nullopt, false},
        {Style::removedCore, white(0.4), white(0.07), true},
        {Style::addedCore, white(1), QColor::fromRgbF(0.13f, 0.4f, 0.29f), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.style).toStdString());
        const QTextCharFormat format = ChangesLayout::format(c.style);
        EXPECT_EQ(format.foreground().color(), c.foreground);
        if (c.background)
            EXPECT_EQ(format.background().color(), *c.background);
        else
            EXPECT_EQ(format.background().style(), Qt::NoBrush);
        EXPECT_EQ(format.fontStrikeOut(), c.struck);
    }
}

TEST(ChangesDiffRuns, TheDocumentHoldsTheRunsWithTheirFormats) {
    const QList<DiffRun> runs = ChangesLayout::runs(WordDiff::diff(u"the quick fox"_s, u"the fast fox"_s));
    QTextDocument document;
    ChangesLayout::fill(document, runs);
    QString joined;
    QList<DiffRun> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const auto style =
                std::find_if(EnumTable<Style>::cases.begin(), EnumTable<Style>::cases.end(), [&](const auto &pair) {
                    return ChangesLayout::format(pair.first) == fragment.charFormat();
                });
            ASSERT_NE(style, EnumTable<Style>::cases.end()) << fragment.text().toStdString();
            found.append({style->first, fragment.text()});
        }
    }
    for (const DiffRun &run : runs)
        joined += run.text;
    // Same-styled neighbours (a tail after a same run) share a fragment.
    QList<DiffRun> merged;
    for (const DiffRun &run : runs) {
        const bool sameLook =
            !merged.isEmpty() && ChangesLayout::format(merged.last().style) == ChangesLayout::format(run.style);
        if (sameLook)
            merged.last().text += run.text;
        else
            merged.append(run);
    }
    EXPECT_EQ(found.size(), merged.size());
    for (qsizetype i = 0; i < std::min(found.size(), merged.size()); ++i)
        EXPECT_EQ(found.at(i).text, merged.at(i).text);
    EXPECT_EQ(document.toPlainText(), joined);
}

// ---- the button row

TEST(ChangesButtonRow, FollowsUndoAndSettings) {
    const struct {
        bool canUndo, configure;
        QList<Item> items;
    } cases[] = {
        {false, false, {Item::copyResult, Item::copyOriginal, Item::spacer}},
        {false, true, {Item::copyResult, Item::copyOriginal, Item::settings, Item::spacer}},
        {true, false, {Item::copyResult, Item::spacer, Item::undo}},
        {true, true, {Item::copyResult, Item::settings, Item::spacer, Item::undo}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.canUndo << c.configure);
        EXPECT_EQ(ChangesLayout::buttonRow(c.canUndo, c.configure), c.items);
    }
}

class ChangesViewTest : public ::testing::Test {
protected:
    ~ChangesViewTest() override { flushDeletes(); }
    ManualClock clock;
    SimDesktop desktop{clock};
};

TEST_F(ChangesViewTest, TheBodyHasTheRowsButtons) {
    ChangesBody withUndo(
        desktop, change(u"a"_s, u"b"_s), true, [] {}, [] {}, 440, {});
    ASSERT_NE(withUndo.button(Item::undo), nullptr);
    EXPECT_EQ(withUndo.button(Item::undo)->text(), u"Undo"_s);
    EXPECT_EQ(withUndo.button(Item::undo)->toolTip(), u"Put the original text back"_s);
    EXPECT_EQ(withUndo.button(Item::copyOriginal), nullptr);
    EXPECT_NE(withUndo.button(Item::settings), nullptr);

    ChangesCard card(
        desktop, change(u"a"_s, u"b"_s), false, [] {}, [] {}, [] {});
    EXPECT_EQ(card.body().button(Item::settings), nullptr) << "the card's header carries settings";
    EXPECT_EQ(card.width(), 460);
    EXPECT_EQ(card.settingsButton().size(), QSize(26, 26));
}

TEST_F(ChangesViewTest, CopyingMarksWhatWasCopied) {
    ChangesBody body(desktop, change(u"old text"_s, u"new text"_s), false, {}, [] {}, 440, {});
    EXPECT_EQ(body.copied(), ChangesBody::Copied::none);
    auto *copyResult = static_cast<RoundButton *>(body.button(Item::copyResult));
    auto *copyOriginal = static_cast<RoundButton *>(body.button(Item::copyOriginal));
    EXPECT_EQ(copyResult->symbol(), u"doc.on.doc"_s);
    EXPECT_EQ(copyOriginal->symbol(), u"doc.plaintext"_s);

    copyResult->click();
    EXPECT_EQ(desktop.text(), u"new text"_s);
    EXPECT_EQ(body.copied(), ChangesBody::Copied::result);
    EXPECT_EQ(copyResult->symbol(), u"checkmark"_s);
    EXPECT_EQ(copyOriginal->symbol(), u"doc.plaintext"_s);

    copyOriginal->click();
    EXPECT_EQ(desktop.text(), u"old text"_s);
    EXPECT_EQ(copyResult->symbol(), u"doc.on.doc"_s);
    EXPECT_EQ(copyOriginal->symbol(), u"checkmark"_s);
}

TEST_F(ChangesViewTest, TheDiffTextIsSelectableAndBounded) {
    ChangesBody shortBody(desktop, change(u"a b"_s, u"a c"_s), false, {}, [] {}, 440, {});
    EXPECT_TRUE(shortBody.text().isReadOnly());
    EXPECT_TRUE(shortBody.text().textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_LT(shortBody.text().height(), 60);
    QString longText;
    for (int i = 0; i < 400; ++i)
        longText += u"word "_s;
    ChangesBody longBody(desktop, change(longText, longText + u"more"_s), false, {}, [] {}, 440, {});
    EXPECT_EQ(longBody.text().height(), 220);
}

// The text is read-only: focused, it shows no caret, and the keys that select and copy still work.
TEST_F(ChangesViewTest, TheFocusedDiffShowsNoCaretAndCopies) {
    ChangesBody body(desktop, change(u"old text"_s, u"new text"_s), false, {}, [] {}, 440, {});
    body.show();
    QTextEdit &text = body.text();
    const QImage unfocused = text.viewport()->grab().toImage();
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&text, &focusIn);
    EXPECT_EQ(text.viewport()->grab().toImage(), unfocused) << "a caret was drawn";

    QTest::keyClick(&text, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(text.textCursor().selectedText(), text.toPlainText());
    EXPECT_FALSE(text.toPlainText().isEmpty());
}

// ---- placement

TEST(ChangesPlacement, FollowsTheAnchorAndStaysInside) {
    const Screen notched = SimDesktop::notchedScreen(); // visible frame (0, 0, 1512, 950)
    Screen small;
    small.frame = QRectF(0, 0, 1512, 982);
    small.visibleFrame = QRectF(0, 0, 1512, 944);
    const Screen right = SimDesktop::plainScreen({1512, 0});
    const struct {
        const char *name;
        QList<Screen> screens;
        std::optional<QRectF> anchor;
        QPointF pointer;
        QSizeF size;
        std::optional<QPointF> origin;
    } cases[] = {
        {"no room above: below, clamped 8 inside",
         {small},
         QRectF(622, 946, 268, 36),
         {},
         {460, 200},
         QPointF(526, 736)},
        {"room above the anchor", {small}, QRectF(600, 100, 300, 40), {}, {460, 200}, QPointF(520, 148)},
        {"anchor at the left edge", {small}, QRectF(0, 100, 40, 40), {}, {460, 200}, QPointF(8, 148)},
        {"no anchor: bottom centre of the screen under the pointer",
         {notched, right},
         std::nullopt,
         {2000, 500},
         {460, 200},
         QPointF(1512 + 960 - 230, 24)},
        {"larger than the visible frame: the upper bound wins",
         {small},
         std::nullopt,
         {10, 10},
         {1600, 1000},
         QPointF(1512 - 1600 - 8, 944 - 1000 - 8)},
        {"no screen", {}, std::nullopt, {10, 10}, {460, 200}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Screen> main =
            c.screens.isEmpty() ? std::nullopt : std::optional<Screen>(c.screens.front());
        EXPECT_EQ(ChangesLayout::placement(c.size, c.anchor, c.pointer, c.screens, main), c.origin);
    }
}

// ---- presentation and closing

class FakeNotch : public NotchControls {
public:
    bool accepts = true;
    QPointer<QWidget> card;
    QString title;
    int closes = 0;

    bool openChanges(QWidget *widget, const QString &heading) override {
        if (!accepts)
            return false;
        delete card;
        card = widget;
        title = heading;
        return true;
    }
    bool isShowingChanges() const override { return !card.isNull(); }
    void closeChanges() override {
        ++closes;
        delete card;
    }
    void watchPointer() override {}
    void openQuickSettings() override {}
    void setStaysOpen(bool) override {}
    bool show(Mode) override { return false; }
    std::optional<QRectF> frame() const override { return std::nullopt; }
    ~FakeNotch() override { delete card; }
};

class DiffPanelTest : public ChangesViewTest {
protected:
    DiffPanelTest() {
        Screen screen;
        screen.frame = QRectF(0, 0, 1512, 982);
        screen.visibleFrame = QRectF(0, 0, 1512, 944);
        desktop.setScreens({screen});
        panel.anchor = [] { return std::optional<QRectF>(QRectF(622, 946, 268, 36)); };
    }
    ~DiffPanelTest() override { panel.close(); }

    void pressAt(QPointF location) {
        desktop.movePointer(location);
        desktop.click();
        QCoreApplication::sendPostedEvents();
        flushDeletes();
    }

    FakeNotch notch; // outlives the panel, which closes its card when it goes
    DiffPanel panel{desktop, ScreenSpace(QRectF(0, 0, 1512, 982))};
};

TEST_F(DiffPanelTest, TheNotchCardComesFirstAndTheWindowIsTheFallback) {
    panel.notch = &notch;
    panel.show(change(u"the quick fox"_s, u"the fast fox"_s));
    EXPECT_EQ(panel.panel(), nullptr);
    ASSERT_NE(notch.card, nullptr);
    EXPECT_EQ(notch.title, u"1 change"_s);
    EXPECT_EQ(notch.card->width(), 440);
    EXPECT_TRUE(panel.isVisible());
    panel.close();
    EXPECT_FALSE(panel.isVisible());

    notch.accepts = false;
    panel.show(change(u"the quick fox"_s, u"the fast fox"_s));
    ASSERT_NE(panel.panel(), nullptr);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(desktop.focusOwner(), panel.panel()->windowHandle());
    // Below the anchor at the top, clamped 8 inside the visible frame's top.
    const QRectF frame = panel.panel()->frame();
    EXPECT_EQ(frame.size(), QSizeF(panel.card()->sizeHint()));
    EXPECT_EQ(frame.topLeft(), QPointF(526, 944 - 8 - frame.height()));
}

TEST_F(DiffPanelTest, ShowingAgainKeepsOnePresentation) {
    panel.show(change(u"a"_s, u"b"_s));
    QPointer<KeyPanel> first = panel.panel();
    panel.show(change(u"c"_s, u"d"_s));
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(panel.panel(), nullptr);
    EXPECT_EQ(panel.card()->body().copied(), ChangesBody::Copied::none);
    // One monitor: a press outside closes the second window, and nothing is left to close.
    pressAt({10, 10});
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(DiffPanelTest, EscapeAndClicksElsewhereClose) {
    panel.close(); // nothing open: harmless
    panel.show(change(u"a"_s, u"b"_s));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(panel.panel(), &escape);
    flushDeletes();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(desktop.focusOwner(), nullptr) << "the focus went back";

    panel.show(change(u"a"_s, u"b"_s));
    pressAt(panel.panel()->frame().center());
    EXPECT_TRUE(panel.isVisible()) << "a press inside is the window's own";
    pressAt({10, 10});
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(DiffPanelTest, TheSettingsButtonClosesThenConfigures) {
    QStringList calls;
    panel.configure = [&](const QString &id) { calls.append((panel.isVisible() ? u"open "_s : u"closed "_s) + id); };
    panel.canUndo = [](const AppStore::Change &) { return true; };
    panel.undo = [&](const AppStore::Change &c) { calls.append(u"undo "_s + c.original); };
    panel.show(change(u"a"_s, u"b"_s));
    panel.card()->body().button(Item::undo)->click();
    panel.card()->settingsButton().click();
    flushDeletes();
    EXPECT_EQ(calls, (QStringList{u"undo a"_s, u"closed polish-id"_s}));
}

// The notch path against the real notch indicator on a notched screen: the body drops out of
// the notch, which then holds the focus and closes the card on Escape or a press elsewhere.
class DiffPanelNotchTest : public ChangesViewTest {
protected:
    DiffPanelNotchTest() {
        // before the first card: the notch keeps the fonts it made first
        ImageCompare::pinTestFont();
        desktop.setScreens({SimDesktop::notchedScreen()});
        desktop.movePointer({756, 500});
        panel.notch = &notch;
    }
    ~DiffPanelNotchTest() override { panel.close(); }

    bool showingChanges() const { return notch.scene.mode().kind() == NotchMode::Kind::changes; }
    QWindow *notchWindow() const { return notch.panel() ? notch.panel()->windowHandle() : nullptr; }
    void pressAt(QPointF location) {
        desktop.movePointer(location);
        desktop.click();
        QCoreApplication::sendPostedEvents();
        flushDeletes();
    }

    FrameTicker ticker{clock};
    NotchIndicator notch{desktop, clock, ticker, ScreenSpace(QRectF(0, 0, 1512, 982))};
    DiffPanel panel{desktop, ScreenSpace(QRectF(0, 0, 1512, 982))};
};

TEST_F(DiffPanelNotchTest, TheBodyDropsOutOfTheNotchWhichClosesIt) {
    QStringList configured;
    panel.configure = [&](const QString &id) { configured.append(id); };
    panel.show(change(u"the quick fox"_s, u"the fast fox"_s));
    EXPECT_EQ(panel.panel(), nullptr) << "no floating window";
    EXPECT_EQ(notch.scene.mode(), NotchMode::changes(u"1 change"_s));
    auto *body = dynamic_cast<ChangesBody *>(notch.scene.card());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->width(), 440);
    EXPECT_EQ(body->text().toPlainText(), u"the quick fast fox"_s);
    EXPECT_NE(body->button(Item::settings), nullptr) << "the notch card has no header: settings sit in the row";
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(desktop.focusOwner(), notchWindow());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(notch.panel(), &escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(desktop.focusOwner(), nullptr) << "the focus went back";

    panel.show(change(u"a"_s, u"b"_s));
    ASSERT_TRUE(showingChanges());
    pressAt({100, 100});
    EXPECT_FALSE(panel.isVisible()) << "a press elsewhere";

    panel.show(change(u"a"_s, u"b"_s));
    ASSERT_TRUE(showingChanges());
    panel.show(change(u"c"_s, u"d"_s));
    body = dynamic_cast<ChangesBody *>(notch.scene.card());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text().toPlainText(), u"c d"_s) << "a second show replaces the card";
    body->button(Item::settings)->click();
    flushDeletes();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(configured, QStringList{u"polish-id"_s});

    panel.show(change(u"a"_s, u"b"_s));
    panel.close();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(notch.scene.mode().kind(), NotchMode::Kind::folded);
}

// The card under the notch is as wide as the body is laid out, so the row's buttons sit inside
// the black shape at every length of text; the look of both.
TEST_F(DiffPanelNotchTest, TheCardHoldsItsButtonsAtEveryLength) {
    ASSERT_TRUE(ImageCompare::pinTestFont());
    panel.canUndo = [](const AppStore::Change &) { return true; };
    const struct {
        const char *golden;
        AppStore::Change change;
    } cases[] = {
        {"changes-notch-card-short.png", change(u"teh"_s, u"the"_s)},
        {"changes-notch-card-long.png",
         change(QStringList(60, u"Their is a quick brown fox that jump over the lazy dog."_s).join(u' '),
                QStringList(60, u"There is a fast brown fox that jumps over the lazy dog."_s).join(u' '))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.golden);
        panel.show(c.change);
        ASSERT_TRUE(showingChanges());
        auto *body = dynamic_cast<ChangesBody *>(notch.scene.card());
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(notch.scene.cardSize().width(), body->width());
        for (int i = 0; i < 90; ++i) { // a second and a half of frames: the drop has settled
            clock.advance(FrameTicker::period);
            QCoreApplication::processEvents();
        }
        QWidget &view = *notch.view();
        const QRegion shown = body->mask().isEmpty() ? QRegion(body->rect()) : body->mask();
        for (const Item item : {Item::copyResult, Item::settings, Item::undo}) {
            SCOPED_TRACE(toString(item).toStdString());
            QAbstractButton *button = body->button(item);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisibleTo(body));
            const QRect inBody(button->mapTo(body, QPoint()), button->size());
            EXPECT_EQ(shown.intersected(inBody), QRegion(inBody)) << "the whole button shows inside the card";
        }
        EXPECT_EQ(body->text().verticalScrollBar()->value(), 0) << "a long diff shows its start";
        // Settled, the card's fade is at full opacity; QWidget::render draws a child with an
        // effect at twice its offset from the widget rendered, so the fade goes first.
        body->setGraphicsEffect(nullptr);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, {}, {}, QWidget::DrawChildren);
        const QRect card = body->geometry().adjusted(-20, -int(notch.scene.notch().height()), 20, 8);
        EXPECT_TRUE(ImageCompare::matchesGolden(
            image.copy(card), QStringLiteral(TAVLO_TEST_DATA "/") + QLatin1String(c.golden), {3, 0.002}));
        panel.close();
    }
}

TEST_F(DiffPanelNotchTest, ANotchThatCantShowTheCardLeavesItToTheWindow) {
    const struct {
        const char *name;
        std::function<void()> arrange;
    } cases[] = {
        {"no housing on the screen", [this] { desktop.setScreens({SimDesktop::plainScreen()}); }},
        {"no compositor", [this] { desktop.setCompositing(false); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setScreens({SimDesktop::notchedScreen()});
        desktop.setCompositing(true);
        c.arrange();
        panel.show(change(u"a"_s, u"b"_s));
        EXPECT_FALSE(showingChanges());
        EXPECT_EQ(notch.scene.card(), nullptr) << "the refused body is not kept by the notch";
        ASSERT_NE(panel.panel(), nullptr);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(desktop.focusOwner(), panel.panel()->windowHandle());
        panel.close();
        flushDeletes();
    }
}

// ---- outside text stays text

class RecordingDocument : public QTextDocument {
public:
    QList<QUrl> requested;

protected:
    QVariant loadResource(int type, const QUrl &name) override {
        requested.append(name);
        return QTextDocument::loadResource(type, name);
    }
};

TEST_F(ChangesViewTest, MarkupInTheTextsIsShownLiterally) {
    const QString original = u"<img src=\"x\"> &amp; <b>bold</b>"_s;
    RecordingDocument document;
    ChangesLayout::fill(document, ChangesLayout::runs(WordDiff::diff(original, u"plain"_s)));
    document.setTextWidth(400);
    (void)document.size();
    EXPECT_TRUE(document.toPlainText().contains(original)) << document.toPlainText().toStdString();
    EXPECT_TRUE(document.requested.isEmpty());

    ChangesBody body(
        desktop, change(original, u"plain"_s, u"<b>x</b> &amp;"_s), false, [] {}, [] {}, 440, {});
    EXPECT_TRUE(body.text().toPlainText().contains(original));
    const QString tip = body.button(Item::settings)->toolTip();
    EXPECT_EQ(tip, u"<qt>&lt;b&gt;x&lt;/b&gt; &amp;amp; settings"_s);
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), u"<b>x</b> &amp; settings"_s);
}

} // namespace

namespace {

QImage render(QWidget &widget, QColor background) {
    widget.adjustSize();
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

TEST_F(ChangesViewTest, TheCardsLookAsDesigned) {
    ASSERT_TRUE(ImageCompare::pinTestFont());
    const AppStore::Change shown = change(u"Their is a quick brown fox that jump over the lazy dog."_s,
                                          u"There is a fast brown fox that jumps over the lazy dog."_s);
    const struct {
        const char *golden;
        bool canUndo;
    } cards[] = {{"changes-card.png", false}, {"changes-card-undo.png", true}};
    for (const auto &c : cards) {
        SCOPED_TRACE(c.golden);
        ChangesCard card(
            desktop, shown, c.canUndo, [] {}, [] {}, [] {});
        EXPECT_TRUE(ImageCompare::matchesGolden(
            render(card, Qt::transparent), QStringLiteral(TAVLO_TEST_DATA "/") + QLatin1String(c.golden), {2, 0.002}));
    }
    // The notch draws the black shape behind its card.
    ChangesBody body(
        desktop, shown, true, [] {}, [] {}, 440, QMargins(18, 8, 18, 16));
    EXPECT_TRUE(
        ImageCompare::matchesGolden(render(body, Qt::black), TAVLO_GOLDEN("changes-notch-body.png"), {2, 0.002}));
}

} // namespace
