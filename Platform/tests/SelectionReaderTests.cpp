#include "Platform/SelectionReader.h"

#include "DesktopPrinters.h"

#include "Platform/KeyCodes.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/SyntheticInput.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

#include <functional>

namespace SelectionReader {
static void PrintTo(const Selection &s, std::ostream *os) {
    *os << '{' << s.method.toStdString() << ": \"" << s.text.toStdString() << "\"}";
}
} // namespace SelectionReader

using namespace Qt::StringLiterals;

namespace {

PasteboardItem richItem(const char *text) {
    PasteboardItem item;
    item.set(QStringLiteral("text/html"), QByteArray("<b>") + text + "</b>");
    item.set(Pasteboard::plainTextType, text);
    return item;
}

// An editor in front with a field "Hello world"; the user's clipboard holds two items.
class SelectionReaderTest : public ::testing::Test {
protected:
    SelectionReaderTest() {
        desktop.activate(&editor);
        field = &editor.focusField(SimField::withText(QStringLiteral("Hello world")));
        userClipboard = {richItem("earlier"), PasteboardItem::text(QStringLiteral("second"))};
        desktop.write(userClipboard);
        countBefore = desktop.changeCount();
    }

    // The copy path only: the field doesn't expose its selected text.
    void hideSelectedText() { field->hiddenAttributes.insert(AXName::selectedText); }

    Testing::Started<std::optional<SelectionReader::Selection>> read() {
        return Testing::start(SelectionReader::read(desktop, clock));
    }

    // KDE's editor: "Gamma delta" with the caret at its end, and a copy that takes the whole line.
    void nothingSelectedInAnEditorThatCopiesTheLine() {
        field->value = QStringLiteral("Gamma delta");
        field->selection = {field->value.size(), 0};
        editor.copyReaction = SimApp::CopyReaction::items;
        editor.copiedItems = {PasteboardItem::text(QStringLiteral("Gamma delta\n"))};
    }

    void expectClipboardUntouched() {
        EXPECT_EQ(desktop.items(), userClipboard);
        EXPECT_EQ(desktop.changeCount(), countBefore);
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    SimApp &editor = desktop.launch(QStringLiteral("org.example.Editor"));
    SimField *field = nullptr;
    QList<PasteboardItem> userClipboard;
    std::int64_t countBefore = 0;
};

TEST_F(SelectionReaderTest, ReadsAnExposedSelectionWithoutTouchingTheClipboard) {
    field->selection = {6, 5};
    auto reading = read();
    ASSERT_TRUE(reading.done());
    const auto selection = reading.result();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->text, QStringLiteral("world"));
    EXPECT_EQ(selection->method, QStringLiteral("accessibility"));
    EXPECT_EQ(selection->appPID, editor.pid());
    ASSERT_TRUE(selection->field);
    EXPECT_EQ(selection->field->pid, editor.pid());
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
    expectClipboardUntouched();
}

TEST_F(SelectionReaderTest, CopiesWhenTheSelectionIsNotExposedAndGivesTheClipboardBackItemByItem) {
    hideSelectedText();
    field->value = QStringLiteral("  two\nlines ");
    field->selection = {0, field->value.size()};
    auto reading = read();
    EXPECT_FALSE(reading.done());
    clock.advance(editor.latency + SelectionReader::copyPollInterval);
    ASSERT_TRUE(reading.done());
    const auto selection = reading.result();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->text, QStringLiteral("  two\nlines ")) << "answered untrimmed";
    EXPECT_EQ(selection->method, QStringLiteral("copy"));
    EXPECT_EQ(selection->appPID, editor.pid());
    EXPECT_TRUE(selection->field);

    const QList<KeyEventPost> copyChord{{KeyCodes::c, true, ModifierFlag::command, SyntheticInput::tag},
                                        {KeyCodes::c, false, ModifierFlag::command, SyntheticInput::tag}};
    EXPECT_EQ(desktop.postedKeyEvents(), copyChord);
    EXPECT_EQ(desktop.items(), userClipboard);
}

TEST_F(SelectionReaderTest, ABlankExposedSelectionFallsBackToTheCopy) {
    field->value = QStringLiteral("a \n\t b");
    field->selection = {1, 4};
    auto reading = read();
    clock.advanceSeconds(1);
    ASSERT_TRUE(reading.done());
    EXPECT_EQ(reading.result(), std::nullopt) << "the copy is just as blank";
    EXPECT_EQ(editor.copies, 1);
    EXPECT_EQ(desktop.items(), userClipboard);
}

