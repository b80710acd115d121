#include "Platform/OwnTextInput.h"

#include "DesktopPrinters.h"

#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

namespace TextInserter {
static void PrintTo(const Outcome &outcome, std::ostream *os) { *os << toString(outcome).toStdString(); }
} // namespace TextInserter

namespace {

using TextInserter::Outcome;

// The keyboard focus in one of our own windows; another application ("the editor") runs beside
// with a field of its own, and the user's clipboard holds a text. Accessibility is off: our own
// windows need none of it, and the usual path would refuse at once without it.
class OwnWindowTest : public ::testing::Test {
protected:
    OwnWindowTest() {
        desktop.activate(&editor);
        editorField = &editor.focusField(SimField::withText(QStringLiteral("Editor")));
        desktop.write({PasteboardItem::text(QStringLiteral("earlier"))});
        countBefore = desktop.changeCount();
        desktop.setAccessibilityTrusted(false);
    }

    // Inserts for the frontmost application; it must be over without the clock moving.
    Outcome insert(const QString &text, bool replacing) {
        auto started =
            Testing::start(TextInserter::insert(desktop, clock, text, std::nullopt, editor.pid(), replacing));
        EXPECT_TRUE(started.done()) << "answered at once";
        return started.done() ? started.result() : Outcome::copied(QStringLiteral("not finished"));
    }

    void expectNothingPostedOrLent() {
        EXPECT_TRUE(desktop.postedKeyEvents().isEmpty()) << "no chord";
        EXPECT_EQ(editorField->value, QStringLiteral("Editor"));
        EXPECT_TRUE(editor.pastedTexts.isEmpty());
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    SimApp &editor = desktop.launch(QStringLiteral("org.example.Editor"));
    SimField *editorField = nullptr;
    std::int64_t countBefore = 0;
};

struct OwnInsertCase {
    const char *name;
    SimField control;
    QString text;
    bool replacing = false;
    QString expectedValue;
    TextRange expectedSelection;

    friend void PrintTo(const OwnInsertCase &c, std::ostream *os) { *os << c.name; }
};

SimField selecting(const QString &text, TextRange selection, QString role = AXName::textArea) {
    SimField field = SimField::withText(text);
    field.selection = selection;
    field.role = std::move(role);
    return field;
}

class OwnWindowInsertTest : public OwnWindowTest, public ::testing::WithParamInterface<OwnInsertCase> {};

TEST_P(OwnWindowInsertTest, TheFocusedControlTakesTheTextStraightAtItsCaret) {
    const OwnInsertCase &c = GetParam();
    SimField &control = desktop.ownText().focusControl(c.control);

    EXPECT_EQ(insert(c.text, c.replacing), Outcome::inserted());
    EXPECT_EQ(control.value, c.expectedValue);
    EXPECT_EQ(control.selection, c.expectedSelection) << "the caret after the text";
    EXPECT_EQ(desktop.ownText().inserts, 1);
    expectNothingPostedOrLent();
    EXPECT_EQ(desktop.changeCount(), countBefore) << "the clipboard isn't borrowed";
    EXPECT_EQ(desktop.text(), QStringLiteral("earlier"));
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnWindowInsertTest,
                         ::testing::Values(OwnInsertCase{"ADictationAfterAWordIsJoinedWithASpace",
                                                         SimField::withText(QStringLiteral("Hello")),
                                                         QStringLiteral("world"),
                                                         false,
                                                         QStringLiteral("Hello world"),
                                                         {11, 0}},
                                           OwnInsertCase{"ADictationIntoAnEmptyBoxIsTakenAsSaid",
                                                         SimField{},
                                                         QStringLiteral("Let's meet"),
                                                         false,
                                                         QStringLiteral("Let's meet"),
                                                         {10, 0}},
                                           OwnInsertCase{"ADictationAfterASpaceIsNotJoined",
                                                         SimField::withText(QStringLiteral("Hello ")),
                                                         QStringLiteral("world"),
                                                         false,
                                                         QStringLiteral("Hello world"),
                                                         {11, 0}},
                                           OwnInsertCase{"ADictationBeforeClosingPunctuationIsNotJoined",
                                                         SimField::withText(QStringLiteral("Hello")),
                                                         QStringLiteral(", then"),
                                                         false,
                                                         QStringLiteral("Hello, then"),
                                                         {11, 0}},
                                           OwnInsertCase{"ADictationAfterAnEmojiIsJoined",
                                                         SimField::withText(QStringLiteral("ok 👍🏽")),
                                                         QStringLiteral("yes"),
                                                         false,
                                                         QStringLiteral("ok 👍🏽 yes"),
                                                         {11, 0}},
                                           OwnInsertCase{"ADictationReplacesTheSelectionJoinedToWhatIsBeforeIt",
                                                         selecting(QStringLiteral("Hello,there!"), {6, 5}),
                                                         QStringLiteral("world"),
                                                         false,
                                                         QStringLiteral("Hello, world!"),
                                                         {12, 0}},
                                           OwnInsertCase{"ADictationAtTheStartIsNotJoined",
                                                         selecting(QStringLiteral("there"), {0, 0}),
                                                         QStringLiteral("Hi"),
                                                         false,
                                                         QStringLiteral("Hithere"),
                                                         {2, 0}},
                                           OwnInsertCase{"ATransformsResultReplacesTheSelectionExactly",
                                                         selecting(QStringLiteral("Hello,there!"), {6, 5}),
                                                         QStringLiteral("World"),
                                                         true,
                                                         QStringLiteral("Hello,World!"),
                                                         {11, 0}},
                                           OwnInsertCase{"AOneLineFieldTakesLineBreaksAsSpaces",
                                                         selecting(QStringLiteral("Hi"), {2, 0}, AXName::textField),
                                                         QStringLiteral("one\r\ntwo\nthree"),
                                                         false,
                                                         QStringLiteral("Hi one two three"),
                                                         {16, 0}},
                                           OwnInsertCase{"AMultiLineEditorKeepsLineBreaks",
                                                         SimField::withText(QStringLiteral("Hi\n")),
                                                         QStringLiteral("one\ntwo"),
                                                         false,
                                                         QStringLiteral("Hi\none\ntwo"),
                                                         {10, 0}}),
                         [](const auto &row) { return std::string(row.param.name); });

struct OwnRefusalCase {
    const char *name;
    std::optional<SimField> control; // none: something else of ours has the focus
    QString reason;

