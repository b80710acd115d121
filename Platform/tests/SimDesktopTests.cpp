#include "Platform/Sim/SimDesktop.h"

#include "DesktopPrinters.h"
#include "Platform/KeyCodes.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> text(const AXResult &r) {
    if (r.error != AXError::success || !std::holds_alternative<QString>(r.value))
        return std::nullopt;
    return std::get<QString>(r.value);
}

AXElementRef element(const AXResult &r) {
    if (r.error != AXError::success || !std::holds_alternative<AXElementRef>(r.value))
        return nullptr;
    return std::get<AXElementRef>(r.value);
}

class SimDesktopTest : public ::testing::Test {
protected:
    AXElementRef focusedOf(std::int32_t pid) {
        return element(Testing::resultNow(desktop.applicationElement(pid)->copyAttribute(AXName::focusedUIElement)));
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    SimApp &app = desktop.launch(QStringLiteral("org.example.Notes"), QStringLiteral("Notes"));
};

TEST_F(SimDesktopTest, TheFocusedFieldIsReadLive) {
    desktop.activate(&app);
    SimField &field = app.focusField(SimField::withText(QStringLiteral("one two")));
    const AXElementRef focused = focusedOf(app.pid());
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->pid(), app.pid());
    EXPECT_EQ(text(Testing::resultNow(focused->copyAttribute(AXName::role))), AXName::textArea);
    EXPECT_EQ(Testing::resultNow(focused->copyAttribute(AXName::subrole)).error, AXError::noValue);

    field.selection = {4, 3};
    EXPECT_EQ(text(Testing::resultNow(focused->copyAttribute(AXName::selectedText))), QStringLiteral("two"));
    const AXResult range = Testing::resultNow(focused->copyAttribute(AXName::selectedTextRange));
    ASSERT_TRUE(std::holds_alternative<TextRange>(range.value));
    EXPECT_EQ(std::get<TextRange>(range.value), (TextRange{4, 3}));

    const AXElementRef systemFocus =
        element(Testing::resultNow(desktop.systemWideElement()->copyAttribute(AXName::focusedUIElement)));
    ASSERT_TRUE(systemFocus);
    EXPECT_EQ(systemFocus->pid(), app.pid());
}

TEST_F(SimDesktopTest, FieldsShowOnlyWhatTheyExpose) {
    SimField field = SimField::password();
    field.hiddenAttributes = {AXName::selectedText};
    field.overrides[AXName::value] = std::int64_t(7);
    app.focusField(field);
    const AXElementRef focused = focusedOf(app.pid());
    ASSERT_TRUE(focused);
    EXPECT_EQ(text(Testing::resultNow(focused->copyAttribute(AXName::subrole))), AXName::secureTextField);
    EXPECT_EQ(Testing::resultNow(focused->copyAttribute(AXName::selectedText)).error, AXError::attributeUnsupported);
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(Testing::resultNow(focused->copyAttribute(AXName::value)).value));
}

TEST_F(SimDesktopTest, ApplicationsThatExposeFocusOnlyOnRequest) {
    app.exposure = SimApp::FocusExposure::afterManualAccessibility;
    app.hiddenFocusError = AXError::cannotComplete;
    app.focusField();
    desktop.activate(&app);
    const AXElementRef appElement = desktop.applicationElement(app.pid());

    EXPECT_EQ(Testing::resultNow(appElement->copyAttribute(AXName::focusedUIElement)).error, AXError::cannotComplete);
    EXPECT_EQ(Testing::resultNow(desktop.systemWideElement()->copyAttribute(AXName::focusedUIElement)).error,
              AXError::noValue);
    EXPECT_EQ(Testing::resultNow(appElement->setAttribute(AXName::manualAccessibility, true)), AXError::success);
    EXPECT_EQ(app.manualAccessibilityAttempts, 1);
    EXPECT_TRUE(focusedOf(app.pid()));

    SimApp &stubborn = desktop.launch(QStringLiteral("org.example.Stubborn"));
    stubborn.exposure = SimApp::FocusExposure::afterManualAccessibility;
    stubborn.acceptsManualAccessibility = false;
    EXPECT_NE(
        Testing::resultNow(desktop.applicationElement(stubborn.pid())->setAttribute(AXName::manualAccessibility, true)),
        AXError::success);
    EXPECT_EQ(stubborn.manualAccessibilityAttempts, 1);
}