// KDE's editor copies the whole line when nothing is selected: a field that says it has no
// selection is believed, and nothing is copied. One that doesn't tell still gets the copy.
TEST_F(SelectionReaderTest, AFieldThatReportsNoSelectionIsBelievedAndNothingIsCopied) {
    nothingSelectedInAnEditorThatCopiesTheLine();
    struct Case {
        const char *name;
        bool exposesSelection;
        std::optional<QString> expected;
        int copies;
    };
    const Case cases[] = {
        {"tells its selection", true, std::nullopt, 0},
        {"doesn't tell", false, QStringLiteral("Gamma delta\n"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.copies = 0;
        if (c.exposesSelection)
            field->hiddenAttributes.remove(AXName::selectedText);
        else
            hideSelectedText();
        auto reading = read();
        clock.advanceSeconds(1);
        ASSERT_TRUE(reading.done());
        const auto selection = reading.result();
        EXPECT_EQ(selection ? std::optional(selection->text) : std::nullopt, c.expected);
        EXPECT_EQ(editor.copies, c.copies);
        EXPECT_EQ(desktop.items(), userClipboard);
    }
}

// A focused application that doesn't answer in time may have a field that tells its selection
// and has none: no copy then (KDE's editor would copy the whole line), and the reader says why.
// An application whose answer is that nothing is focused still gets the copy.
TEST_F(SelectionReaderTest, AnApplicationThatDoesNotAnswerInTimeGetsNoCopy) {
    nothingSelectedInAnEditorThatCopiesTheLine();
    struct Case {
        const char *name;
        std::function<void()> arrange;
        bool unanswered;
        int copies;
    };
    const Case cases[] = {
        {"the focus read times out",
         [&] {
             editor.exposure = SimApp::FocusExposure::never;
             editor.hiddenFocusError = AXError::cannotComplete;
         },
         true, 0},
        {"the selection read times out", [&] { field->unansweredAttributes.insert(AXName::selectedText); }, true, 0},
        {"nothing is focused, said in time",
         [&] {
             editor.exposure = SimApp::FocusExposure::never;
             editor.hiddenFocusError = AXError::noValue;
         },
         false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.copies = 0;
        editor.exposure = SimApp::FocusExposure::always;
        field->unansweredAttributes.clear();
        c.arrange();
        auto reading = Testing::start(SelectionReader::readWithReason(desktop, clock));
        clock.advanceSeconds(1);
        ASSERT_TRUE(reading.done());
        EXPECT_EQ(reading.result().unanswered, c.unanswered);
        EXPECT_EQ(reading.result().selection.has_value(), !c.unanswered);
        EXPECT_EQ(editor.copies, c.copies);
        EXPECT_EQ(desktop.items(), userClipboard);
    }
}

TEST_F(SelectionReaderTest, WithoutAFocusedElementTheCopyStillReads) {
    editor.exposure = SimApp::FocusExposure::never;
    field->selection = {0, 5};
    auto reading = read();
    clock.advanceSeconds(1);
    ASSERT_TRUE(reading.done());
    const auto selection = reading.result();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->text, QStringLiteral("Hello"));
    EXPECT_EQ(selection->field, std::nullopt);
    EXPECT_EQ(selection->appPID, editor.pid());
    EXPECT_EQ(desktop.items(), userClipboard);
}

TEST_F(SelectionReaderTest, APasswordFieldIsNeverRead) {
    SimField &secret = editor.focusField(SimField::password());
    secret.value = QStringLiteral("hunter2");
    secret.selection = {0, 7};
    auto reading = read();
    ASSERT_TRUE(reading.done());
    EXPECT_EQ(reading.result(), std::nullopt);
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
    expectClipboardUntouched();
}

// A real application answers the password check's two reads and the selection later, each in
// its own time: the read ends as it would with answers at once, whatever the order.
TEST_F(SelectionReaderTest, ReadsThatAnswerLateAndOutOfOrderEndAsAtOnce) {
    struct Row {
        const char *name;
        bool password;
        int roleMs, subroleMs, selectedMs;
    };
    const Row rows[] = {
        {"RoleFirst", false, 10, 30, 5},           {"SubroleFirst", false, 30, 10, 5},
        {"SelectionLast", false, 10, 10, 40},      {"PasswordRoleFirst", true, 10, 30, 5},
        {"PasswordSubroleFirst", true, 30, 10, 5},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SimField &focused =
            editor.focusField(row.password ? SimField::password() : SimField::withText(u"Hello world"_s));
        focused.value = u"Hello world"_s;
        focused.selection = {6, 5};
        // made at run time, as a role read from the bus is (a push button with a text interface)
        if (!row.password)
            focused.role = u"atspi:"_s + QString::fromUtf8("push button");
        focused.answerDelays = {{AXName::role, Clock::milliseconds(row.roleMs)},
                                {AXName::subrole, Clock::milliseconds(row.subroleMs)},
                                {AXName::selectedText, Clock::milliseconds(row.selectedMs)}};
        auto reading = read();
        clock.advanceSeconds(0.1);
        ASSERT_TRUE(reading.done());
        if (row.password) {
            EXPECT_EQ(reading.result(), std::nullopt);
        } else {
            ASSERT_TRUE(reading.result());
            EXPECT_EQ(reading.result()->text, u"world"_s);
        }
        EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
        expectClipboardUntouched();
    }
}

TEST_F(SelectionReaderTest, ACopyOfNoTextAnswersNothingAndRestores) {
    hideSelectedText();
    field->selection = {0, 5};
    editor.copyReaction = SimApp::CopyReaction::items;
    PasteboardItem image;
    image.set(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    editor.copiedItems = {image};
    auto reading = read();
    clock.advanceSeconds(1);
    ASSERT_TRUE(reading.done());
    EXPECT_EQ(reading.result(), std::nullopt);
    EXPECT_EQ(desktop.items(), userClipboard);
}

TEST_F(SelectionReaderTest, ACopyThatNeverArrivesTimesOutAndLeavesTheClipboardAlone) {
    hideSelectedText();
    field->selection = {0, 5};
    editor.copyReaction = SimApp::CopyReaction::ignore;
    // a type we can't read is kept only as long as nobody rewrites the clipboard
    desktop.unreadableTypes.insert(QStringLiteral("text/html"));

    auto reading = read();
    clock.advance(SelectionReader::copyTimeout - Clock::milliseconds(1));
    EXPECT_FALSE(reading.done());
    clock.advance(SelectionReader::copyPollInterval);
    ASSERT_TRUE(reading.done());
    EXPECT_EQ(reading.result(), std::nullopt);
    EXPECT_EQ(editor.copies, 1);
    desktop.unreadableTypes.clear();
    expectClipboardUntouched();
}

TEST_F(SelectionReaderTest, ACopyTheDesktopCannotPostReadsNothingAndLeavesTheClipboardAlone) {
    hideSelectedText();
    field->selection = {0, 5};
    desktop.refusedEditChords = {EditAction::copy};
    auto reading = read();
    ASSERT_TRUE(reading.done()) << "nothing to wait for";
    EXPECT_EQ(reading.result(), std::nullopt);
    EXPECT_EQ(editor.copies, 0);
    expectClipboardUntouched();
}

// The application copies, but only after the wait: the read has answered none, and the late
// copy must not replace the user's clipboard for good.
TEST_F(SelectionReaderTest, ACopyLandingAfterTheWaitIsUndoneWhenItLands) {
    struct Row {
        const char *situation;
        Clock::Duration latency;
        bool read;
    };
    const Row rows[] = {
        {"in time", Clock::milliseconds(300), true},
        {"just after the wait", SelectionReader::copyTimeout + Clock::milliseconds(100), false},
        {"near the end of the watch",
         SelectionReader::copyTimeout + SelectionReader::lateCopyWatch - Clock::milliseconds(50), false},
        {"an application busy for 1.7 s", Clock::seconds(1.7), false},
    };
    hideSelectedText();
    field->selection = {0, 5};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        desktop.write(userClipboard);
        editor.latency = row.latency;
        auto reading = read();
        while (!reading.done())
            clock.advance(Clock::milliseconds(10));
        EXPECT_EQ(reading.result().has_value(), row.read);
        clock.advance(SelectionReader::copyTimeout + SelectionReader::lateCopyWatch);
        EXPECT_EQ(desktop.items(), userClipboard) << "the user's clipboard is back";
    }
}

TEST_F(SelectionReaderTest, WaitsForTheShortcutsModifiersBeforeCopying) {
    hideSelectedText();
    field->selection = {6, 5};
    desktop.pressModifier(KeyCodes::option); // still down from Option-1

    // posted now, the chord would arrive as Option-Command-C and copy nothing
    SyntheticInput::command(desktop, EditAction::copy);
    clock.advance(editor.latency);
    ASSERT_EQ(editor.copies, 0);
    const qsizetype postedBefore = desktop.postedKeyEvents().size();

    auto reading = read();
    clock.advanceSeconds(0.3);
    EXPECT_EQ(desktop.postedKeyEvents().size(), postedBefore) << "posted while Option was down";
    desktop.releaseModifier(KeyCodes::option);
    clock.advanceSeconds(0.3);
    ASSERT_TRUE(reading.done());
    const auto selection = reading.result();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->text, QStringLiteral("world"));
    EXPECT_EQ(desktop.items(), userClipboard);
}

TEST_F(SelectionReaderTest, ModifiersHeldPastTheLimitPostNothing) {
    hideSelectedText();
    field->selection = {6, 5};
    desktop.pressModifier(KeyCodes::option);
    auto reading = read();
    clock.advance(HeldModifiers::releaseLimit);
    ASSERT_TRUE(reading.done());
    EXPECT_EQ(reading.result(), std::nullopt);
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
    expectClipboardUntouched();
}

TEST_F(SelectionReaderTest, NoFrontmostApplication) {
    desktop.activate(nullptr);
    auto reading = read();
    clock.advanceSeconds(1);
    ASSERT_TRUE(reading.done());
    EXPECT_EQ(reading.result(), std::nullopt);
    expectClipboardUntouched();
}

} // namespace

