#include "Tavlo/UI/Controls/SheetHost.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Testing/UI/UiFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SheetHostTest : public Testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        beneath = new QPushButton(u"Beneath"_s);
        layout->addWidget(beneath);
        field = new QLineEdit;
        layout->addWidget(field);
        layout->addStretch();
        show(*window, {480, 360});
    }

    // A fixed-size sheet with a field and a Done button.
    struct Sheet {
        QWidget *widget;
        QLineEdit *field;
        QPushButton *done;
    };
    static Sheet makeSheet(const QString &title = u"Sheet"_s) {
        auto *widget = new QWidget;
        widget->setFixedSize(260, 160);
        auto *layout = new QVBoxLayout(widget);
        auto *label = new QLabel(title);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        auto *edit = new QLineEdit;
        layout->addWidget(edit);
        auto *done = new QPushButton(u"Done"_s);
        layout->addWidget(done);
        return {widget, edit, done};
    }

    SheetHost &host() { return SheetHost::of(beneath); }

    std::unique_ptr<QWidget> window;
    QPushButton *beneath = nullptr;
    QLineEdit *field = nullptr;
};

TEST_F(SheetHostTest, ContentBeneathTheDimmingGetsNothing) {
    int dismissals = 0;
    const Sheet sheet = makeSheet();
    host().present(sheet.widget, [&] { ++dismissals; });
    settle();
    QSignalSpy clicked(beneath, &QPushButton::clicked);

    QTest::mouseClick(beneath, Qt::LeftButton);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, beneath->geometry().center());
    QTest::keyClick(beneath, Qt::Key_Space);
    QTest::keyClicks(field, u"typed"_s);
    settle();
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(host().isPresenting());
    EXPECT_EQ(dismissals, 0);
    // the keys went into the sheet instead
    EXPECT_TRUE(sheet.widget->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(SheetHostTest, TheSheetSitsCentredAtItsSizeOverTheDimmedWindow) {
    const Sheet sheet = makeSheet(u"Centred"_s);
    host().present(sheet.widget, {});
    settle();
    EXPECT_EQ(sheet.widget->size(), QSize(260, 160));
    EXPECT_EQ(sheet.widget->mapTo(window.get(), QPoint(0, 0)), QPoint(110, 100));
    EXPECT_EQ(host().geometry(), window->rect());
    EXPECT_TRUE(sheet.field->hasFocus());
    expectGolden(render(*window), u"sheet-over-window"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*window), u"sheet-over-window-dark"_s);
}

TEST_F(SheetHostTest, EscapeDismissesOnceAndReturnPressesTheDefaultButton) {
    int dismissals = 0;
    const Sheet sheet = makeSheet();
    QSignalSpy done(sheet.done, &QPushButton::clicked);
    host().present(sheet.widget, [&] { ++dismissals; });
    host().setDefaultButton(sheet.done);
    settle();

    QTest::keyClick(sheet.field, Qt::Key_Return);
    settle();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(dismissals, 0);

    QPointer<QWidget> shown = sheet.widget;
    QTest::keyClick(sheet.field, Qt::Key_Escape);
    settle();
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(host().isPresenting());
    EXPECT_FALSE(shown);
    EXPECT_FALSE(host().isVisible());

    // gone: further keys reach the window's own widgets, and nothing runs twice
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClicks(field, u"ok"_s);
    EXPECT_EQ(field->text(), u"ok"_s);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(SheetHostTest, EveryEndRunsOnDismissOnceAndTheFocusComesBack) {
    const std::pair<const char *, std::function<void()>> endings[] = {
        {"dismiss()", [this] { host().dismiss(); }},
        {"dismiss() twice",
         [this] {
             host().dismiss();
             host().dismiss();
         }},
        {"another sheet",
         [this] {
             host().present(makeSheet().widget, {});
             host().dismiss();
         }},
    };
    for (const auto &[name, end] : endings) {
        SCOPED_TRACE(name);
        field->setFocus();
        int dismissals = 0;
        host().present(makeSheet().widget, [&] { ++dismissals; });
        settle();
        end();
        settle();
        EXPECT_EQ(dismissals, 1);
        EXPECT_FALSE(host().isPresenting());
        EXPECT_TRUE(field->hasFocus());
    }
}

TEST_F(SheetHostTest, ReplaceLeavesOneSheetAndKeepsItsDismissal) {
    int dismissals = 0;
    QPointer<QWidget> first = makeSheet(u"First"_s).widget;
    host().present(first, [&] { ++dismissals; });
    const Sheet second = makeSheet(u"Second"_s);
    host().replace(second.widget);
    settle();
    EXPECT_FALSE(first);
    EXPECT_EQ(host().sheet(), second.widget);
    EXPECT_EQ(host().findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_TRUE(second.field->hasFocus());
    EXPECT_EQ(dismissals, 0);
    QTest::keyClick(second.field, Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(SheetHostTest, OneHostPerWindow) {
    EXPECT_EQ(&SheetHost::of(beneath), &SheetHost::of(window.get()));
    QWidget elsewhere;
    EXPECT_NE(&SheetHost::of(&elsewhere), &SheetHost::of(window.get()));
}

TEST_F(SheetHostTest, TheWindowGoingWithASheetOpenIsClean) {
    int dismissals = 0;
    host().present(makeSheet().widget, [&] { ++dismissals; });
    settle();
    window.reset();
    settle();
    EXPECT_EQ(dismissals, 0);
}

} // namespace