TEST_F(SimDesktopTest, AccessibilityFailsWholesaleWithoutTrustOrAnAnswer) {
    app.focusField();
    desktop.activate(&app);
    desktop.setAccessibilityTrusted(false);
    EXPECT_FALSE(desktop.isProcessTrusted(true));
    EXPECT_EQ(desktop.accessibilityPrompts(), 1);
    EXPECT_EQ(Testing::resultNow(desktop.applicationElement(app.pid())->copyAttribute(AXName::focusedUIElement)).error,
              AXError::apiDisabled);

    desktop.setAccessibilityTrusted(true);
    const AXElementRef focused = focusedOf(app.pid());
    app.responsive = false;
    EXPECT_EQ(Testing::resultNow(focused->copyAttribute(AXName::value)).error, AXError::cannotComplete);
    app.responsive = true;
    desktop.quit(app);
    EXPECT_EQ(Testing::resultNow(focused->copyAttribute(AXName::value)).error, AXError::invalidElement);
    EXPECT_FALSE(desktop.frontmostApplication());
    EXPECT_FALSE(desktop.runningApplication(app.pid()));
}

TEST_F(SimDesktopTest, AccessibilityWrites) {
    SimField &field = app.focusField(SimField::withText(QStringLiteral("abc")));
    const AXElementRef focused = focusedOf(app.pid());
    field.selection = {1, 1};
    EXPECT_TRUE(Testing::resultNow(focused->isAttributeSettable(AXName::selectedText)));
    EXPECT_EQ(Testing::resultNow(focused->setAttribute(AXName::selectedText, QStringLiteral("XY"))), AXError::success);
    EXPECT_EQ(field.value, QStringLiteral("aXYc"));
    EXPECT_EQ(Testing::resultNow(focused->setAttribute(AXName::value, true)), AXError::illegalArgument);

    field.acceptsWrites = false; // says yes, does nothing
    EXPECT_EQ(Testing::resultNow(focused->setAttribute(AXName::value, QStringLiteral("gone"))), AXError::success);
    EXPECT_EQ(field.value, QStringLiteral("aXYc"));

    field.settable = false;
    EXPECT_FALSE(Testing::resultNow(focused->isAttributeSettable(AXName::value)));
    EXPECT_EQ(Testing::resultNow(focused->setAttribute(AXName::value, QStringLiteral("gone"))),
              AXError::attributeUnsupported);
}

TEST_F(SimDesktopTest, WindowTitleOfTheFocusedWindow) {
    const AXElementRef appElement = desktop.applicationElement(app.pid());
    EXPECT_EQ(Testing::resultNow(appElement->copyAttribute(AXName::focusedWindow)).error, AXError::noValue);
    app.windowTitle = QStringLiteral("Inbox (3) - Gmail");
    const AXElementRef window = element(Testing::resultNow(appElement->copyAttribute(AXName::focusedWindow)));
    ASSERT_TRUE(window);
    EXPECT_EQ(text(Testing::resultNow(window->copyAttribute(AXName::title))), QStringLiteral("Inbox (3) - Gmail"));
}

TEST_F(SimDesktopTest, HotKeys) {
    QList<HotKeyID> pressed;
    desktop.installHotKeyHandler([&](HotKeyID id) { pressed << id; });
    desktop.takeHotKey(20, HotKeyModifier::option);
    EXPECT_FALSE(desktop.registerHotKey(20, HotKeyModifier::option, {1, 1}));
    const auto ref = desktop.registerHotKey(18, HotKeyModifier::option, {7, 2});
    ASSERT_TRUE(ref);
    EXPECT_FALSE(desktop.registerHotKey(18, HotKeyModifier::option, {7, 3}));

    SimField &field = app.focusField();
    desktop.activate(&app);
    desktop.pressModifier(KeyCodes::option);
    desktop.pressKey(18);
    desktop.pressModifier(KeyCodes::shift);
    desktop.pressKey(18); // Option-Shift-1 is another combination
    EXPECT_EQ(pressed, (QList<HotKeyID>{{7, 2}}));

    desktop.unregisterHotKey(*ref);
    desktop.releaseModifier(KeyCodes::shift);
    desktop.pressKey(18);
    EXPECT_EQ(pressed.size(), 1);
    EXPECT_TRUE(desktop.registerHotKey(18, HotKeyModifier::option, {7, 2}));
    clock.advanceSeconds(1);
    EXPECT_TRUE(field.value.isEmpty()); // keys are not typed here
}

