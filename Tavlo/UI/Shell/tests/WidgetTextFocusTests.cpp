#include "Tavlo/UI/Shell/WidgetTextFocus.h"

#include "Platform/OwnTextInput.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/TextInserter.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using TextInserter::Outcome;

// One of our windows with a one-line field, a multi-line box, a rich editor and a button, on a
// simulated desktop that can't tell the input focus (Qt's focus window decides).
class WidgetTextFocusTest : public ::testing::Test {
protected:
    WidgetTextFocusTest() {
        auto *column = new QVBoxLayout(&window);
        field = new TextField(&window);
        box = new PlaceholderTextEdit(&window);
        rich = new QTextEdit(&window);
        button = new QPushButton(u"Add"_s, &window);
        for (QWidget *widget : {static_cast<QWidget *>(field), static_cast<QWidget *>(box),
                                static_cast<QWidget *>(rich), static_cast<QWidget *>(button)})
            column->addWidget(widget);
        window.resize(320, 320);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        desktop.setAccessibilityTrusted(false); // our windows need none of it
    }
    ~WidgetTextFocusTest() override { QGuiApplication::clipboard()->clear(); }

    Outcome insert(const QString &text, bool replacing = false) {
        auto started =
            Testing::start(TextInserter::insert(desktop, clock, text, std::nullopt, std::nullopt, replacing));
        EXPECT_TRUE(started.done()) << "answered at once";
        return started.done() ? started.result() : Outcome::copied(u"not finished"_s);
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    WidgetTextFocus ownText{desktop};
    QWidget window;
    TextField *field = nullptr;
    PlaceholderTextEdit *box = nullptr;
    QTextEdit *rich = nullptr;
    QPushButton *button = nullptr;
};

TEST_F(WidgetTextFocusTest, ItIsTheDesktopsOwnTextFocusWhileItLives) {
    EXPECT_EQ(desktop.ownTextFocus(), &ownText);
    {
        WidgetTextFocus later(desktop);
        EXPECT_EQ(desktop.ownTextFocus(), &later);
    }
    EXPECT_EQ(desktop.ownTextFocus(), nullptr);
}

TEST_F(WidgetTextFocusTest, EachKindOfTextControlTakesADictationAtItsCaretJoinedAsAPasteIs) {
    field->setText(u"Hello"_s);
    box->setPlainText(u"Dear Sam,\nthanks"_s);
    rich->setPlainText(u"(note"_s);
    struct Case {
        QWidget *control;
        QString text;
        QString expected;
    };
    for (const Case &c : {Case{field, u"one\ntwo"_s, u"Hello one two"_s},
                          Case{box, u"for the notes."_s, u"Dear Sam,\nthanks for the notes."_s},
                          Case{rich, u"to self)"_s, u"(note to self)"_s}}) {
        SCOPED_TRACE(c.control->metaObject()->className());
        c.control->setFocus();
        if (auto *edit = qobject_cast<QPlainTextEdit *>(c.control))
            edit->moveCursor(QTextCursor::End);
        if (auto *edit = qobject_cast<QTextEdit *>(c.control))
            edit->moveCursor(QTextCursor::End);
        EXPECT_EQ(insert(c.text), Outcome::inserted());
        const std::optional<OwnTextFocus::Focus> focus = ownText.focus();
        ASSERT_TRUE(focus && focus->control);
        EXPECT_EQ(focus->control->text(), c.expected);
        EXPECT_EQ(focus->control->selection(), (TextRange{c.expected.size(), 0}));
    }
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty()) << "no chord";
    EXPECT_EQ(desktop.changeCount(), 0) << "no clipboard";
}

TEST_F(WidgetTextFocusTest, ATransformsResultReplacesTheSelectionAsOneUndoStep) {
    box->setPlainText(u"Hello there friend"_s);
    box->setFocus();
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);

    auto read = Testing::start(SelectionReader::read(desktop, clock));
    ASSERT_TRUE(read.done() && read.result());
    EXPECT_EQ(read.result()->text, u"there"_s);
    EXPECT_EQ(read.result()->method, SelectionReader::ownWindowMethod);

    EXPECT_EQ(insert(u"dear"_s, true), Outcome::inserted());
    EXPECT_EQ(box->toPlainText(), u"Hello dear friend"_s);
    box->undo();
    EXPECT_EQ(box->toPlainText(), u"Hello there friend"_s);
}

TEST_F(WidgetTextFocusTest, WhatIsNoEditableTextControlOfOursTakesNothing) {
    field->setEchoMode(QLineEdit::Password);
    field->setFocus();
    EXPECT_EQ(insert(u"secret"_s), Outcome::copied(TextInserter::passwordFieldReason));
    EXPECT_TRUE(field->text().isEmpty());

    rich->setReadOnly(true);
    rich->setFocus();
    EXPECT_EQ(insert(u"words"_s), Outcome::copied(TextInserter::pasteIgnoredReason));
    EXPECT_TRUE(rich->toPlainText().isEmpty());

    button->setFocus();
    const std::optional<OwnTextFocus::Focus> onButton = ownText.focus();
    ASSERT_TRUE(onButton.has_value()) << "still our window";
    EXPECT_EQ(onButton->control, nullptr);
    EXPECT_EQ(insert(u"words"_s), Outcome::copied(TextInserter::pasteIgnoredReason));
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
}

TEST_F(WidgetTextFocusTest, NoWindowOfOursWithTheFocusIsNoOwnFocus) {
    box->setFocus();
    window.hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ownText.focus().has_value());
}

TEST_F(WidgetTextFocusTest, AControlThatWentTakesNothing) {
    box->setFocus();
    const std::optional<OwnTextFocus::Focus> focus = ownText.focus();
    ASSERT_TRUE(focus && focus->control);
    delete box;
    box = nullptr;
    EXPECT_FALSE(focus->control->exists());
    EXPECT_TRUE(focus->control->text().isEmpty());
    focus->control->insert(u"lost"_s); // nothing to do, and nothing breaks
}

} // namespace
