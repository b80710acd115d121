#pragma once

#include "Tavlo/Models/OnboardingStep.h"

#include <QString>
#include <QVector>

#include <optional>

// The rules of the welcome wizard's footer, apart from any widget: which buttons each step shows,
// what they do, and how the step moves. Every rule reads the live facts, never the path taken.
namespace OnboardingFlow {

// What the footer depends on. The fn-key setting is deliberately not here: it never changes the
// buttons.
struct Facts {
    bool signedIn = false;
    bool microphone = false;
    bool accessibility = false;
    bool inputMonitoring = false;

    bool allGranted() const { return microphone && accessibility && inputMonitoring; }
};

enum class ButtonStyle { ink, quiet };

struct Button {
    QString title;
    ButtonStyle style = ButtonStyle::ink;
    bool enabled = true;
    // The step it goes to; none means it finishes the wizard.
    std::optional<OnboardingStep> target;

    bool operator==(const Button &) const = default;
};

struct Footer {
    bool skip = false;
    bool back = false;
    // Left to right, after Back.
    QVector<Button> buttons;

    bool operator==(const Footer &) const = default;
};

Footer footer(OnboardingStep step, const Facts &facts);
// The step one lower; welcome has none (its Back is never shown), so it stays.
OnboardingStep back(OnboardingStep step);
// Where a change of the sign-in state takes the wizard: only a sign-in on the account step moves.
OnboardingStep afterSignedInChange(OnboardingStep step, bool oldValue, bool newValue);

} // namespace OnboardingFlow