TEST_F(SimDesktopTest, SecureInputHidesKeysFromListenersAndHotKeys) {
    int tapEvents = 0, hotKeyPresses = 0;
    auto tap = desktop.createListenTap(eventMaskOf(InputEventType::keyDown) | eventMaskOf(InputEventType::flagsChanged),
                                       [&](const InputEvent &) { ++tapEvents; });
    tap->setEnabled(true);
    desktop.installHotKeyHandler([&](HotKeyID) { ++hotKeyPresses; });
    desktop.registerHotKey(18, HotKeyModifier::option, {1, 1});

    desktop.holdSecureInput(app.pid());
    EXPECT_TRUE(desktop.secureEventInputIsOn());
    EXPECT_EQ(desktop.secureInputOwnerPID(), app.pid());
    desktop.pressModifier(KeyCodes::option);
    desktop.pressKey(18);
    EXPECT_EQ(tapEvents + hotKeyPresses, 0);

    desktop.holdSecureInput(std::nullopt);
    desktop.pressKey(18);
    EXPECT_EQ(tapEvents, 1); // the key down; the key up is not asked for
    EXPECT_EQ(hotKeyPresses, 1);
}

TEST_F(SimDesktopTest, PasteReadsTheClipboardWhenTheApplicationGetsToIt) {
    SimField &field = app.focusField();
    desktop.activate(&app);
    app.latency = Clock::milliseconds(200);
    desktop.write({PasteboardItem::text(QStringLiteral("first"))});
    desktop.postKeyEvent({KeyCodes::v, true, ModifierFlag::command, 0});
    clock.advanceSeconds(0.1);
    desktop.write({PasteboardItem::text(QStringLiteral("second"))});
    clock.advanceSeconds(0.1);
    EXPECT_EQ(field.value, QStringLiteral("second"));
    EXPECT_EQ(app.pastedTexts, QStringList{u"second"_s});
}

// Ctrl+C and Ctrl+Z interrupt or stop what a terminal runs: only the paste chord reaches it.
TEST_F(SimDesktopTest, ATerminalGetsNoCopyOrUndoChord) {
    SimField &field = app.focusField(SimField::withText(u"ls -l"_s));
    app.terminal = true;
    desktop.activate(&app);
    desktop.write({PasteboardItem::text(u" /tmp"_s)});
    EXPECT_FALSE(desktop.postEditChord(EditAction::copy));
    EXPECT_FALSE(desktop.postEditChord(EditAction::undo));
    EXPECT_TRUE(desktop.postEditChord(EditAction::paste));
    clock.advanceSeconds(0.1);
    EXPECT_EQ(app.copies, 0);
    EXPECT_EQ(app.undos, 0);
    EXPECT_EQ(field.value, u"ls -l /tmp"_s);
    EXPECT_EQ(desktop.postedKeyEvents().size(), 2);

    app.terminal = false;
    EXPECT_TRUE(desktop.postEditChord(EditAction::undo));
    clock.advanceSeconds(0.1);
    EXPECT_EQ(app.undos, 1);
    EXPECT_EQ(field.value, u"ls -l"_s);
}

TEST_F(SimDesktopTest, ClipboardCountsChangesAndReadsOnlyUtf8Text) {
    const auto start = desktop.changeCount();
    EXPECT_EQ(desktop.write({}), start + 1);
    EXPECT_FALSE(desktop.text());
    PasteboardItem bad;
    bad.set(Pasteboard::plainTextType, QByteArray("caf\xe9"));
    EXPECT_EQ(desktop.write({bad}), start + 2);
    EXPECT_FALSE(desktop.text());
    EXPECT_EQ(desktop.write({PasteboardItem{{{QStringLiteral("image/png"), "png"}}}, PasteboardItem::text(u"b"_s)}),
              start + 3);
    EXPECT_EQ(desktop.text(), QStringLiteral("b"));

    // a transient write marks every item, and only that write
    EXPECT_EQ(desktop.write({PasteboardItem::text(u"t"_s), PasteboardItem::text(u"u"_s)}, Pasteboard::Transient::yes),
              start + 4);
    for (const PasteboardItem &item : desktop.items())
        EXPECT_EQ(item.value(SimDesktop::transientType), QByteArray());
    desktop.write({PasteboardItem::text(u"v"_s)});
    EXPECT_FALSE(desktop.items().front().value(SimDesktop::transientType));
}

