#include "Platform/AXText.h"

#include "DesktopPrinters.h"

#include "Platform/KeyCodes.h"
#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

namespace {

class FocusedTextTest : public ::testing::Test {
protected:
    // A lookup that must finish without any time passing.
    std::optional<FocusedText> lookupNow() {
        auto started = Testing::start(FocusedText::current(desktop, clock));
        EXPECT_TRUE(started.done()) << "the lookup paused";
        return started.done() ? started.result() : std::nullopt;
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    SimApp &editor = desktop.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
};

TEST_F(FocusedTextTest, FindsTheFrontmostFieldAndReadsItLive) {
    desktop.activate(&editor);
    SimField &field = editor.focusField(SimField::withText(QStringLiteral("Hello")));

    const auto focused = lookupNow();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->pid, editor.pid());
    EXPECT_EQ(focused->bundleID, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(editor.lastMessagingTimeout, Clock::milliseconds(250));
    EXPECT_EQ(Testing::resultNow(focused->role()), AXName::textArea);
    EXPECT_EQ(Testing::resultNow(focused->value()), QStringLiteral("Hello"));

    // reads go to the field each time
    field.value = QStringLiteral("Hello there");
    field.selection = {6, 5};
    EXPECT_EQ(Testing::resultNow(focused->value()), QStringLiteral("Hello there"));
    EXPECT_EQ(Testing::resultNow(focused->selectedText()), QStringLiteral("there"));
    EXPECT_EQ(Testing::resultNow(focused->selectedRange()), (TextRange{6, 5}));
    EXPECT_EQ(editor.manualAccessibilityAttempts, 0);
}

TEST_F(FocusedTextTest, AnApplicationWithoutBundleIdentifierStillAnswers) {
    SimApp &tool = desktop.launch(std::nullopt);
    desktop.activate(&tool);
    tool.focusField();
    const auto focused = lookupNow();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->pid, tool.pid());
    EXPECT_EQ(focused->bundleID, std::nullopt);
}

TEST_F(FocusedTextTest, ManualAccessibilityIsTurnedOnOncePerProcessThenPausedFor) {
    desktop.activate(&editor);
    editor.focusField();
    editor.exposure = SimApp::FocusExposure::afterManualAccessibility;

    auto first = Testing::start(FocusedText::current(desktop, clock));
    EXPECT_TRUE(editor.manualAccessibilityOn);
    clock.advance(Clock::milliseconds(149));
    EXPECT_FALSE(first.done());
    clock.advance(Clock::milliseconds(1));
    ASSERT_TRUE(first.done());
    ASSERT_TRUE(first.result());
    EXPECT_EQ(first.result()->pid, editor.pid());

    // the application drops its tree again: no second attempt and no pause, it simply fails
    editor.manualAccessibilityOn = false;
    EXPECT_FALSE(lookupNow());
    EXPECT_EQ(editor.manualAccessibilityAttempts, 1);
    EXPECT_EQ(FocusedText::lastError(desktop), QStringLiteral("app: AXError -25212; system: AXError -25212"));
}

// What lookups remember (the process already asked for manual accessibility, why the last one
// failed) is the desktop's own: on another desktop an application with the same pid gets its
// attempt, and that desktop has no failure to tell of.
TEST_F(FocusedTextTest, EachDesktopRemembersOnlyItsOwnLookups) {
    desktop.activate(&editor);
    editor.exposure = SimApp::FocusExposure::never;
    auto spent = Testing::start(FocusedText::current(desktop, clock));
    clock.advance(FocusedText::manualAccessibilityPause);
    ASSERT_TRUE(spent.done());
    ASSERT_FALSE(spent.result());
    ASSERT_EQ(editor.manualAccessibilityAttempts, 1);

    SimDesktop other{clock};
    SimApp &twin = other.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    ASSERT_EQ(twin.pid(), editor.pid());
    other.activate(&twin);
    twin.focusField();
    twin.exposure = SimApp::FocusExposure::afterManualAccessibility;
    EXPECT_EQ(FocusedText::lastError(other), QString());
    auto found = Testing::start(FocusedText::current(other, clock));
    clock.advance(FocusedText::manualAccessibilityPause);
    ASSERT_TRUE(found.done());
    EXPECT_TRUE(found.result()) << FocusedText::lastError(other).toStdString();
    EXPECT_EQ(twin.manualAccessibilityAttempts, 1);
    EXPECT_EQ(FocusedText::lastError(desktop),
              QStringLiteral("app: AXError -25212; app after enabling: AXError -25212; system: AXError -25212"));
}

TEST_F(FocusedTextTest, ARefusedManualAccessibilityIsNotRetriedAndNotWaitedFor) {
    desktop.activate(&editor);
    editor.focusField();
    editor.exposure = SimApp::FocusExposure::afterManualAccessibility;
    editor.acceptsManualAccessibility = false;

    EXPECT_FALSE(lookupNow());
    EXPECT_FALSE(lookupNow());
    EXPECT_EQ(editor.manualAccessibilityAttempts, 1);
}

TEST_F(FocusedTextTest, FallsBackToTheSystemWideFocus) {
    SimApp &panel = desktop.launch(QStringLiteral("org.example.Launcher"));
    SimApp &bare = desktop.launch(std::nullopt);
    panel.focusField();
    bare.focusField();

    for (SimApp *owner : {&panel, &bare}) {
        desktop.systemWideFocusApp = owner; // nothing is frontmost
        const auto focused = lookupNow();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->pid, owner->pid());
        EXPECT_EQ(focused->bundleID, owner->bundleID);
        EXPECT_EQ(desktop.systemWideMessagingTimeout, Clock::milliseconds(250));
    }
}

