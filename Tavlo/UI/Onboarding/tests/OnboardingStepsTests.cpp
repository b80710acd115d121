#include "Platform/AccessibilityStatus.h"
#include "Platform/Permissions.h"
#include "Platform/TextInserter.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/LinkButton.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/tests/PasteProbe.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Onboarding/OnboardingAccountStep.h"
#include "Tavlo/UI/Onboarding/OnboardingHeading.h"
#include "Tavlo/UI/Onboarding/OnboardingPermissionRow.h"
#include "Tavlo/UI/Onboarding/OnboardingPermissionsStep.h"
#include "Tavlo/UI/Onboarding/OnboardingSignInButton.h"
#include "Tavlo/UI/Onboarding/OnboardingTip.h"
#include "Tavlo/UI/Onboarding/OnboardingTryItStep.h"
#include "Tavlo/UI/Onboarding/OnboardingView.h"
#include "Tavlo/UI/Shell/WidgetTextFocus.h"
#include "Testing/Network/FakeBackend.h"
#include "Testing/TaskRunner.h"
#include "Testing/UI/UiFixture.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using S = OnboardingStep;
using Row = OnboardingPermissionsStep::Row;

namespace {

class OnboardingStepsTest : public Testing::UiFixture {
protected:
    ~OnboardingStepsTest() override { view.reset(); }

    void open(S first, std::optional<QUrl> website = std::nullopt) {
        view = std::make_unique<OnboardingView>(
            *settings, [this] { ++finished; }, first, ui, std::move(website));
        show(*view, OnboardingView::fixedSize);
        pastFade();
    }
    // The cross-fade of a step change is over.
    void pastFade() { advance(Clock::toSeconds(OnboardingView::fadeTime) + 0.05); }
    // The user comes back to the wizard's window (from the desktop's settings, say).
    void comeBack() {
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(view.get());
        settle();
    }
    void click(QAbstractButton *button) {
        ASSERT_TRUE(button->isVisibleTo(view.get()));
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }
    template <typename Step> Step *current() {
        auto *step = qobject_cast<Step *>(view->stepContent());
        EXPECT_NE(step, nullptr);
        return step;
    }
    OnboardingPermissionRow *row(Row which) { return current<OnboardingPermissionsStep>()->row(which); }
    // Every text the step shows, in no particular order.
    QStringList texts() {
        QStringList all;
        for (const PlainLabel *label : view->stepContent()->findChildren<PlainLabel *>())
            all << label->fullText();
        return all;
    }
    void grantAll() {
        desktop.setMicrophoneAuthorization(MicrophoneAuthorization::authorized);
        desktop.setAccessibilityTrusted(true);
        desktop.setListenEventAccess(true);
        settings->refresh();
    }

    int finished = 0;
    std::unique_ptr<OnboardingView> view;
};

TEST_F(OnboardingStepsTest, EachPermissionRowAsksTheDesktopAndTurnsGreen) {
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::notDetermined);
    desktop.setAccessibilityTrusted(false);
    desktop.setListenEventAccess(false);
    desktop.setFnKeyUsage(1);
    settings->refresh();
    open(S::permissions);

    // the microphone not asked yet: the request, and the answer shows without waiting for a tick
    click(row(Row::microphone)->action());
    EXPECT_EQ(desktop.pendingMicrophoneRequests(), 1);
    EXPECT_TRUE(desktop.openedSettings().isEmpty());
    desktop.answerMicrophoneRequests(true);
    settle();
    EXPECT_TRUE(row(Row::microphone)->isSatisfied());
    EXPECT_FALSE(row(Row::microphone)->action()->isVisibleTo(view.get()));

    click(row(Row::accessibility)->action());
    EXPECT_EQ(desktop.accessibilityPrompts(), 1);
    desktop.setAccessibilityTrusted(true);
    advance(1.0);
    EXPECT_TRUE(row(Row::accessibility)->isSatisfied());

    click(row(Row::keyboardAccess)->action());
    EXPECT_EQ(desktop.listenEventRequests(), 1);
    click(row(Row::fnKey)->action());
    EXPECT_EQ(desktop.openedSettings(), (QList<SettingsPane>{SettingsPane::listenEvents, SettingsPane::keyboard}));
    EXPECT_FALSE(row(Row::keyboardAccess)->isSatisfied());
    EXPECT_EQ(desktop.pendingMicrophoneRequests(), 0);
}

