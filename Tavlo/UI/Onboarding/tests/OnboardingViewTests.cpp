#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Onboarding/OnboardingView.h"
#include "Testing/UI/UiFixture.h"

#include <QApplication>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using S = OnboardingStep;

namespace {

class OnboardingViewTest : public Testing::UiFixture {
protected:
    void open(S first) {
        view = std::make_unique<OnboardingView>(
            *settings, [this] { ++finished; }, first, ui);
        show(*view, OnboardingView::fixedSize);
    }
    void grantAll(bool granted) {
        desktop.setMicrophoneAuthorization(granted ? MicrophoneAuthorization::authorized
                                                   : MicrophoneAuthorization::denied);
        desktop.setAccessibilityTrusted(granted);
        desktop.setListenEventAccess(granted);
    }
    void click(QAbstractButton *button) {
        ASSERT_TRUE(button->isVisibleTo(view.get()));
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center() + QPoint(button->width() / 4, 0));
        settle();
    }
    void expectDots(S step) {
        const auto &dots = view->dots();
        ASSERT_EQ(dots.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(dots[i]->height(), 6);
            EXPECT_EQ(dots[i]->width(), i == int(step) ? 18 : 6) << "dot " << i;
        }
    }

    // The user comes back to the wizard's window (from the desktop's settings, say).
    void comeBack() {
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(view.get());
        settle();
    }

    int finished = 0;
    std::unique_ptr<OnboardingView> view;
};

TEST_F(OnboardingViewTest, GetStartedWhileSignedInSkipsTheAccountAndBackWalksDown) {
    service->signIn();
    settings->refresh();
    open(S::welcome);
    EXPECT_EQ(view->size(), QSize(600, 580));
    EXPECT_FALSE(view->backButton()->isVisibleTo(view.get()));
    EXPECT_EQ(view->inkButton()->text(), u"Get Started"_s);
    click(view->inkButton());
    EXPECT_EQ(view->step(), S::permissions);
    click(view->backButton());
    EXPECT_EQ(view->step(), S::account);
    click(view->backButton());
    EXPECT_EQ(view->step(), S::welcome);
    EXPECT_FALSE(view->backButton()->isVisibleTo(view.get()));
    EXPECT_EQ(finished, 0);
}

TEST_F(OnboardingViewTest, TheAccountStepFollowsTheSignInOnlyWhenItChanges) {
    // already signed in when opened: Continue works, nothing moves by itself
    service->signIn();
    settings->refresh();
    open(S::account);
    EXPECT_TRUE(view->inkButton()->isEnabled());
    advance(3);
    EXPECT_EQ(view->step(), S::account);

    // signing out changes no step, and Continue goes off
    (void)service->keychain.remove(TavloService::sessionService);
    comeBack();
    ASSERT_FALSE(settings->signedIn());
    EXPECT_EQ(view->step(), S::account);
    EXPECT_FALSE(view->inkButton()->isEnabled());

    // a sign-in finished elsewhere is picked up by the refresh and moves on
    service->signIn();
    advance(1.0);
    EXPECT_EQ(view->step(), S::permissions);
}

TEST_F(OnboardingViewTest, ASignInOnTheWelcomeStepStaysThere) {
    open(S::welcome);
    service->signIn();
    advance(1.0);
    ASSERT_TRUE(settings->signedIn());
    EXPECT_EQ(view->step(), S::welcome);
}

TEST_F(OnboardingViewTest, ThePermissionsFooterFollowsTheDesktopInPlace) {
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::authorized);
    desktop.setAccessibilityTrusted(true);
    desktop.setListenEventAccess(false);
    settings->refresh();
    open(S::permissions);
    QuietButton *quiet = view->quietButton();
    InkButton *ink = view->inkButton();
    EXPECT_TRUE(quiet->isVisibleTo(view.get()));
    EXPECT_EQ(quiet->text(), u"Skip for Now"_s);
    EXPECT_FALSE(ink->isEnabled());

    desktop.setListenEventAccess(true);
    comeBack();
    EXPECT_FALSE(quiet->isVisibleTo(view.get()));
    EXPECT_TRUE(ink->isEnabled());
    EXPECT_EQ(view->quietButton(), quiet);
    EXPECT_EQ(view->inkButton(), ink);

    // the fn-key preference never changes the buttons
    desktop.setFnKeyUsage(0);
    comeBack();
    EXPECT_FALSE(quiet->isVisibleTo(view.get()));
    EXPECT_TRUE(ink->isEnabled());

    desktop.setListenEventAccess(false);
    comeBack();
    EXPECT_TRUE(quiet->isVisibleTo(view.get()));
    EXPECT_FALSE(ink->isEnabled());
    click(quiet);
    EXPECT_EQ(view->step(), S::tryIt);
}

