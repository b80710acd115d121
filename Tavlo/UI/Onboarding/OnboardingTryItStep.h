#pragma once

#include "Base/Clock.h"
#include "Tavlo/UI/Controls/UiContext.h"

#include <QWidget>

class OnboardingTip;
class PlainLabel;
class PlaceholderTextEdit;

// The welcome's last step: a box to dictate a first sentence into and two tips. The first tip
// turns into a check as soon as the box holds anything. The box takes the focus a moment after
// the step shows, each time it shows. What is typed lives only in `practice` (the view's); it is
// never saved, sent or logged.
class OnboardingTryItStep final : public QWidget {
    Q_OBJECT

public:
    static constexpr Clock::Duration focusDelay = Clock::seconds(0.3);

    OnboardingTryItStep(const UiContext &context, QString &practice, QWidget *parent = nullptr);

    PlaceholderTextEdit *box() const { return m_box; }
    OnboardingTip *firstTip() const { return m_first; }
    OnboardingTip *secondTip() const { return m_second; }
    // Why the last try didn't type into the box, under it; hidden while empty.
    void setProblem(const QString &problem);
    PlainLabel *problem() const { return m_problem; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void practiceChanged();
    void applyColours();

    UiContext m_context;
    QString &m_practice;
    PlaceholderTextEdit *m_box;
    OnboardingTip *m_first;
    OnboardingTip *m_second;
    PlainLabel *m_problem;
    ScheduledTimer m_focus;
};