TEST_F(OnboardingStepsTest, TheAccessibilityRowSaysWhyAndTurnOnAnswersAtOnce) {
    struct Case {
        const char *name;
        AccessibilityState before;
        std::optional<AccessibilityState> outcome;
        bool satisfied;
        QString reason;
    };
    const Case cases[] = {
        {"switchable", AccessibilityState::off, AccessibilityState::on, true, QString()},
        {"no settings service", AccessibilityState::off, AccessibilityState::refused, false,
         AccessibilityAdvice::reason(AccessibilityState::refused)},
        // the row said so before; the answer says that Tavlo looked, and found nothing
        {"no bus", AccessibilityState::noBus, std::nullopt, false,
         AccessibilityAdvice::reason(AccessibilityState::noBus, true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setAccessibilityState(c.before);
        desktop.setSwitchOnOutcome(c.outcome);
        settings->refresh();
        open(S::permissions);
        click(row(Row::accessibility)->action());
        EXPECT_EQ(row(Row::accessibility)->isSatisfied(), c.satisfied);
        EXPECT_EQ(row(Row::accessibility)->reason()->fullText(), c.reason);
        EXPECT_EQ(row(Row::accessibility)->reason()->isVisibleTo(view.get()), !c.reason.isEmpty());
        // nothing opened, so nothing tells the user to look at settings
        EXPECT_FALSE(current<OnboardingPermissionsStep>()->note()->isVisibleTo(view.get()));
    }
}

// A try that went to the clipboard for want of accessibility asks for the settings: the try-it
// step then says why, also after a trip to the permissions step, until accessibility is on.
TEST_F(OnboardingStepsTest, TheTryItStepSaysWhyATryWentToTheClipboard) {
    desktop.setAccessibilityState(AccessibilityState::noBus);
    settings->refresh();
    open(S::tryIt);
    PlainLabel *problem = current<OnboardingTryItStep>()->problem();
    EXPECT_FALSE(problem->isVisibleTo(view.get())) << "nothing failed yet";

    emit notifications.tavloOpenSettings();
    settle();
    const QString reason = AccessibilityAdvice::clipboardReason(AccessibilityState::noBus);
    EXPECT_EQ(problem->fullText(), reason);
    EXPECT_TRUE(problem->isVisibleTo(view.get()));

    view->setStep(S::permissions);
    pastFade();
    view->setStep(S::tryIt);
    pastFade();
    problem = current<OnboardingTryItStep>()->problem();
    EXPECT_EQ(problem->fullText(), reason);
    EXPECT_TRUE(problem->isVisibleTo(view.get()));

    desktop.setAccessibilityState(AccessibilityState::on);
    advance(1.0);
    EXPECT_FALSE(problem->isVisibleTo(view.get()));
    EXPECT_TRUE(auditPlainText(*view));
}

TEST_F(OnboardingStepsTest, TheSettingsNoteShowsOnlyOnceASettingsWindowOpened) {
    desktop.setListenEventAccess(false);
    desktop.setFnKeyUsage(1);
    settings->refresh();
    desktop.missingSettingsPanes = {SettingsPane::listenEvents};
    open(S::permissions);
    PlainLabel *note = current<OnboardingPermissionsStep>()->note();
    click(row(Row::keyboardAccess)->action());
    EXPECT_FALSE(note->isVisibleTo(view.get())) << "no keyboard-access settings on this desktop";
    click(row(Row::fnKey)->action());
    EXPECT_EQ(desktop.openedSettings(), QList<SettingsPane>{SettingsPane::keyboard});
    EXPECT_TRUE(note->isVisibleTo(view.get()));
    EXPECT_EQ(note->fullText(), u"Allow Tavlo in the settings that opened, then come back here."_s);
}

TEST_F(OnboardingStepsTest, ADeniedMicrophoneOpensItsSettingsInsteadOfAsking) {
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::denied);
    settings->refresh();
    open(S::permissions);
    click(row(Row::microphone)->action());
    EXPECT_EQ(desktop.pendingMicrophoneRequests(), 0);
    EXPECT_EQ(desktop.openedSettings(), QList<SettingsPane>{SettingsPane::microphone});
    EXPECT_FALSE(row(Row::microphone)->isSatisfied());
}

TEST_F(OnboardingStepsTest, TheStatusSymbolsNeverWarn) {
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::denied);
    desktop.setAccessibilityTrusted(false);
    desktop.setListenEventAccess(false);
    settings->refresh();
    open(S::permissions);
    for (Row required : {Row::microphone, Row::accessibility, Row::keyboardAccess}) {
        EXPECT_EQ(row(required)->status(), u"circle.dashed"_s);
        EXPECT_EQ(row(required)->tag(), nullptr);
    }
    ASSERT_NE(row(Row::fnKey)->tag(), nullptr);
    EXPECT_EQ(row(Row::fnKey)->tag()->fullText(), u"Recommended"_s);

    // only "do nothing" satisfies the fn-key row; every other reading stays a plain circle
    const std::pair<std::optional<int>, const char16_t *> usages[] = {
        {0, u"checkmark.circle.fill"}, {1, u"circle"}, {2, u"circle"}, {3, u"circle"}, {7, u"circle"}, {{}, u"circle"},
    };
    for (const auto &[usage, symbol] : usages) {
        SCOPED_TRACE(usage.value_or(-1));
        desktop.setFnKeyUsage(usage);
        comeBack();
        EXPECT_EQ(row(Row::fnKey)->status(), QString::fromUtf16(symbol));
        EXPECT_EQ(row(Row::fnKey)->action()->isVisibleTo(view.get()), usage != 0);
        // the detail says what the card's row says: free, taken, or that it can't be told
        EXPECT_EQ(row(Row::fnKey)->detail()->text(), Permissions::fnKeyDetail(settings->globeKey()));
    }
    desktop.setFnKeyUsage(1);
    comeBack();
    EXPECT_TRUE(row(Row::fnKey)->detail()->text().startsWith(u"Another program's shortcut uses it"_s));
}