TEST_F(OnboardingViewTest, DotsSkipAndFinishOnEveryStep) {
    for (S step : allCases<S>()) {
        SCOPED_TRACE(toString(step).toStdString());
        finished = 0;
        open(step);
        expectDots(step);
        const bool last = step == S::tryIt;
        EXPECT_EQ(view->skipButton()->isVisibleTo(view.get()), !last);
        EXPECT_EQ(view->backButton()->isVisibleTo(view.get()), step != S::welcome);
        EXPECT_EQ(view->skipButton()->toolTip(), u"Close the welcome; anything missing can be set up in Settings"_s);
        click(last ? view->inkButton() : view->skipButton());
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(view->step(), step);
        EXPECT_FALSE(view->isFading());
    }
}

TEST_F(OnboardingViewTest, AStepChangeCrossFadesOnTheFrameTicker) {
    open(S::welcome);
    advance(0.5);
    const QImage before = render(*view);
    click(view->inkButton()); // Get Started
    ASSERT_EQ(view->step(), S::account);
    EXPECT_TRUE(view->isFading());
    advance(Clock::toSeconds(OnboardingView::fadeTime) / 2);
    const QImage halfway = render(*view);
    advance(Clock::toSeconds(OnboardingView::fadeTime) / 2 + 0.02);
    EXPECT_FALSE(view->isFading());
    const QImage after = render(*view);
    ASSERT_NE(before, after);

    // halfway, every pixel lies between the two steps, in about equal parts
    // (the footer changes at once)
    const QRect area = view->stepArea()->geometry();
    int compared = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            const QColor from = before.pixelColor(x, y), to = after.pixelColor(x, y), mid = halfway.pixelColor(x, y);
            if (std::abs(from.red() - to.red()) < 80)
                continue;
            ++compared;
            const double share = double(mid.red() - from.red()) / (to.red() - from.red());
            ASSERT_GT(share, 0.3) << x << "," << y;
            ASSERT_LT(share, 0.7) << x << "," << y;
        }
    }
    EXPECT_GT(compared, 50);

    // the new step takes clicks at once: Back works while the fade still runs
    click(view->backButton());
    EXPECT_TRUE(view->isFading());
    EXPECT_EQ(view->step(), S::welcome);
    advance(Clock::toSeconds(OnboardingView::fadeTime) + 0.02);
    EXPECT_FALSE(view->isFading());
    EXPECT_EQ(render(*view), before);
}

TEST_F(OnboardingViewTest, TheDotsFollowTheStep) {
    grantAll(true);
    settings->refresh();
    open(S::permissions);
    click(view->inkButton());
    expectDots(S::tryIt);
    click(view->backButton());
    expectDots(S::permissions);
}

// Nothing asks again and again while the wizard stands still: it reads the desktop when it shows
// and when the user comes back to its window.
TEST_F(OnboardingViewTest, TheWizardReadsTheDesktopWhenShownAndWhenItsWindowComesBackOnly) {
    int refreshes = 0;
    settings->onRefresh = [&refreshes] { ++refreshes; };
    open(S::account);
    const int opened = refreshes; // the showing, and the window becoming active with it
    EXPECT_GE(opened, 1);
    advance(60.0);
    EXPECT_EQ(refreshes, opened);
    comeBack();
    EXPECT_EQ(refreshes, opened + 1);
    view->hide();
    view->show();
    settle();
    EXPECT_GE(refreshes, opened + 2);
    const int last = refreshes;
    view.reset();
    advance(5.0);
    EXPECT_EQ(refreshes, last);
}

} // namespace

namespace {

TEST_F(OnboardingViewTest, FooterLooks) {
    desktop.setListenEventAccess(false);
    settings->refresh();
    for (S step : allCases<S>()) {
        SCOPED_TRACE(toString(step).toStdString());
        open(step);
        advance(Clock::toSeconds(OnboardingView::fadeTime));
        expectGolden(render(*view->footerRow()), u"onboarding-footer-"_s + toString(step));
        QApplication::setPalette(ThemeTesting::darkPalette());
        settle();
        expectGolden(render(*view->footerRow()), u"onboarding-footer-"_s + toString(step) + u"-dark"_s);
        ASSERT_TRUE(ImageCompare::pinTestFont());
    }
}

} // namespace
