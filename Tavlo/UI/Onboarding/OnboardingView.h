#pragma once

#include "Base/Clock.h"
#include "Tavlo/Models/OnboardingStep.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Onboarding/OnboardingFlow.h"

#include <QAbstractButton>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class InkButton;
class QuietButton;
class QVBoxLayout;
class SettingsModel;

// The welcome window's content: a fixed-size four-step wizard with the current step above and a
// footer of step dots and buttons below. The footer follows the model in place (its widgets are
// made once); while shown, the model is refreshed once a second so changes made in the desktop's
// settings or in the browser show up, and a sign-in on the account step moves on by itself.
class OnboardingView final : public QWidget, public OnboardingStepper {
    Q_OBJECT

public:
    using Step = OnboardingStep;
    using Facts = OnboardingFlow::Facts;

    static constexpr QSize fixedSize{600, 580};
    // A change of step cross-fades the step area over this long.
    static constexpr Clock::Duration fadeTime = Clock::milliseconds(200);

    // The terms line links to the build's website.
    OnboardingView(SettingsModel &model, std::function<void()> finish, OnboardingStep first, const UiContext &context,
                   QWidget *parent = nullptr);
    // The same with the website given (none: no terms line).
    OnboardingView(SettingsModel &model, std::function<void()> finish, OnboardingStep first, const UiContext &context,
                   std::optional<QUrl> website, QWidget *parent = nullptr);
    ~OnboardingView() override;

    OnboardingStep step() const { return m_step; }
    // Shows `step`, cross-fading from the one shown while the view is on screen.
    void setStep(OnboardingStep step) override;
    // Whether a cross-fade is under way.
    bool isFading() const;
    // One frame of the cross-fade at time `t` on the ticker's time base; public for the benchmark.
    void fadeFrame(double t);

    // A new column with the content of `step`, reading the model live.
    QWidget *stepWidget(OnboardingStep step);

    QWidget *stepArea() const { return m_stepArea; }
    QWidget *stepContent() const { return m_content; }
    QWidget *footerRow() const { return m_footer; }
    // One per step, in step order.
    const QList<QWidget *> &dots() const { return m_dots; }
    QAbstractButton *skipButton() const;
    QuietButton *backButton() const { return m_back; }
    // "Skip for Now" on the permissions step while a permission is missing.
    QuietButton *quietButton() const { return m_quiet; }
    // The step's main button.
    InkButton *inkButton() const { return m_ink; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class StepDot;
    class PlainButton;
    class Fade;

    Facts facts() const;
    void updateFooter();
    void signedInChanged();
    // The try-it step's line: why the last try went to the clipboard, while it still applies.
    void updateTryItProblem();
    void press(const std::optional<OnboardingStep> &target);

    SettingsModel &m_model;
    std::function<void()> m_finish;
    UiContext m_context;
    std::optional<QUrl> m_website;
    OnboardingStep m_step;
    // What was typed into the try-it box; it lives only as long as the wizard.
    QString m_practice;
    // A dictation was left on the clipboard for want of accessibility.
    bool m_insertionFailed = false;
    bool m_signedIn;

    QWidget *m_stepArea;
    QVBoxLayout *m_stepLayout;
    QWidget *m_content = nullptr;
    Fade *m_fade;
    QWidget *m_footer;
    QList<QWidget *> m_dots;
    PlainButton *m_skip;
    QuietButton *m_back;
    QuietButton *m_quiet;
    InkButton *m_ink;
    std::optional<OnboardingStep> m_quietTarget;
    std::optional<OnboardingStep> m_inkTarget;
};