    friend void PrintTo(const OwnRefusalCase &c, std::ostream *os) { *os << c.name; }
};

SimField readOnly() {
    SimField field = SimField::withText(QStringLiteral("Shown"));
    field.settable = false;
    return field;
}

SimField dropping() {
    SimField field = SimField::withText(QStringLiteral("Shown"));
    field.acceptsWrites = false;
    return field;
}

class OwnWindowRefusalTest : public OwnWindowTest, public ::testing::WithParamInterface<OwnRefusalCase> {};

TEST_P(OwnWindowRefusalTest, WhatCantBeTypedThereIsLeftOnTheClipboardWithoutAChord) {
    const OwnRefusalCase &c = GetParam();
    desktop.ownText().focused = true;
    if (c.control)
        desktop.ownText().focusControl(*c.control);
    const QString before = c.control ? c.control->value : QString();

    EXPECT_EQ(insert(QStringLiteral("dictated"), false), Outcome::copied(c.reason));
    EXPECT_EQ(desktop.items(), QList<PasteboardItem>{PasteboardItem::text(QStringLiteral("dictated"))})
        << "as given, not joined";
    if (c.control) {
        EXPECT_EQ(desktop.ownText().control->value, before);
    }
    expectNothingPostedOrLent();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnWindowRefusalTest,
    ::testing::Values(OwnRefusalCase{"APasswordField", SimField::password(), TextInserter::passwordFieldReason},
                      OwnRefusalCase{"AReadOnlyControl", readOnly(), TextInserter::pasteIgnoredReason},
                      OwnRefusalCase{"AControlThatDropsTheText", dropping(), TextInserter::pasteIgnoredReason},
                      OwnRefusalCase{"NoTextControl", std::nullopt, TextInserter::pasteIgnoredReason}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(OwnWindowTest, TextMeantForAnotherApplicationIsLeftOnTheClipboard) {
    SimField &control = desktop.ownText().focusControl(SimField::withText(QStringLiteral("Mine")));
    SimApp &other = desktop.launch(QStringLiteral("org.example.Other"));
    auto started =
        Testing::start(TextInserter::insert(desktop, clock, QStringLiteral("x"), std::nullopt, other.pid(), false));
    ASSERT_TRUE(started.done());
    EXPECT_EQ(started.result(), Outcome::copied(TextInserter::switchedAppsReason));
    EXPECT_EQ(control.value, QStringLiteral("Mine"));
    expectNothingPostedOrLent();
}

TEST_F(OwnWindowTest, WithTheFocusElsewhereTheTextGoesTheUsualWay) {
    desktop.setAccessibilityTrusted(true);
    SimField &control = desktop.ownText().focusControl(SimField::withText(QStringLiteral("Mine")));
    desktop.ownText().focused = false; // the user went back to the editor
    auto started =
        Testing::start(TextInserter::insert(desktop, clock, QStringLiteral("x"), std::nullopt, editor.pid(), false));
    for (int i = 0; i < 300 && !started.done(); ++i)
        clock.advance(Clock::milliseconds(10));
    ASSERT_TRUE(started.done());
    EXPECT_EQ(started.result(), Outcome::inserted());
    EXPECT_EQ(editorField->value, QStringLiteral("Editor x"));
    EXPECT_EQ(control.value, QStringLiteral("Mine"));
    EXPECT_EQ(desktop.ownText().inserts, 0);
}

// --- selections ------------------------------------------------------------------------------

TEST_F(OwnWindowTest, ASelectionInOurWindowIsReadFromItsControlWithoutACopy) {
    desktop.ownText().focusControl(selecting(QStringLiteral("Hello there"), {6, 5}));
    auto started = Testing::start(SelectionReader::read(desktop, clock));
    ASSERT_TRUE(started.done()) << "answered at once";
    ASSERT_TRUE(started.result().has_value());
    const SelectionReader::Selection &selection = *started.result();
    EXPECT_EQ(selection.text, QStringLiteral("there"));
    EXPECT_EQ(selection.method, SelectionReader::ownWindowMethod);
    EXPECT_EQ(selection.appPID, editor.pid()) << "the frontmost application, as everywhere";
    EXPECT_FALSE(selection.field.has_value());
    expectNothingPostedOrLent();
    EXPECT_EQ(desktop.changeCount(), countBefore);
}

TEST_F(OwnWindowTest, NoSelectionInOurWindowIsNoneWithoutTryingACopy) {
    for (const SimField &control :
         {selecting(QStringLiteral("Hello  there"), {5, 2}), SimField::withText(QStringLiteral("Hi")), [] {
              SimField secret = SimField::password();
              secret.value = QStringLiteral("hunter2");
              secret.selection = {0, 7};
              return secret;
          }()}) {
        SCOPED_TRACE(control.value.toStdString());
        desktop.ownText().focusControl(control);
        auto started = Testing::start(SelectionReader::read(desktop, clock));
        ASSERT_TRUE(started.done());
        EXPECT_FALSE(started.result().has_value());
    }
    desktop.ownText().control.reset(); // a button of ours
    auto started = Testing::start(SelectionReader::read(desktop, clock));
    ASSERT_TRUE(started.done());
    EXPECT_FALSE(started.result().has_value());
    expectNothingPostedOrLent();
    EXPECT_EQ(desktop.changeCount(), countBefore);
}

// --- direct edits (an undo) ------------------------------------------------------------------

TEST_F(OwnWindowTest, TheFocusedControlIsAFieldThatDirectEditsReach) {
    SimField &control = desktop.ownText().focusControl(selecting(QStringLiteral("Hello World!"), {6, 5}));
    const std::shared_ptr<EditableField> field = OwnTextInput::focusedField(desktop);
    ASSERT_NE(field, nullptr);
    desktop.ownText().focused = false; // it keeps to that control wherever the focus goes
    EXPECT_TRUE(field->canEdit());
    EXPECT_EQ(Testing::start(field->selection()).result(), std::optional(TextRange{6, 5}));
    EXPECT_EQ(Testing::start(field->characterCount()).result(), std::optional<std::int64_t>(12));
    EXPECT_EQ(Testing::start(field->text(6, 11)).result(), std::optional(QStringLiteral("World")));
    EXPECT_TRUE(Testing::start(field->deleteText(6, 11)).result());
    EXPECT_TRUE(Testing::start(field->insertText(6, QStringLiteral("there"))).result());
    EXPECT_EQ(control.value, QStringLiteral("Hello there!"));

    desktop.ownText().focused = true;
    desktop.ownText().focusControl(SimField::password());
    EXPECT_EQ(OwnTextInput::focusedField(desktop), nullptr) << "never a password field";
    desktop.ownText().focused = false;
    EXPECT_EQ(OwnTextInput::focusedField(desktop), nullptr);
}

} // namespace