TEST_F(OnboardingStepsTest, SignedInAsNamesTheEmailElseTheNameElseYou) {
    using Account = TavloService::Account;
    const std::pair<std::optional<Account>, QString> cases[] = {
        {Account{u"ada@example.com"_s, u"Ada"_s, u"google"_s}, u"Signed in as ada@example.com"_s},
        {Account{std::nullopt, u"Ada"_s, u"google"_s}, u"Signed in as Ada"_s},
        {Account{u""_s, u"Ada"_s, u"apple"_s}, u"Signed in as Ada"_s},
        {Account{std::nullopt, std::nullopt, u"apple"_s}, u"Signed in as you"_s},
        {std::nullopt, u"Signed in as you"_s},
    };
    for (const auto &[account, text] : cases)
        EXPECT_EQ(OnboardingAccountStep::signedInText(account), text);
}

class OnboardingAccountOnBackendTest : public OnboardingStepsTest {
protected:
    void SetUp() override {
        OnboardingStepsTest::SetUp();
        useBackend(backend.url());
    }
    QStringList titles() {
        QStringList all;
        for (OnboardingSignInButton *button : current<OnboardingAccountStep>()->providerButtons())
            all << button->text();
        return all;
    }
    Testing::FakeBackend backend;
};

TEST_F(OnboardingAccountOnBackendTest, TheLocalTestAccountSignsInAndTheWizardMovesOn) {
    ASSERT_TRUE(settings->isLocalServer());
    open(S::account);
    EXPECT_EQ(titles(), (QStringList{u"Continue with Apple"_s, u"Continue with Google"_s, u"Local test account"_s}));
    OnboardingSignInButton *local = current<OnboardingAccountStep>()->providerButtons().last();
    EXPECT_EQ(local->provider(), u"dev"_s);
    EXPECT_FALSE(current<OnboardingAccountStep>()->signedInRow()->isVisibleTo(view.get()));

    click(local);
    ASSERT_TRUE(Testing::waitUntil([&] { return view->step() == S::permissions; }));
    ASSERT_TRUE(settings->account().has_value());
    EXPECT_EQ(settings->account()->provider, u"dev"_s);
    pastFade();

    // back on the account step the buttons have given way to who is signed in
    click(view->backButton());
    auto *account = current<OnboardingAccountStep>();
    EXPECT_TRUE(account->signedInRow()->isVisibleTo(view.get()));
    EXPECT_EQ(account->signedInLabel()->fullText(), OnboardingAccountStep::signedInText(settings->account()));
    for (OnboardingSignInButton *button : account->providerButtons())
        EXPECT_FALSE(button->isVisibleTo(view.get()));
    EXPECT_TRUE(view->inkButton()->isEnabled());
}