struct FailureCase {
    const char *name;
    std::function<void(SimDesktop &, SimApp &, ManualClock &)> setUp;
    bool pauses; // manual accessibility was turned on now, so the lookup waits before asking again
    const char *lastError;

    friend void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }
};

class FocusedTextFailureTest : public FocusedTextTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FocusedTextFailureTest, SaysWhyInOrder) {
    GetParam().setUp(desktop, editor, clock);
    auto started = Testing::start(FocusedText::current(desktop, clock));
    EXPECT_EQ(started.done(), !GetParam().pauses);
    clock.advance(FocusedText::manualAccessibilityPause);
    ASSERT_TRUE(started.done());
    EXPECT_FALSE(started.result());
    EXPECT_EQ(FocusedText::lastError(desktop), QString::fromUtf8(GetParam().lastError));
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, FocusedTextFailureTest,
    ::testing::Values(FailureCase{"NoFrontmostApplication", [](SimDesktop &, SimApp &, ManualClock &) {}, false,
                                  "no frontmost app; system: AXError -25212"},
                      FailureCase{"NoFocusedElementEvenAfterEnabling",
                                  [](SimDesktop &d, SimApp &app, ManualClock &) {
                                      d.activate(&app);
                                      app.exposure = SimApp::FocusExposure::never;
                                  },
                                  true,
                                  "app: AXError -25212; app after enabling: AXError -25212; system: AXError -25212"},
                      FailureCase{"ManualAccessibilityTriedBefore",
                                  [](SimDesktop &d, SimApp &app, ManualClock &clock) {
                                      d.activate(&app);
                                      app.focusField();
                                      app.exposure = SimApp::FocusExposure::never;
                                      auto first =
                                          Testing::start(FocusedText::current(d, clock)); // spends the one attempt
                                      clock.advance(FocusedText::manualAccessibilityPause);
                                      ASSERT_TRUE(first.done());
                                  },
                                  false, "app: AXError -25212; system: AXError -25212"},
                      FailureCase{"NotTrusted",
                                  [](SimDesktop &d, SimApp &app, ManualClock &) {
                                      d.activate(&app);
                                      app.focusField();
                                      d.setAccessibilityTrusted(false);
                                  },
                                  false, "app: AXError -25211; system: AXError -25211"},
                      FailureCase{"UnresponsiveApplication",
                                  [](SimDesktop &d, SimApp &app, ManualClock &) {
                                      d.activate(&app);
                                      app.focusField();
                                      app.responsive = false;
                                      d.systemWideFocusError = AXError::cannotComplete;
                                  },
                                  false, "app: AXError -25204; system: AXError -25204"},
                      FailureCase{"FocusReadSucceedsWithoutAnElement",
                                  [](SimDesktop &d, SimApp &app, ManualClock &) {
                                      d.activate(&app);
                                      app.exposure = SimApp::FocusExposure::never;
                                      app.hiddenFocusError = AXError::success;
                                      app.acceptsManualAccessibility = false;
                                      d.systemWideFocusError = AXError::success;
                                  },
                                  false, "app: AXError 0; system: AXError 0"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(FocusedTextTest, ASuccessfulLookupKeepsTheLastError) {
    EXPECT_FALSE(lookupNow());
    const QString error = FocusedText::lastError(desktop);
    EXPECT_FALSE(error.isEmpty());
    desktop.activate(&editor);
    editor.focusField();
    EXPECT_TRUE(lookupNow());
    EXPECT_EQ(FocusedText::lastError(desktop), error);
}

// --- attributes ------------------------------------------------------------------------------

struct SecureCase {
    const char *name;
    QString role;
    std::optional<QString> subrole;
    bool secure;

    friend void PrintTo(const SecureCase &c, std::ostream *os) { *os << c.name; }
};

class SecureFieldTest : public FocusedTextTest, public ::testing::WithParamInterface<SecureCase> {};

TEST_P(SecureFieldTest, IsSecureComparesRoleThenSubroleExactly) {
    desktop.activate(&editor);
    SimField field;
    field.role = GetParam().role;
    field.subrole = GetParam().subrole;
    editor.focusField(field);
    const auto focused = lookupNow();
    ASSERT_TRUE(focused);
    EXPECT_EQ(Testing::resultNow(focused->isSecure()), GetParam().secure);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SecureFieldTest,
    ::testing::Values(SecureCase{"PasswordField", AXName::textField, AXName::secureTextField, true},
                      SecureCase{"SecureRole", AXName::secureTextField, std::nullopt, true},
                      SecureCase{"PlainTextField", AXName::textField, std::nullopt, false},
                      SecureCase{"OtherLetterCase", AXName::textField, QStringLiteral("AXSecuretextfield"), false},
                      SecureCase{"SearchField", AXName::textField, QStringLiteral("AXSearchField"), false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(FocusedTextTest, ReadsGiveNothingUnlessTheValueHasTheRightType) {
    desktop.activate(&editor);
    SimField &field = editor.focusField(SimField::withText(QString()));
    const auto focused = lookupNow();
    ASSERT_TRUE(focused);

    EXPECT_EQ(Testing::resultNow(focused->value()), QString()); // an empty text stays a text
    EXPECT_EQ(Testing::resultNow(focused->subrole()), std::nullopt);

    field.overrides[AXName::value] = std::int64_t{42};
    field.overrides[AXName::selectedTextRange] = QStringLiteral("{0, 0}");
    field.hiddenAttributes.insert(AXName::selectedText);
    EXPECT_EQ(Testing::resultNow(focused->value()), std::nullopt);
    EXPECT_EQ(Testing::resultNow(focused->selectedRange()), std::nullopt);
    EXPECT_EQ(Testing::resultNow(focused->selectedText()), std::nullopt);

    field.overrides.clear();
    field.hiddenAttributes.insert(AXName::selectedTextRange);
    EXPECT_EQ(Testing::resultNow(focused->selectedRange()), std::nullopt)
        << "no selection attribute is not an empty range";

    // a field whose application quit
    desktop.quit(editor);
    EXPECT_EQ(Testing::resultNow(focused->role()), std::nullopt);
    EXPECT_FALSE(Testing::resultNow(focused->isSecure()));
    EXPECT_FALSE(Testing::resultNow(FocusedText{}.value()));
}

// The bounded read: the selection, the length and a window of text before the selection, never
// the whole value; where an earlier read put the caret, the window there is asked for at once, and
// counts only when the caret is still there.
TEST_F(FocusedTextTest, CaretReadsAroundTheSelectionOnly) {
    using Caret = FocusedText::Caret;
    const QString longText = QString(40, u'a') + QStringLiteral("0123456789abcdefXYZ");
    struct Case {
        const char *name;
        QString value;
        TextRange selection;
        QSet<QString> hidden;
        std::optional<Caret> expected;
        std::optional<std::int64_t> caretWas = std::nullopt;
    };
    const Case cases[] = {
        {"caret at the end", QStringLiteral("Hello"), {5, 0}, {}, Caret{TextRange{5, 0}, 5, QStringLiteral("Hello")}},
        {"selection in a long text: the window before it",
         longText,
         {56, 3},
         {},
         Caret{TextRange{56, 3}, 59, QStringLiteral("0123456789abcdef")}},
        {"caret at the start", QStringLiteral("Hello"), {0, 0}, {}, Caret{TextRange{0, 0}, 5, QString()}},
        {"no selection attribute: the length alone",
         QStringLiteral("Hello"),
         {5, 0},
         {AXName::selectedTextRange},
         Caret{std::nullopt, 5, std::nullopt}},
        {"neither selection nor value",
         QStringLiteral("Hello"),
         {5, 0},
         {AXName::selectedTextRange, AXName::value},
         std::nullopt},
        {"caret where it was", QStringLiteral("x y"), {3, 0}, {}, Caret{TextRange{3, 0}, 3, QStringLiteral("x y")}, 3},
        {"caret moved on since",
         QStringLiteral("x y"),
         {3, 0},
         {},
         Caret{TextRange{3, 0}, 3, QStringLiteral("x y")},
         2},
        {"caret moved back since",
         QStringLiteral("x y"),
         {2, 0},
         {},
         Caret{TextRange{2, 0}, 3, QStringLiteral("x ")},
         3},
        {"caret moved to the start since", QStringLiteral("x y"), {0, 0}, {}, Caret{TextRange{0, 0}, 3, QString()}, 3},
        {"a selection where the caret was",
         longText,
         {56, 3},
         {},
         Caret{TextRange{56, 3}, 59, QStringLiteral("0123456789abcdef")},
         56},
    };
    desktop.activate(&editor);
    SimField &field = editor.focusField();
    const auto focused = lookupNow();
    ASSERT_TRUE(focused);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        field.value = c.value;
        field.selection = c.selection;
        field.hiddenAttributes = c.hidden;
        EXPECT_EQ(Testing::resultNow(focused->caret(c.caretWas)), c.expected);
    }
}

// --- held modifiers --------------------------------------------------------------------------

class HeldModifiersTest : public FocusedTextTest {};

TEST_F(HeldModifiersTest, WaitsInVirtualTimeUntilTheChordModifiersAreUp) {
    desktop.setModifierFlags(ModifierFlag::capsLock);
    EXPECT_EQ(HeldModifiers::held(desktop), 0u) << "Caps Lock is a lock, not a held key";
    EXPECT_TRUE(Testing::start(HeldModifiers::awaitRelease(desktop, clock)).done());

    desktop.pressModifier(KeyCodes::option);
    desktop.pressModifier(KeyCodes::fn);
    auto waiting = Testing::start(HeldModifiers::awaitRelease(desktop, clock));
    clock.advanceSeconds(0.2);
    desktop.releaseModifier(KeyCodes::option);
    clock.advanceSeconds(0.2);
    EXPECT_FALSE(waiting.done());
    desktop.releaseModifier(KeyCodes::fn);
    clock.advance(HeldModifiers::pollInterval);
    ASSERT_TRUE(waiting.done());
    EXPECT_TRUE(waiting.result());
}

TEST_F(HeldModifiersTest, GivesUpAfterTheLimit) {
    desktop.pressModifier(KeyCodes::shift);
    auto waiting = Testing::start(HeldModifiers::awaitRelease(desktop, clock));
    clock.advance(HeldModifiers::releaseLimit - HeldModifiers::pollInterval);
    EXPECT_FALSE(waiting.done());
    clock.advance(HeldModifiers::pollInterval);
    ASSERT_TRUE(waiting.done());
    EXPECT_FALSE(waiting.result());
}

} // namespace
