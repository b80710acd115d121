#include "Platform/TextInserter.h"

#include "Base/Diagnostics.h"

#include "DesktopPrinters.h"

#include "Platform/KeyCodes.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/SyntheticInput.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

namespace TextInserter {
static void PrintTo(const Outcome &outcome, std::ostream *os) { *os << toString(outcome).toStdString(); }
} // namespace TextInserter

namespace {

using TextInserter::Outcome;

// --- joining ---------------------------------------------------------------------------------

struct JoinCase {
    const char *name;
    std::optional<QString> previous;
    QString text;
    QString expected;

    friend void PrintTo(const JoinCase &c, std::ostream *os) { *os << c.name; }
};

class JoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinTest, AddsASpaceOnlyWhereTheTextWouldRunIntoTheWordBefore) {
    EXPECT_EQ(TextInserter::joined(GetParam().text, GetParam().previous), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinTest,
    ::testing::Values(
        JoinCase{"LetterThenLetter", QStringLiteral("o"), QStringLiteral("world"), QStringLiteral(" world")},
        JoinCase{"DigitThenLetter", QStringLiteral("3"), QStringLiteral("apples"), QStringLiteral(" apples")},
        JoinCase{"AfterEmoji", QStringLiteral("👍🏽"), QStringLiteral("yes"), QStringLiteral(" yes")},
        JoinCase{"AfterClosingQuote", QStringLiteral("\u201D"), QStringLiteral("and"), QStringLiteral(" and")},
        JoinCase{"NoPreviousCharacter", std::nullopt, QStringLiteral("world"), QStringLiteral("world")},
        JoinCase{"EmptyText", QStringLiteral("o"), QString(), QString()},
        JoinCase{"AfterSpace", QStringLiteral(" "), QStringLiteral("world"), QStringLiteral("world")},
        JoinCase{"AfterLineBreak", QStringLiteral("\n"), QStringLiteral("world"), QStringLiteral("world")},
        JoinCase{"AfterCRLF", QStringLiteral("\r\n"), QStringLiteral("world"), QStringLiteral("world")},
        JoinCase{"AfterNoBreakSpace", QStringLiteral("\u00A0"), QStringLiteral("world"), QStringLiteral("world")},
        JoinCase{"AfterParenthesis", QStringLiteral("("), QStringLiteral("aside"), QStringLiteral("aside")},
        JoinCase{"AfterBracket", QStringLiteral("["), QStringLiteral("note"), QStringLiteral("note")},
        JoinCase{"AfterBrace", QStringLiteral("{"), QStringLiteral("x"), QStringLiteral("x")},
        JoinCase{"AfterQuote", QStringLiteral("\""), QStringLiteral("hi"), QStringLiteral("hi")},
        JoinCase{"AfterApostrophe", QStringLiteral("'"), QStringLiteral("hi"), QStringLiteral("hi")},
        JoinCase{"AfterOpeningDoubleQuote", QStringLiteral("\u201C"), QStringLiteral("hi"), QStringLiteral("hi")},
        JoinCase{"AfterOpeningSingleQuote", QStringLiteral("\u2018"), QStringLiteral("hi"), QStringLiteral("hi")},
        JoinCase{"AfterSlash", QStringLiteral("/"), QStringLiteral("or"), QStringLiteral("or")},
        JoinCase{"AfterHyphen", QStringLiteral("-"), QStringLiteral("based"), QStringLiteral("based")},
        JoinCase{"BeforeComma", QStringLiteral("o"), QStringLiteral(", then"), QStringLiteral(", then")},
        JoinCase{"BeforeEveryClosingMark", QStringLiteral("o"), QStringLiteral(".;:!?)]}"), QStringLiteral(".;:!?)]}")},
        JoinCase{"BeforeQuestionMark", QStringLiteral("o"), QStringLiteral("?"), QStringLiteral("?")},
        JoinCase{"BeforeClosingBracket", QStringLiteral("o"), QStringLiteral("]"), QStringLiteral("]")},
        JoinCase{"TextStartsWithSpace", QStringLiteral("o"), QStringLiteral(" world"), QStringLiteral(" world")},
        JoinCase{"TextStartsWithLineBreak", QStringLiteral("o"), QStringLiteral("\nnext"), QStringLiteral("\nnext")},
        JoinCase{"ParenthesisWithAccentIsNoMark", QStringLiteral("(\u0301"), QStringLiteral("x"),
                 QStringLiteral(" x")}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(TextInserterOutcome, TextualFormForTheLog) {
    EXPECT_EQ(TextInserter::toString(Outcome::inserted()), QStringLiteral("inserted"));
    EXPECT_EQ(TextInserter::toString(Outcome::copied(TextInserter::switchedAppsReason)),
              QStringLiteral("copied(reason: \"You switched apps, so the text is on the clipboard.\")"));
    EXPECT_NE(Outcome::copied(QStringLiteral("a")), Outcome::copied(QStringLiteral("b")));
}

// --- insertion on the simulated desktop ------------------------------------------------------

PasteboardItem richItem(const char *text) {
    PasteboardItem item;
    item.set(QStringLiteral("text/html"), QByteArray("<i>") + text + "</i>");
    item.set(Pasteboard::plainTextType, text);
    return item;
}

// An editor in front with the caret after "Hello"; the user's clipboard holds a rich item.
class TextInserterTest : public ::testing::Test {
protected:
    TextInserterTest() {
        desktop.activate(&editor);
        field = &editor.focusField(SimField::withText(QStringLiteral("Hello")));
        userClipboard = {richItem("earlier")};
        desktop.write(userClipboard);
    }

    Testing::Started<Outcome> insert(const QString &text, bool replacing = false,
                                     std::optional<std::int32_t> appPID = std::nullopt,
                                     std::optional<FocusedText> target = std::nullopt) {
        return Testing::start(TextInserter::insert(desktop, clock, text, std::move(target),
                                                   appPID ? appPID : std::optional(editor.pid()), replacing));
    }

    // Runs an insertion until its outcome is known (at most restoreDelay after the paste).
    Outcome insertAndWait(const QString &text, bool replacing = false) {
        auto started = insert(text, replacing);
        for (int i = 0; i < 200 && !started.done(); ++i)
            clock.advance(Clock::milliseconds(10));
        EXPECT_TRUE(started.done());
        return started.done() ? started.result() : Outcome::copied(QStringLiteral("not finished"));
    }

    void expectCopiedPlain(const QString &text) {
        EXPECT_EQ(desktop.items(), QList<PasteboardItem>{PasteboardItem::text(text)}) << "plain, not transient";
    }

    QList<KeyEventPost> pasteChord() const {
        return {{KeyCodes::v, true, ModifierFlag::command, SyntheticInput::tag},
                {KeyCodes::v, false, ModifierFlag::command, SyntheticInput::tag}};
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    SimApp &editor = desktop.launch(QStringLiteral("org.example.Editor"));
    SimField *field = nullptr;
    QList<PasteboardItem> userClipboard;
};

struct FieldKind {
    const char *name;
    bool settable;
    bool acceptsWrites;

    friend void PrintTo(const FieldKind &k, std::ostream *os) { *os << k.name; }
};

class TextInserterFieldTest : public TextInserterTest, public ::testing::WithParamInterface<FieldKind> {};

TEST_P(TextInserterFieldTest, PastesThenGivesTheClipboardBack) {
    field->settable = GetParam().settable;
    field->acceptsWrites = GetParam().acceptsWrites;

    auto started = insert(QStringLiteral("world"));
    EXPECT_FALSE(started.done()) << "answers once the paste shows in the field";
    clock.advance(editor.latency + TextInserter::pastePollInterval);
    ASSERT_TRUE(started.done());
    EXPECT_EQ(started.result(), Outcome::inserted());
    EXPECT_EQ(field->value, QStringLiteral("Hello world"));
    EXPECT_EQ(editor.pastedTexts, QStringList{QStringLiteral(" world")});
    EXPECT_EQ(desktop.postedKeyEvents(), pasteChord());

    // the text is lent until restoreDelay after the paste, marked transient
    const Clock::Duration elapsed = editor.latency + TextInserter::pastePollInterval;
    clock.advance(TextInserter::restoreDelay - elapsed - Clock::milliseconds(1));
    EXPECT_EQ(desktop.text(), QStringLiteral(" world"));
    EXPECT_TRUE(desktop.items().value(0).value(SimDesktop::transientType));
    clock.advance(Clock::milliseconds(1));
    EXPECT_EQ(desktop.items(), userClipboard);
}

INSTANTIATE_TEST_SUITE_P(Fields, TextInserterFieldTest,
                         ::testing::Values(FieldKind{"AcceptsAccessibilityWrites", true, true},
                                           FieldKind{"IgnoresAccessibilityWrites", true, false},
                                           FieldKind{"ReadOnlyToAccessibility", false, false}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(TextInserterTest, APasswordFieldIsRefusedWithTheTextOnTheClipboard) {
    editor.focusField(SimField::password());
    EXPECT_EQ(insertAndWait(QStringLiteral("secret words")), Outcome::copied(TextInserter::passwordFieldReason));
    expectCopiedPlain(QStringLiteral("secret words"));
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
}

TEST_F(TextInserterTest, APasswordTargetIsRefusedEvenWhenNoFieldIsFoundNow) {
    SimField &secret = editor.focusField(SimField::password());
    auto lookup = Testing::start(FocusedText::current(desktop, clock));
    ASSERT_TRUE(lookup.done() && lookup.result());
    const FocusedText target = *lookup.result();
    editor.exposure = SimApp::FocusExposure::never;
    editor.acceptsManualAccessibility = false;

    auto started = insert(QStringLiteral("pa55"), false, std::nullopt, target);
    clock.advanceSeconds(1);
    ASSERT_TRUE(started.done());
    EXPECT_EQ(started.result(), Outcome::copied(TextInserter::passwordFieldReason));
    EXPECT_TRUE(secret.value.isEmpty());
}

TEST_F(TextInserterTest, TheTargetNotedEarlierIsUsedWhenTheLookupFails) {
    auto lookup = Testing::start(FocusedText::current(desktop, clock));
    ASSERT_TRUE(lookup.done() && lookup.result());
    editor.exposure = SimApp::FocusExposure::never;
    editor.acceptsManualAccessibility = false;

    auto started = insert(QStringLiteral("there"), false, std::nullopt, *lookup.result());
    clock.advanceSeconds(0.1);
    ASSERT_TRUE(started.done());
    EXPECT_EQ(started.result(), Outcome::inserted());
    EXPECT_EQ(field->value, QStringLiteral("Hello there")) << "joined to the target's caret";
}

TEST_F(TextInserterTest, APasteTheDesktopCannotPostIsTakenAsIgnoredAtOnce) {
    desktop.refusedEditChords = {EditAction::paste};
    auto started = insert(QStringLiteral("world"));
    ASSERT_TRUE(started.done()) << "nothing to wait for";
    EXPECT_EQ(started.result(), Outcome::copied(TextInserter::pasteIgnoredReason));
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
    clock.advanceSeconds(2);
    expectCopiedPlain(QStringLiteral(" world"));
    EXPECT_EQ(field->value, QStringLiteral("Hello"));
}

// Another application's copy wins over our text as it is put on the clipboard (on X11 a claim can
// be overtaken): a paste would bring that application's contents, so there is none, and its copy
// stays.
TEST_F(TextInserterTest, ATextAnotherAppsCopyOvertookIsNeverPasted) {
    const QList<PasteboardItem> theirs = {PasteboardItem::text(QStringLiteral("copied elsewhere"))};
    desktop.copyOvertakingNextWrite = theirs;
    EXPECT_EQ(insertAndWait(QStringLiteral("world")), Outcome::copied(TextInserter::clipboardTakenReason));
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty()) << "no paste";
    clock.advanceSeconds(2);
    EXPECT_EQ(field->value, QStringLiteral("Hello"));
    EXPECT_EQ(desktop.items(), theirs) << "the other application's copy stays";
}

// A field that shows its value: where the clipboard reports fetches, the field is looked at only
// once the application fetched our text (an application fetching synchronously can't answer
// meanwhile), so an application that is slow to fetch still gets the dictation as inserted, an
// application that never fetches leaves it on the clipboard, and the user's old clipboard is
// never pasted.
TEST_F(TextInserterTest, AFieldThatShowsThePasteIsWatchedOnceTheTextWasFetched) {
    struct Row {
        const char *situation;
        Clock::Duration latency; // until the application handles the paste
        bool takesPaste;
        Outcome outcome;
        Clock::Duration decidedAfter;
        Clock::Duration restoredAfter; // inserted: when the user's clipboard comes back
    };
    const Row rows[] = {
        {"fetched at once", Clock::milliseconds(30), true, Outcome::inserted(), Clock::milliseconds(40),
         TextInserter::restoreDelay},
        {"fetched after a second", Clock::seconds(1.0), true, Outcome::inserted(), Clock::seconds(1.02),
         Clock::seconds(1.0) + TextInserter::restoreDelay},
        {"never fetched",
         Clock::milliseconds(30),
         false,
         Outcome::copied(TextInserter::pasteIgnoredReason),
         TextInserter::fetchTimeout,
         {}},
        {"fetched too late",
         Clock::seconds(2.5),
         true,
         Outcome::copied(TextInserter::pasteIgnoredReason),
         TextInserter::fetchTimeout,
         {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        field->setValue(QStringLiteral("Hello"));
        field->selection = {5, 0};
        editor.latency = row.latency;
        editor.reactsToPaste = row.takesPaste;
        editor.pastedTexts.clear();
        desktop.write(userClipboard);

        const Clock::Duration start = clock.now();
        auto started = insert(QStringLiteral("world"));
        while (!started.done() && clock.now() - start < Clock::seconds(5))
            clock.advance(Clock::milliseconds(10));
        ASSERT_TRUE(started.done());
        EXPECT_EQ(started.result(), row.outcome);
        EXPECT_LE(clock.now() - start, row.decidedAfter + Clock::milliseconds(10));
        EXPECT_GE(clock.now() - start, row.decidedAfter - Clock::milliseconds(20));
        if (row.outcome.isInserted()) {
            EXPECT_EQ(field->value, QStringLiteral("Hello world"));
            // within one look at the clipboard of when it is due
            clock.advance(row.restoredAfter - (clock.now() - start) - Clock::milliseconds(1));
            EXPECT_EQ(desktop.text(), QStringLiteral(" world")) << "still lent";
            clock.advance(TextInserter::pastePollInterval + Clock::milliseconds(1));
            EXPECT_EQ(desktop.items(), userClipboard);
        } else {
            clock.advanceSeconds(1);
            expectCopiedPlain(QStringLiteral(" world"));
        }
        const QStringList expectedPastes = row.takesPaste ? QStringList{QStringLiteral(" world")} : QStringList{};
        EXPECT_EQ(editor.pastedTexts, expectedPastes) << "the dictation, never the old clipboard";
    }
}

// A field that shows neither value nor caret can't show the paste land: the clipboard's report
// that the application fetched our text decides, so a slow application still pastes the
// dictation and never the user's old clipboard.
TEST_F(TextInserterTest, AFieldThatShowsNothingGivesTheClipboardBackOnlyAfterTheFetch) {
    struct Row {
        const char *situation;
        Clock::Duration latency; // until the application handles the paste
        bool takesPaste;
        std::optional<Outcome> outcome;
        Clock::Duration decidedAfter;
    };
    const Row rows[] = {
        {"fetched at once", Clock::milliseconds(30), true, Outcome::inserted(), Clock::milliseconds(40)},
        {"fetched after a second", Clock::seconds(1.0), true, Outcome::inserted(), Clock::seconds(1.02)},
        {"never fetched", Clock::milliseconds(30), false, Outcome::copied(TextInserter::pasteIgnoredReason),
         TextInserter::fetchTimeout},
        {"fetched too late", Clock::seconds(2.5), true, Outcome::copied(TextInserter::pasteIgnoredReason),
         TextInserter::fetchTimeout},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        field->setValue(QStringLiteral("Hello"));
        field->hiddenAttributes = {AXName::value, AXName::selectedTextRange};
        editor.latency = row.latency;
        editor.reactsToPaste = row.takesPaste;
        editor.pastedTexts.clear();
        desktop.write(userClipboard);

        const Clock::Duration start = clock.now();
        auto started = insert(QStringLiteral("world"));
        while (!started.done() && clock.now() - start < Clock::seconds(5))
            clock.advance(Clock::milliseconds(10));
        ASSERT_TRUE(started.done());
        EXPECT_EQ(started.result(), *row.outcome);
        EXPECT_LE(clock.now() - start, row.decidedAfter + Clock::milliseconds(10));
        EXPECT_GE(clock.now() - start, row.decidedAfter - Clock::milliseconds(20));
        if (row.outcome->isInserted()) {
            // lent until restoreDelay after the fetch, then the user's clipboard again
            clock.advance(TextInserter::restoreDelay - Clock::milliseconds(30));
            EXPECT_EQ(desktop.text(), QStringLiteral("world"));
            clock.advance(Clock::milliseconds(30));
            EXPECT_EQ(desktop.items(), userClipboard);
        } else {
            clock.advanceSeconds(1);
            expectCopiedPlain(QStringLiteral("world"));
        }
        const QStringList expectedPastes = row.takesPaste ? QStringList{QStringLiteral("world")} : QStringList{};
        EXPECT_EQ(editor.pastedTexts, expectedPastes) << "the dictation, never the old clipboard";
    }
}

// Two quick insertions into such an application: the second waits for the first's fetch and
// restore, so each text is pasted once and the user's clipboard comes back.
TEST_F(TextInserterTest, AnInsertionWhileAnEarlierOneHoldsTheClipboardLetsItFinishFirst) {
    field->hiddenAttributes = {AXName::value, AXName::selectedTextRange};
    editor.latency = Clock::seconds(0.5);
    auto first = insert(QStringLiteral("one"));
    clock.advance(Clock::milliseconds(100));
    auto second = insert(QStringLiteral("two"));
    for (int i = 0; i < 500 && !(first.done() && second.done()); ++i)
        clock.advance(Clock::milliseconds(10));
    ASSERT_TRUE(first.done() && second.done());
    EXPECT_EQ(first.result(), Outcome::inserted());
    EXPECT_EQ(second.result(), Outcome::inserted());
    clock.advance(TextInserter::restoreDelay);
    EXPECT_EQ(editor.pastedTexts, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(field->value, QStringLiteral("Helloonetwo"));
    EXPECT_EQ(desktop.items(), userClipboard);
}

// The same with a field that shows the paste: the second insertion gives the first one's
// clipboard back before it borrows it.
TEST_F(TextInserterTest, AnInsertionRightAfterAnotherRestoresItsClipboardFirst) {
    EXPECT_EQ(insertAndWait(QStringLiteral("one")), Outcome::inserted());
    EXPECT_EQ(insertAndWait(QStringLiteral("two")), Outcome::inserted());
    clock.advance(TextInserter::restoreDelay);
    EXPECT_EQ(editor.pastedTexts, (QStringList{QStringLiteral(" one"), QStringLiteral(" two")}));
    EXPECT_EQ(desktop.items(), userClipboard);
}

TEST_F(TextInserterTest, WithoutAccessibilityTrustNothingIsTyped) {
    desktop.setAccessibilityTrusted(false);
    EXPECT_EQ(insertAndWait(QStringLiteral("hello")), Outcome::copied(TextInserter::notTrustedReason));
    expectCopiedPlain(QStringLiteral("hello"));
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
    EXPECT_EQ(desktop.accessibilityPrompts(), 0);
}

TEST_F(TextInserterTest, SwitchingAppsLeavesTheTextOnTheClipboard) {
    SimApp &chat = desktop.launch(QStringLiteral("org.example.Chat"));
    SimField &chatField = chat.focusField();
    desktop.activate(&chat);

    // several checks end with these words: the log names the one that did
    QStringList log;
    Diagnostics::setSink([&](const QString &line) { log << line; });
    auto started = insert(QStringLiteral("for the editor"), false, editor.pid());
    Diagnostics::setSink({});
    ASSERT_TRUE(started.done());
    EXPECT_EQ(started.result(), Outcome::copied(TextInserter::switchedAppsReason));
    EXPECT_EQ(log, QStringList{QStringLiteral("insertion: \"You switched apps\" before the paste, the frontmost "
                                              "application (pid %1) is not the one the text is for (pid %2)")
                                   .arg(chat.pid())
                                   .arg(editor.pid())});
    clock.advanceSeconds(1);
    expectCopiedPlain(QStringLiteral("for the editor"));
    EXPECT_TRUE(chatField.value.isEmpty());
    EXPECT_EQ(field->value, QStringLiteral("Hello"));
}

TEST_F(TextInserterTest, WaitsForTheUserToLetGoOfTheKeys) {
    desktop.pressModifier(KeyCodes::fn);
    auto started = insert(QStringLiteral("world"));
    clock.advanceSeconds(0.3);
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
    desktop.releaseModifier(KeyCodes::fn);
    clock.advanceSeconds(0.2);
    ASSERT_TRUE(started.done());
    EXPECT_EQ(started.result(), Outcome::inserted());
    EXPECT_EQ(field->value, QStringLiteral("Hello world"));
}

TEST_F(TextInserterTest, KeysHeldPastTheLimitLeaveTheTextOnTheClipboard) {
    desktop.pressModifier(KeyCodes::option);
    auto started = insert(QStringLiteral("world"));
    clock.advance(HeldModifiers::releaseLimit);
    ASSERT_TRUE(started.done());
    EXPECT_EQ(started.result(), Outcome::copied(TextInserter::keysHeldReason));
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
    expectCopiedPlain(QStringLiteral("world"));
}

// Prepared before the text was there: the field is taken over and confirmed by a look at the
// focus that goes out with the caret's read and the password test, so a field that kept the
// focus costs one wait before the chord. Where the focus went elsewhere in the application (with
// no focus change followed to tell), the field focused now is checked and read instead.
TEST_F(TextInserterTest, APreparedFieldIsConfirmedWithTheReadsBeforeTheChord) {
    enum class Change { none, anotherField, aPasswordField, fieldTurnedPassword };
    struct Row {
        const char *situation;
        Change change;
        Outcome outcome;
        QString inPrepared; // the prepared field's value afterwards
        QString inOther;    // the other field's
    };
    const Row rows[] = {
        {"the field kept the focus", Change::none, Outcome::inserted(), QStringLiteral("Hello world"),
         QStringLiteral("Other")},
        {"the focus went to another field", Change::anotherField, Outcome::inserted(), QStringLiteral("Hello"),
         QStringLiteral("Other world")},
        {"the focus went to a password field", Change::aPasswordField,
         Outcome::copied(TextInserter::passwordFieldReason), QStringLiteral("Hello"), QStringLiteral("Other")},
        {"the field became a password field", Change::fieldTurnedPassword,
         Outcome::copied(TextInserter::passwordFieldReason), QStringLiteral("Hello"), QStringLiteral("Other")},
    };
    const Clock::Duration wait = Clock::milliseconds(40); // each read of a field's attribute
    for (const Row &row : rows) {
        SCOPED_TRACE(row.situation);
        SimField &prepared = editor.focusField(SimField::withText(QStringLiteral("Hello")));
        SimField &other = editor.addField(SimField::withText(QStringLiteral("Other")));
        if (row.change == Change::aPasswordField)
            other.subrole = AXName::secureTextField;
        for (SimField *each : {&prepared, &other})
            for (const QString &name : {AXName::role, AXName::subrole, AXName::selectedTextRange,
                                        AXName::numberOfCharacters, AXName::stringForRange})
                each->answerDelays[name] = wait;
        const qsizetype postedBefore = desktop.postedKeyEvents().size();
        auto preparing = Testing::start(TextInserter::prepare(desktop, clock));
        clock.advance(wait * 3);
        ASSERT_TRUE(preparing.done());
        if (row.change == Change::anotherField || row.change == Change::aPasswordField)
            editor.focus(&other);
        if (row.change == Change::fieldTurnedPassword)
            prepared.subrole = AXName::secureTextField;

        const Clock::Duration start = clock.now();
        auto started = Testing::start(TextInserter::insert(desktop, clock, QStringLiteral("world"), std::nullopt,
                                                           editor.pid(), false, preparing.result()));
        std::optional<Clock::Duration> chordAfter;
        for (int i = 0; i < 1000 && !started.done(); ++i) {
            clock.advance(Clock::milliseconds(1));
            if (!chordAfter && desktop.postedKeyEvents().size() > postedBefore)
                chordAfter = clock.now() - start;
        }
        ASSERT_TRUE(started.done());
        EXPECT_EQ(started.result(), row.outcome);
        EXPECT_EQ(prepared.value, row.inPrepared);
        EXPECT_EQ(other.value, row.inOther);
        if (row.change == Change::none) {
            ASSERT_TRUE(chordAfter);
            EXPECT_LT(*chordAfter, wait * 2) << "the look, the caret and the password test answer together";
        }
        if (!row.outcome.isInserted()) {
            EXPECT_FALSE(chordAfter) << "nothing pasted";
            expectCopiedPlain(QStringLiteral("world"));
        }
        clock.advance(TextInserter::restoreDelay * 2);
    }
}

// --- what lands in the field -----------------------------------------------------------------

struct FieldCase {
    const char *name;
    QString value;
    TextRange selection;
    QString text;
    bool replacing;
    QString expected;
    QSet<QString> hidden = {};
    std::map<QString, AXValue> overrides = {};

    friend void PrintTo(const FieldCase &c, std::ostream *os) { *os << c.name; }
};

class TextInserterJoinTest : public TextInserterTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(TextInserterJoinTest, JoinsToTheCharacterBeforeTheCaret) {
    const FieldCase &c = GetParam();
    field->value = c.value;
    field->selection = c.selection;
    field->hiddenAttributes = c.hidden;
    field->overrides = c.overrides;
    EXPECT_EQ(insertAndWait(c.text, c.replacing), Outcome::inserted());
    clock.advance(TextInserter::restoreDelay);
    EXPECT_EQ(field->value, c.expected);
    EXPECT_EQ(desktop.items(), userClipboard);
}

const QString hello = QStringLiteral("Hello");

INSTANTIATE_TEST_SUITE_P(
    Cases, TextInserterJoinTest,
    ::testing::Values(
        FieldCase{"AfterALetter", hello, {5, 0}, QStringLiteral("world"), false, QStringLiteral("Hello world")},
        FieldCase{"AtTheStart", hello, {0, 0}, QStringLiteral("Oh"), false, QStringLiteral("OhHello")},
        FieldCase{
            "AfterASpace", QStringLiteral("Hello "), {6, 0}, QStringLiteral("you"), false, QStringLiteral("Hello you")},
        FieldCase{
            "AfterAParenthesis", QStringLiteral("("), {1, 0}, QStringLiteral("aside"), false, QStringLiteral("(aside")},
        FieldCase{"CommaAfterALetter", hello, {5, 0}, QStringLiteral(", you"), false, QStringLiteral("Hello, you")},
        FieldCase{"AfterAnEmojiOfSeveralUnits",
                  QStringLiteral("Hi 👍🏽"),
                  {7, 0},
                  QStringLiteral("yes"),
                  false,
                  QStringLiteral("Hi 👍🏽 yes")},
        FieldCase{"InTheMiddle",
                  QStringLiteral("Hello world"),
                  {5, 0},
                  QStringLiteral("dear"),
                  false,
                  QStringLiteral("Hello dear world")},
        FieldCase{"ReplacingASelectionIsExact",
                  QStringLiteral("Helloworld"),
                  {5, 5},
                  QStringLiteral("there"),
                  true,
                  QStringLiteral("Hellothere")},
        FieldCase{"DictatingOverASelectionJoins",
                  QStringLiteral("Helloworld"),
                  {5, 5},
                  QStringLiteral("there"),
                  false,
                  QStringLiteral("Hello there")},
        FieldCase{"NoValueExposed",
                  hello,
                  {5, 0},
                  QStringLiteral("world"),
                  false,
                  QStringLiteral("Helloworld"),
                  {AXName::value}},
        FieldCase{"NoRangeExposed",
                  hello,
                  {5, 0},
                  QStringLiteral("world"),
                  false,
                  QStringLiteral("Helloworld"),
                  {AXName::selectedTextRange}},
        FieldCase{"CaretBeyondTheValue",
                  hello,
                  {5, 0},
                  QStringLiteral("world"),
                  false,
                  QStringLiteral("Helloworld"),
                  {},
                  {{AXName::selectedTextRange, TextRange{99, 0}}}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(TextInserterCopy, PutsPlainTextThatStays) {
    ManualClock clock;
    SimDesktop desktop(clock);
    desktop.write({richItem("a"), richItem("b")});
    TextInserter::copy(desktop, QStringLiteral("kept"));
    EXPECT_EQ(desktop.items(), QList<PasteboardItem>{PasteboardItem::text(QStringLiteral("kept"))});
}

// --- terminals -------------------------------------------------------------------------------

TEST(TextInserterForTerminal, EveryLineBreakAndControlCharacterBecomesOneSpace) {
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"line feed", QStringLiteral("ls\nrm -rf x"), QStringLiteral("ls rm -rf x")},
        {"CRLF is one break", QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {"two carriage returns are two", QStringLiteral("a\r\rb"), QStringLiteral("a  b")},
        {"a break at the end", QStringLiteral("echo hi\n"), QStringLiteral("echo hi ")},
        {"line and paragraph separators, next line", QStringLiteral("a\u2028b\u2029c\u0085d"),
         QStringLiteral("a b c d")},
        {"tab, escape, Ctrl+O (which runs the line in bash) and delete",
         QStringLiteral("a\tb\x1b[201~c\x0f"
                        "d\x7f"),
         QStringLiteral("a b [201~c d ")},
        {"nothing to change", QStringLiteral("caf\u00e9 \U0001F600"), QStringLiteral("caf\u00e9 \U0001F600")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextInserter::forTerminal(c.text), c.expected);
    }
}

// A terminal in front (nobody sees its focus through accessibility); the user's clipboard holds a
// rich item and the user's highlight in the editor is the primary selection.
class TextInserterTerminalTest : public TextInserterTest {
protected:
    TextInserterTerminalTest() {
        terminal.terminal = true;
        terminal.exposure = SimApp::FocusExposure::never;
        desktop.activate(&terminal);
        desktop.primary().highlight(editor.pid(), QStringLiteral("highlighted"));
        clipboardCount = desktop.changeCount();
        primaryCount = desktop.primary().changeCount();
    }

    Outcome run(const QString &text, bool replacing = false) {
        auto started =
            Testing::start(TextInserter::insert(desktop, clock, text, std::nullopt, terminal.pid(), replacing));
        const Clock::Duration start = clock.now();
        while (!started.done() && clock.now() - start < Clock::seconds(5))
            clock.advance(Clock::milliseconds(10));
        EXPECT_TRUE(started.done());
        return started.done() ? started.result() : Outcome::copied(QStringLiteral("not finished"));
    }

    SimApp &terminal = desktop.launch(QStringLiteral("org.example.Terminal"));
    std::int64_t clipboardCount = 0;
    std::int64_t primaryCount = 0;
};

// The xterm family pastes the primary selection: it is borrowed and given back, the clipboard left
// alone; the other terminals get the clipboard as any application, and the primary selection is
// left alone. Either way no line break reaches the shell.
TEST_F(TextInserterTerminalTest, ADictationGoesThroughTheSelectionTheTerminalPastesAndBothComeBack) {
    for (const bool xtermFamily : {true, false}) {
        SCOPED_TRACE(xtermFamily ? "xterm family" : "Ctrl+Shift+V family");
        terminal.pastesPrimarySelection = xtermFamily;
        terminal.pastedTexts.clear();
        desktop.write(userClipboard);
        desktop.primary().highlight(editor.pid(), QStringLiteral("highlighted"));
        clipboardCount = desktop.changeCount();
        primaryCount = desktop.primary().changeCount();

        EXPECT_EQ(run(QStringLiteral("git status\nrm -rf build\r\n")), Outcome::inserted());
        EXPECT_EQ(terminal.pastedTexts, QStringList{QStringLiteral("git status rm -rf build ")});
        EXPECT_EQ(desktop.postedKeyEvents().mid(desktop.postedKeyEvents().size() - 2), pasteChord());
        clock.advance(TextInserter::restoreDelay + Clock::milliseconds(20));
        EXPECT_EQ(desktop.items(), userClipboard);
        EXPECT_EQ(desktop.primary().text(), QStringLiteral("highlighted"));
        if (xtermFamily) {
            EXPECT_EQ(desktop.changeCount(), clipboardCount) << "the clipboard was never touched";
        } else {
            EXPECT_EQ(desktop.primary().changeCount(), primaryCount) << "the primary selection was never touched";
        }
    }
}

TEST_F(TextInserterTerminalTest, APasteTheTerminalIgnoresLeavesTheTextWhereAMiddleClickOrShiftInsertFindsIt) {
    for (const bool xtermFamily : {true, false}) {
        SCOPED_TRACE(xtermFamily ? "xterm family" : "Ctrl+Shift+V family");
        terminal.pastesPrimarySelection = xtermFamily;
        terminal.reactsToPaste = false;
        desktop.write(userClipboard);

        EXPECT_EQ(run(QStringLiteral("make\ntest")), Outcome::copied(TextInserter::terminalPasteIgnoredReason));
        clock.advanceSeconds(2);
        expectCopiedPlain(QStringLiteral("make test"));
        EXPECT_EQ(desktop.primary().items(), QList<PasteboardItem>{PasteboardItem::text(QStringLiteral("make test"))})
            << "plain, not transient";
    }
}

TEST_F(TextInserterTerminalTest, ATransformsResultIsNeverPastedIntoATerminal) {
    for (const bool xtermFamily : {true, false}) {
        SCOPED_TRACE(xtermFamily ? "xterm family" : "Ctrl+Shift+V family");
        terminal.pastesPrimarySelection = xtermFamily;
        const qsizetype posted = desktop.postedKeyEvents().size();
        const std::int64_t primaryBefore = desktop.primary().changeCount();

        // the result waits where that terminal pastes from, and the message says how
        EXPECT_EQ(run(QStringLiteral("Two\nlines"), true),
                  Outcome::copied(xtermFamily ? TextInserter::primaryTerminalReplaceReason
                                              : TextInserter::terminalReplaceReason));
        expectCopiedPlain(QStringLiteral("Two\nlines"));
        EXPECT_EQ(desktop.postedKeyEvents().size(), posted);
        if (xtermFamily)
            EXPECT_EQ(desktop.primary().items(),
                      QList<PasteboardItem>{PasteboardItem::text(QStringLiteral("Two\nlines"))});
        else
            EXPECT_EQ(desktop.primary().changeCount(), primaryBefore);
        EXPECT_TRUE(terminal.pastedTexts.isEmpty());
    }
}

} // namespace