TEST_F(OnboardingAccountOnBackendTest, WhoIsSignedInShowsAsPlainTextAndNothingMovesByItself) {
    backend.addSession(u"session-token"_s, {std::nullopt, hostile(), u"google"_s});
    service->signIn();
    settings->refresh();
    (void)Testing::runTask(settings->loadAccount());
    ASSERT_TRUE(settings->account().has_value());
    open(S::account);
    auto *account = current<OnboardingAccountStep>();
    EXPECT_TRUE(account->signedInRow()->isVisibleTo(view.get()));
    EXPECT_EQ(account->signedInLabel()->fullText(), u"Signed in as "_s + hostile());
    EXPECT_TRUE(auditPlainText(*view));
    advance(3.0);
    EXPECT_EQ(view->step(), S::account);
    EXPECT_TRUE(view->inkButton()->isEnabled());
}

TEST_F(OnboardingAccountOnBackendTest, WhileOneProviderRunsTheOthersWaitAndOnlyItSpins) {
    open(S::account);
    const auto buttons = current<OnboardingAccountStep>()->providerButtons();
    ASSERT_EQ(buttons.size(), 3);
    click(buttons[1]); // Google: waits for the browser
    ASSERT_EQ(settings->signingIn(), u"google"_s);
    for (OnboardingSignInButton *button : buttons) {
        SCOPED_TRACE(button->provider().toStdString());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->isSpinning(), button == buttons[1]);
    }
    QTest::mouseClick(buttons[0], Qt::LeftButton, {}, buttons[0]->rect().center());
    settle();
    EXPECT_EQ(settings->signingIn(), u"google"_s);

    ASSERT_TRUE(presenter.cancelShown);
    presenter.cancelShown();
    ASSERT_TRUE(Testing::waitUntil([&] { return !settings->signingIn(); }));
    for (OnboardingSignInButton *button : buttons) {
        EXPECT_TRUE(button->isEnabled());
        EXPECT_FALSE(button->isSpinning());
    }
    EXPECT_EQ(view->step(), S::account);
}

TEST_F(OnboardingStepsTest, WithoutALocalServerOnlyTheTwoProvidersShowAndAFailureIsShown) {
    open(S::account);
    const auto buttons = current<OnboardingAccountStep>()->providerButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_FALSE(current<OnboardingAccountStep>()->message()->isVisibleTo(view.get()));
    click(buttons[0]); // this build has no server: the sign-in fails at once
    ASSERT_TRUE(Testing::waitUntil([&] { return !settings->signingIn(); }));
    auto *message = current<OnboardingAccountStep>()->message();
    EXPECT_TRUE(message->isVisibleTo(view.get()));
    EXPECT_EQ(message->fullText(), settings->accountMessage());
    EXPECT_TRUE(message->fullText().startsWith(u"Couldn't sign in: "_s));
    EXPECT_EQ(view->step(), S::account);
}

TEST_F(OnboardingStepsTest, TheTermsLineNeedsAWebsiteAndOpensItsPages) {
    open(S::account);
    EXPECT_EQ(current<OnboardingAccountStep>()->termsRow(), nullptr);

    open(S::account, QUrl(u"https://a.example"_s));
    auto *account = current<OnboardingAccountStep>();
    ASSERT_NE(account->termsRow(), nullptr);
    click(account->termsLink());
    click(account->privacyLink());
    EXPECT_EQ(desktop.openedURLs(),
              (QList<QUrl>{QUrl(u"https://a.example/terms"_s), QUrl(u"https://a.example/privacy"_s)}));
    EXPECT_TRUE(auditPlainText(*view));
}