// The xterm family copies nothing on a chord; its highlight is the primary selection, read only
// while that terminal holds it. The other terminals keep their copy chord.
TEST_F(SelectionReaderTest, InATerminalOfTheXtermFamilyTheHighlightIsReadFromThePrimarySelection) {
    struct Case {
        const char *name;
        bool pastesPrimary;
        enum class Highlight { inTheTerminal, elsewhere, none } highlight;
        std::optional<QString> method; // nothing: no selection
    };
    const Case cases[] = {
        {"xterm, highlight in it", true, Case::Highlight::inTheTerminal, SelectionReader::primaryMethod},
        {"xterm, highlight left in the editor", true, Case::Highlight::elsewhere, std::nullopt},
        {"xterm, nothing highlighted", true, Case::Highlight::none, std::nullopt},
        // it goes the copy chord's way, which this desktop refuses for every terminal
        {"another terminal: its highlight is not taken from the primary selection", false,
         Case::Highlight::inTheTerminal, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimApp &terminal = desktop.launch(QStringLiteral("org.example.Terminal"));
        terminal.terminal = true;
        terminal.pastesPrimarySelection = c.pastesPrimary;
        terminal.exposure = SimApp::FocusExposure::never;
        desktop.activate(&terminal);
        const qsizetype postedBefore = desktop.postedKeyEvents().size();
        if (c.highlight == Case::Highlight::inTheTerminal)
            desktop.primary().highlight(terminal.pid(), QStringLiteral("ls -l\nfoo"));
        else if (c.highlight == Case::Highlight::elsewhere)
            desktop.primary().highlight(editor.pid(), QStringLiteral("stale"));
        else
            desktop.primary().write({});
        const std::int64_t primaryCount = desktop.primary().changeCount();

        auto reading = read();
        clock.advanceSeconds(2);
        ASSERT_TRUE(reading.done());
        const auto &selection = reading.result();
        EXPECT_EQ(selection ? std::optional(selection->method) : std::nullopt, c.method);
        if (selection) {
            EXPECT_EQ(selection->text, QStringLiteral("ls -l\nfoo")) << "exactly as highlighted";
            EXPECT_EQ(selection->appPID, terminal.pid());
        }
        if (c.pastesPrimary) {
            EXPECT_EQ(desktop.postedKeyEvents().size(), postedBefore) << "no chord goes into xterm";
        }
        EXPECT_EQ(desktop.primary().changeCount(), primaryCount) << "the highlight is left as it is";
        expectClipboardUntouched();
    }
}