TEST_F(SimDesktopTest, Screens) {
    const Screen notched = SimDesktop::notchedScreen();
    ASSERT_TRUE(notched.auxiliaryTopLeftArea && notched.auxiliaryTopRightArea);
    EXPECT_DOUBLE_EQ(
        notched.frame.width() - notched.auxiliaryTopLeftArea->width() - notched.auxiliaryTopRightArea->width(), 185);
    EXPECT_DOUBLE_EQ(notched.topSafeAreaInset, 32);
    EXPECT_DOUBLE_EQ(notched.auxiliaryTopRightArea->right(), notched.frame.right());
    EXPECT_EQ(SimDesktop::plainScreen().topSafeAreaInset, 0);

    int changes = 0;
    QList<PointerEvent> pointer;
    {
        auto screenMonitor = desktop.monitorScreenChanges([&] { ++changes; });
        auto pointerMonitor = desktop.monitorPointer([&](const PointerEvent &e) { pointer << e; });
        desktop.setScreens({SimDesktop::plainScreen(), SimDesktop::notchedScreen({1920, 0})});
        desktop.movePointer({2000, 970});
        desktop.click();
    }
    desktop.setScreens({});
    desktop.movePointer({1, 1});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pointer, (QList<PointerEvent>{{PointerEvent::Kind::moved, {2000, 970}},
                                            {PointerEvent::Kind::leftDown, {2000, 970}}}));
    EXPECT_FALSE(desktop.mainScreen());
}

TEST_F(SimDesktopTest, PermissionsSystemFactsURLsAndSettings) {
    bool answer = false;
    int answers = 0;
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::notDetermined);
    desktop.requestMicrophoneAccess([&](bool granted) { answer = granted, ++answers; });
    EXPECT_EQ(answers, 0);
    desktop.answerMicrophoneRequests(true);
    EXPECT_TRUE(answer);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(desktop.microphoneAuthorization(), MicrophoneAuthorization::authorized);

    EXPECT_FALSE(desktop.fnKeyUsage());
    desktop.setFnKeyUsage(0);
    EXPECT_EQ(desktop.fnKeyUsage(), 0);
    EXPECT_EQ(desktop.screenIsLocked(), false);
    desktop.setScreenLocked(std::nullopt);
    EXPECT_FALSE(desktop.screenIsLocked());

    desktop.opensURLs = false;
    EXPECT_FALSE(desktop.openURL(QUrl(QStringLiteral("https://example.com/privacy"))));
    EXPECT_EQ(desktop.openedURLs(), QList<QUrl>{QUrl(QStringLiteral("https://example.com/privacy"))});

    desktop.missingSettingsPanes = {SettingsPane::keyboard};
    EXPECT_TRUE(desktop.openSettings(SettingsPane::microphone));
    EXPECT_FALSE(desktop.openSettings(SettingsPane::keyboard));
    EXPECT_EQ(desktop.openedSettings(), QList<SettingsPane>{SettingsPane::microphone});
}

TEST_F(SimDesktopTest, ObjectsHandedOutOutliveTheDesktopHarmlessly) {
    app.focusField();
    auto sim = std::make_unique<SimDesktop>(clock);
    SimApp &other = sim->launch(QStringLiteral("org.example.Other"));
    other.focusField();
    sim->activate(&other);
    auto tap = sim->createListenTap(eventMaskOf(InputEventType::keyDown), [](const InputEvent &) {});
    auto monitor = sim->monitorPointer([](const PointerEvent &) {});
    const AXElementRef focused =
        element(Testing::resultNow(sim->applicationElement(other.pid())->copyAttribute(AXName::focusedUIElement)));
    sim->postKeyEvent({KeyCodes::v, true, ModifierFlag::command, 0}); // a reaction still pending
    sim.reset();
    clock.advanceSeconds(1);
    tap->setEnabled(true);
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_EQ(Testing::resultNow(focused->copyAttribute(AXName::value)).error, AXError::invalidElement);
}

} // namespace

TEST_F(SimDesktopTest, KeyCharactersAreTheUSKeyboardsUnshiftedOnes) {
    struct Case {
        std::uint16_t keyCode;
        std::optional<QString> character;
    };
    for (const Case &c : {Case{16, u"y"_s}, Case{18, u"1"_s}, Case{24, u"="_s}, Case{49, u" "_s},
                          Case{36, std::nullopt}, Case{96, std::nullopt}, Case{0xffff, std::nullopt}}) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(desktop.inputEvents().keyCharacter(c.keyCode), c.character);
    }
}