TEST_F(OnboardingStepsTest, AnythingInThePracticeBoxHidesThePlaceholderAndShowsTheCheck) {
    open(S::tryIt);
    auto *step = current<OnboardingTryItStep>();
    PlaceholderTextEdit *box = step->box();
    const auto placeholderShown = [&] { return box->placeholderLabel()->isVisibleTo(view.get()); };
    EXPECT_TRUE(placeholderShown());
    EXPECT_EQ(step->firstTip()->label(), u"fn"_s);

    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    settle();
    EXPECT_EQ(box->toPlainText(), u" "_s);
    EXPECT_FALSE(placeholderShown());
    EXPECT_EQ(step->firstTip()->label(), OnboardingTip::checkmark);
    EXPECT_FALSE(step->firstTip()->cap()->isVisibleTo(view.get()));
    EXPECT_EQ(step->firstTip()->text()->fullText(), u"That's it. Tavlo lives in your tray, ready in any app."_s);

    QTest::keyClick(box, Qt::Key_Backspace);
    settle();
    EXPECT_TRUE(placeholderShown());
    EXPECT_EQ(step->firstTip()->label(), u"fn"_s);
    EXPECT_TRUE(step->firstTip()->cap()->isVisibleTo(view.get()));
}

TEST_F(OnboardingStepsTest, AClickOnThePlaceholderPutsTheCaretInTheBox) {
    view = std::make_unique<OnboardingView>(
        *settings, [] {}, S::tryIt, ui, std::nullopt);
    show(*view, OnboardingView::fixedSize);
    PlaceholderTextEdit *box = current<OnboardingTryItStep>()->box();
    ASSERT_FALSE(box->hasFocus()); // the step's own focus comes later
    QLabel *placeholder = box->placeholderLabel();
    const QPoint at = placeholder->mapTo(box->viewport(), placeholder->rect().center());
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at);
    settle();
    EXPECT_TRUE(box->hasFocus());
}

TEST_F(OnboardingStepsTest, TheBoxTakesTheFocusAMomentAfterTheStepShowsEachTime) {
    grantAll();
    open(S::permissions);
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        click(view->inkButton()); // Continue
        ASSERT_EQ(view->step(), S::tryIt);
        PlaceholderTextEdit *box = current<OnboardingTryItStep>()->box();
        advance(0.28);
        EXPECT_FALSE(box->hasFocus());
        advance(0.04);
        EXPECT_TRUE(box->hasFocus());
        QTest::keyClicks(box, u"hi"_s);
        click(view->backButton());
        pastFade();
    }
    // what was typed stays with the wizard
    click(view->inkButton());
    EXPECT_EQ(current<OnboardingTryItStep>()->box()->toPlainText(), u"hihi"_s);
    EXPECT_EQ(current<OnboardingTryItStep>()->firstTip()->label(), OnboardingTip::checkmark);
}

TEST_F(OnboardingStepsTest, WhatIsPractisedIsNeverWritten) {
    open(S::tryIt);
    advance(0.5);
    PlaceholderTextEdit *box = current<OnboardingTryItStep>()->box();
    ASSERT_TRUE(box->hasFocus());
    QTest::keyClicks(box, u"secret words"_s);
    click(view->inkButton()); // Finish
    EXPECT_EQ(finished, 1);
    view.reset();
    store->saveNow();
    advance(2.0);

    int files = 0;
    for (QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_FALSE(file.readAll().contains("secret")) << file.fileName().toStdString();
        ++files;
    }
    EXPECT_GT(files, 0); // the settings at least were written
}

TEST_F(OnboardingStepsTest, TheTextsNameTheFnKey) {
    ui.fnKey = u"Right Ctrl"_s;
    open(S::permissions);
    const QStringList permissions = texts();
    for (const QString &text :
         {u"Your desktop may ask you to allow each one. Tavlo only listens while you hold Right Ctrl."_s,
          u"Hears you while you hold Right Ctrl"_s, u"Notices when you hold Right Ctrl"_s, u"Right Ctrl key"_s})
        EXPECT_TRUE(permissions.contains(text)) << text.toStdString();

    // The key changed while the step is open: the welcome and the headings follow at once.
    ui.fnKey = u"Left Alt"_s;
    open(S::welcome);
    ui.fnKey = u"Right Ctrl"_s;
    EXPECT_TRUE(
        texts().contains(u"Hold Right Ctrl, talk the way you think, and Tavlo types what you meant, in any app."_s));
    ui.fnKey = u"Left Alt"_s;
    open(S::permissions);
    ui.fnKey = u"Right Ctrl"_s;
    const QStringList renamed = texts();
    for (const QString &text :
         {u"Your desktop may ask you to allow each one. Tavlo only listens while you hold Right Ctrl."_s,
          u"Hears you while you hold Right Ctrl"_s, u"Notices when you hold Right Ctrl"_s, u"Right Ctrl key"_s})
        EXPECT_TRUE(renamed.contains(text)) << text.toStdString();
    EXPECT_FALSE(renamed.join(u'\n').contains(u"Left Alt"_s));
    ui.fnKey = u"Left Alt"_s;
    open(S::tryIt);
    ui.fnKey = u"Right Ctrl"_s;
    const QStringList tryIt = texts();
    EXPECT_TRUE(tryIt.contains(u"Click in the box, hold Right Ctrl, say a sentence, and let go."_s));
    EXPECT_TRUE(tryIt.contains(u"Hold to talk. Double-tap for hands-free, then Right Ctrl again to stop."_s));
    EXPECT_EQ(current<OnboardingTryItStep>()->firstTip()->label(), u"Right Ctrl"_s);
    EXPECT_TRUE(auditPlainText(*view));
}

