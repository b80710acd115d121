#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SegmentedPicker.h"
#include "Tavlo/UI/Controls/Theme.h"

#include "Tavlo/UI/Controls/tests/ThemeFixture.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SegmentedPicker, PicksOnTheUsersClickOrKeyOnly) {
    SegmentedPicker picker({{1, u"Small"_s}, {2, u"Medium"_s}, {3, u"Large"_s}});
    picker.resize(306, SegmentedPicker::idealHeight);
    QSignalSpy picked(&picker, &SegmentedPicker::picked);
    EXPECT_EQ(picker.segmentRect(0).width(), picker.segmentRect(2).width());

    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(1).center().toPoint());
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.at(0).at(0), QVariant(2));
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(1).center().toPoint());
    EXPECT_EQ(picked.size(), 1); // the chosen one again: nothing

    picker.setCurrent(1);
    EXPECT_EQ(picker.current(), QVariant(1));
    EXPECT_EQ(picked.size(), 1);

    QTest::keyClick(&picker, Qt::Key_Right);
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked.at(1).at(0), QVariant(2));
    QTest::keyClick(&picker, Qt::Key_Left);
    QTest::keyClick(&picker, Qt::Key_Left); // already at the first: nothing
    EXPECT_EQ(picked.size(), 3);
    EXPECT_EQ(picker.current(), QVariant(1));
}

TEST(PlaceholderTextEdit, ThePlaceholderShowsOnlyWhileEmptyAndLetsClicksThrough) {
    QWidget window;
    auto *editor = new PlaceholderTextEdit(&window);
    editor->setPlaceholder(u"Describe the tone"_s);
    editor->setGeometry(10, 10, 240, 100);
    const QColor stroke(200, 30, 30);
    editor->setFocusStroke(stroke);
    QSignalSpy focus(editor, &PlaceholderTextEdit::focusChanged);
    window.resize(260, 120);
    window.show();
    QApplication::setActiveWindow(&window);

    QLabel *label = editor->placeholderLabel();
    EXPECT_TRUE(label->isVisible());
    editor->setPlainText(u" "_s);
    EXPECT_FALSE(label->isVisible());
    editor->setPlainText(u""_s);
    EXPECT_TRUE(label->isVisible());

    editor->clearFocus();
    ASSERT_FALSE(editor->hasFocus());
    focus.clear();
    const QImage unfocused = ThemeTesting::render(*editor);
    const QColor ringBefore = ThemeTesting::pixelAt(unfocused, 120, 0);

    const QPoint onLabel = label->mapTo(&window, label->rect().center());
    QTest::mouseClick(window.childAt(onLabel), Qt::LeftButton, {}, window.childAt(onLabel)->mapFrom(&window, onLabel));
    EXPECT_TRUE(editor->hasFocus());
    ASSERT_EQ(focus.size(), 1);
    EXPECT_TRUE(focus.at(0).at(0).toBool());

    const QImage focused = ThemeTesting::render(*editor);
    EXPECT_EQ(ThemeTesting::pixelAt(focused, 120, 0), stroke);
    EXPECT_NE(ringBefore, stroke);
}

TEST(PlainLabel, ShowsTextAsItIsAndElidesTheLastAllowedLine) {
    PlainLabel label(u"<b>x</b>"_s);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), u"<b>x</b>"_s);

    const QString six = u"one\ntwo\nthree\nfour\nfive\nsix"_s;
    PlainLabel limited(six);
    limited.setMaximumLines(4);
    limited.resize(200, limited.heightForWidth(200));
    const QFontMetrics metrics(limited.font());
    EXPECT_EQ(limited.fullText(), six);
    EXPECT_EQ(limited.text().count(u'\n'), 3);
    EXPECT_TRUE(limited.text().endsWith(u"…"_s)) << limited.text().toStdString();
    EXPECT_TRUE(limited.text().startsWith(u"one\ntwo\nthree\nfour"_s));
    EXPECT_NEAR(limited.heightForWidth(200), 4 * metrics.lineSpacing(), 2);

    limited.setMaximumLines(0);
    EXPECT_EQ(limited.text(), six);
}
