#include "Tavlo/UI/Controls/Popover.h"
#include "Tavlo/UI/Controls/SheetHost.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Testing/UI/UiFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A window with a field, a button beside it and an anchor button wherever the case puts it.
class PopoverTest : public Testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = std::make_unique<QWidget>();
        field = new QLineEdit(window.get());
        field->setGeometry(20, 200, 160, 26);
        other = new QPushButton(u"Other"_s, window.get());
        other->setGeometry(20, 240, 100, 28);
        anchor = new QPushButton(u"Anchor"_s, window.get());
        anchor->setGeometry(310, 20, 80, 28);
        show(*window, {400, 320});
    }

    // Content with a field of its own, so the focus has somewhere to go.
    static QWidget *content() {
        auto *widget = new QWidget;
        auto *layout = new QVBoxLayout(widget);
        layout->addWidget(new QLineEdit);
        return widget;
    }

    Popover *open(Popover::Edge edge = Popover::Edge::below, QSize size = {240, 140}) {
        Popover *popover = Popover::show(content(), anchor, edge, size);
        settle();
        return popover;
    }

    std::unique_ptr<QWidget> window;
    QLineEdit *field = nullptr;
    QPushButton *other = nullptr;
    QPushButton *anchor = nullptr;
};

struct PlacementCase {
    const char *name;
    QRect anchor;
    Popover::Edge edge;
    QPoint tip; // where the arrow must point, window coordinates
};

TEST_F(PopoverTest, StaysInsideTheWindowWithTheArrowOnTheAnchor) {
    const PlacementCase cases[] = {
        {"below, at the right edge", {310, 20, 80, 28}, Popover::Edge::below, {350, 48}},
        {"below, at the left edge", {10, 20, 80, 28}, Popover::Edge::below, {50, 48}},
        {"above, near the bottom", {150, 280, 100, 28}, Popover::Edge::above, {200, 279}},
        {"trailing, near the top", {20, 12, 40, 40}, Popover::Edge::trailing, {60, 32}},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        anchor->setGeometry(c.anchor);
        QPointer<Popover> popover = open(c.edge);
        ASSERT_TRUE(popover);
        EXPECT_TRUE(window->rect().contains(popover->geometry())) << testing::PrintToString(popover->geometry());
        EXPECT_LE((popover->arrowTip() - c.tip).manhattanLength(), 1) << testing::PrintToString(popover->arrowTip());
        EXPECT_EQ(popover->content()->geometry(), popover->cardRect());

        // the tip is drawn: the pixel there is the popover's, the one beyond is the window's
        const QImage image = render(*window);
        const QPoint tip = popover->arrowTip();
        const QPoint beyond = c.edge == Popover::Edge::below   ? tip - QPoint(0, 2)
                              : c.edge == Popover::Edge::above ? tip + QPoint(0, 2)
                                                               : tip - QPoint(2, 0);
        EXPECT_NE(image.pixel(tip), image.pixel(beyond));
        popover->close();
        settle();
        EXPECT_FALSE(popover);
    }
}

TEST_F(PopoverTest, LooksLikeACardWithAnArrow) {
    anchor->setGeometry(150, 20, 100, 28);
    open(Popover::Edge::below, {200, 120});
    expectGolden(render(*window), u"popover-below"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*window), u"popover-below-dark"_s);
}