TEST_F(OnboardingStepsTest, StepsLook) {
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::notDetermined);
    desktop.setAccessibilityTrusted(false);
    desktop.setListenEventAccess(false);
    settings->refresh();
    for (S step : allCases<S>()) {
        SCOPED_TRACE(toString(step).toStdString());
        open(step, QUrl(u"https://a.example"_s));
        advance(0.3); // the practice box has the focus by then
        expectGolden(render(*view), u"onboarding-step-"_s + toString(step));
        // the permissions step in dark is the next case's, with its permissions mixed
        if (step != S::permissions) {
            QApplication::setPalette(ThemeTesting::darkPalette());
            settle();
            expectGolden(render(*view), u"onboarding-step-"_s + toString(step) + u"-dark"_s);
            ASSERT_TRUE(ImageCompare::pinTestFont());
        }
    }
}

TEST_F(OnboardingStepsTest, MixedPermissionsLookInTheDarkAlsoAfterASwitch) {
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::authorized);
    desktop.setAccessibilityTrusted(false);
    desktop.setListenEventAccess(true);
    desktop.setFnKeyUsage(2);
    settings->refresh();
    for (const bool switched : {false, true}) {
        SCOPED_TRACE(switched);
        ASSERT_TRUE(ImageCompare::pinTestFont());
        if (!switched)
            QApplication::setPalette(ThemeTesting::darkPalette());
        open(S::permissions);
        if (switched) {
            QApplication::setPalette(ThemeTesting::darkPalette());
            settle();
        }
        expectGolden(render(*view), u"onboarding-step-permissions-dark"_s);
    }
}

TEST_F(OnboardingStepsTest, ThePracticeBoxFollowsTheAppearance) {
    open(S::tryIt);
    PlaceholderTextEdit *box = current<OnboardingTryItStep>()->box();
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    ASSERT_TRUE(Theme::isDark());
    EXPECT_EQ(box->palette().color(QPalette::Text), Theme::color(Theme::Role::ink));
    QColor placeholder = Theme::color(Theme::Role::soft);
    placeholder.setAlphaF(placeholder.alphaF() * 0.7f);
    EXPECT_EQ(box->placeholderLabel()->palette().color(QPalette::WindowText), placeholder);
}

// The box takes a dictation straight (accessibility or not: our own window needs none), and a
// paste that brings nothing leaves it alone.
TEST_F(OnboardingStepsTest, ADictationIntoTheTryItBoxLandsThereWithoutTheClipboard) {
    WidgetTextFocus ownText(desktop);
    desktop.setAccessibilityTrusted(false);
    open(S::tryIt);
    advance(0.4);
    PlaceholderTextEdit *box = current<OnboardingTryItStep>()->box();
    ASSERT_TRUE(box->hasFocus()) << "the step gives it the focus";
    const std::int64_t clipboard = desktop.changeCount();

    auto started = Testing::start(
        TextInserter::insert(desktop, clock, u"Let's meet Wednesday at 3."_s, std::nullopt, std::nullopt, false));
    ASSERT_TRUE(started.done());
    EXPECT_EQ(started.result(), TextInserter::Outcome::inserted());
    EXPECT_EQ(box->toPlainText(), u"Let's meet Wednesday at 3."_s);
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
    EXPECT_EQ(desktop.changeCount(), clipboard);
    settle();
    EXPECT_FALSE(box->placeholderLabel()->isVisible());

    EXPECT_TRUE(PasteProbe::takesPastesOfNothingAsNothing(*box));
}

} // namespace
