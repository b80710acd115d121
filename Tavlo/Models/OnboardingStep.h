#pragma once

#include "Base/EnumTable.h"

#include <array>
#include <utility>

// The steps of the first-run onboarding, in the order the user walks them.
enum class OnboardingStep { welcome, account, permissions, tryIt };

// What the welcome window's content offers the window: moving to a step (a request to set up
// what is missing, made while the welcome is open).
class OnboardingStepper {
public:
    virtual ~OnboardingStepper() = default;
    virtual void setStep(OnboardingStep step) = 0;
};

template <> struct EnumTable<OnboardingStep> {
    static constexpr std::array cases{
        std::pair{OnboardingStep::welcome, u"welcome"},
        std::pair{OnboardingStep::account, u"account"},
        std::pair{OnboardingStep::permissions, u"permissions"},
        std::pair{OnboardingStep::tryIt, u"tryIt"},
    };
};