TEST_F(PopoverTest, APressOutsideClosesItAndReachesNothingElse) {
    Popover *popover = open();
    QSignalSpy dismissed(popover, &Popover::dismissed);
    QSignalSpy pressed(other, &QPushButton::pressed);
    QSignalSpy clicked(other, &QPushButton::clicked);

    QTest::mouseClick(other, Qt::LeftButton);
    settle();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(clicked.count(), 0);

    // once closed, the next click is the button's again
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(PopoverTest, AClickOnTheWindowItselfOutsideCloses) {
    Popover *popover = open();
    QSignalSpy dismissed(popover, &Popover::dismissed);
    QSignalSpy clicked(other, &QPushButton::clicked);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, other->geometry().center());
    settle();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(PopoverTest, EscapeClosesAndAPressInsideDoesNot) {
    QPointer<Popover> popover = open();
    QSignalSpy dismissed(popover, &Popover::dismissed);
    auto *inner = popover->content()->findChild<QLineEdit *>();
    ASSERT_TRUE(inner);
    QTest::mouseClick(inner, Qt::LeftButton);
    QTest::mouseClick(popover, Qt::LeftButton, {},
                      QPoint(popover->cardRect().left() + 3, popover->cardRect().center().y()));
    settle();
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_TRUE(popover && popover->isVisible());

    QTest::keyClick(inner, Qt::Key_Escape);
    settle();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(popover);
}

TEST_F(PopoverTest, CloseAndAHiddenAnchorEachDismissOnce) {
    const std::pair<const char *, std::function<void(Popover *)>> endings[] = {
        {"close()", [](Popover *p) { p->close(); }},
        {"close() twice",
         [](Popover *p) {
             p->close();
             p->close();
         }},
        {"anchor hidden", [this](Popover *) { anchor->hide(); }},
        {"window hidden", [this](Popover *) { window->hide(); }},
    };
    for (const auto &[name, end] : endings) {
        SCOPED_TRACE(name);
        anchor->show();
        show(*window, {400, 320});
        QPointer<Popover> popover = open();
        QSignalSpy dismissed(popover, &Popover::dismissed);
        end(popover);
        settle();
        EXPECT_EQ(dismissed.count(), 1);
        EXPECT_FALSE(popover);
    }
}

TEST_F(PopoverTest, ADeletedAnchorClosesIt) {
    QPointer<Popover> popover = open();
    QSignalSpy dismissed(popover, &Popover::dismissed);
    delete anchor;
    anchor = nullptr;
    settle();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(popover);
}

TEST_F(PopoverTest, TheWindowGoingWithAPopoverOpenIsClean) {
    open();
    window.reset();
    settle();
}

TEST_F(PopoverTest, TheFocusGoesIntoTheContentAndBack) {
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    Popover *popover = open();
    auto *inner = popover->content()->findChild<QLineEdit *>();
    EXPECT_TRUE(inner->hasFocus());
    QTest::keyClick(inner, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(PopoverTest, FollowsItsAnchorWhenTheWindowChanges) {
    Popover *popover = open();
    QSignalSpy dismissed(popover, &Popover::dismissed);
    anchor->move(200, 60);
    settle();
    EXPECT_LE((popover->arrowTip() - QPoint(240, 88)).manhattanLength(), 1);
    window->resize(600, 320);
    settle();
    EXPECT_TRUE(window->rect().contains(popover->geometry()));
    EXPECT_EQ(dismissed.count(), 0);
}

TEST_F(PopoverTest, OverASheetItTakesItsKeysAndPressesFirst) {
    int sheetDismissals = 0;
    auto *sheet = new QWidget;
    sheet->setFixedSize(300, 200);
    auto *inSheet = new QPushButton(u"Icon"_s, sheet);
    inSheet->setGeometry(20, 20, 60, 28);
    auto *elsewhere = new QPushButton(u"Elsewhere"_s, sheet);
    elsewhere->setGeometry(20, 150, 100, 28);
    SheetHost::of(window.get()).present(sheet, [&] { ++sheetDismissals; });
    settle();

    QPointer<Popover> popover = Popover::show(content(), inSheet, Popover::Edge::trailing, {160, 100});
    settle();
    QSignalSpy dismissed(popover, &Popover::dismissed);
    auto *inner = popover->content()->findChild<QLineEdit *>();
    QTest::keyClicks(inner, u"abc"_s);
    EXPECT_EQ(inner->text(), u"abc"_s) << "the sheet took keys meant for the popover";

    QSignalSpy clicked(elsewhere, &QPushButton::clicked);
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    settle();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(sheetDismissals, 0);

    // Escape: the popover's first, then the sheet's
    popover = Popover::show(content(), inSheet, Popover::Edge::trailing, {160, 100});
    settle();
    QTest::keyClick(popover->content()->findChild<QLineEdit *>(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(popover);
    EXPECT_EQ(sheetDismissals, 0);
    ASSERT_TRUE(SheetHost::of(window.get()).isPresenting());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(sheetDismissals, 1);
}

} // namespace
