#include "Tavlo/UI/Onboarding/OnboardingFlow.h"

using namespace Qt::StringLiterals;

namespace OnboardingFlow {

Footer footer(OnboardingStep step, const Facts &facts) {
    Footer result;
    result.skip = step != OnboardingStep::tryIt;
    result.back = step != OnboardingStep::welcome;
    switch (step) {
    case OnboardingStep::welcome:
        result.buttons = {{u"Get Started"_s, ButtonStyle::ink, true,
                           facts.signedIn ? OnboardingStep::permissions : OnboardingStep::account}};
        break;
    case OnboardingStep::account:
        result.buttons = {{u"Continue"_s, ButtonStyle::ink, facts.signedIn, OnboardingStep::permissions}};
        break;
    case OnboardingStep::permissions:
        if (facts.allGranted())
            result.buttons = {{u"Continue"_s, ButtonStyle::ink, true, OnboardingStep::tryIt}};
        else
            result.buttons = {{u"Skip for Now"_s, ButtonStyle::quiet, true, OnboardingStep::tryIt},
                              {u"Continue"_s, ButtonStyle::ink, false, OnboardingStep::tryIt}};
        break;
    case OnboardingStep::tryIt:
        result.buttons = {{u"Finish"_s, ButtonStyle::ink, true, std::nullopt}};
        break;
    }
    return result;
}

OnboardingStep back(OnboardingStep step) {
    return step == OnboardingStep::welcome ? step : static_cast<OnboardingStep>(static_cast<int>(step) - 1);
}

OnboardingStep afterSignedInChange(OnboardingStep step, bool oldValue, bool newValue) {
    if (!oldValue && newValue && step == OnboardingStep::account)
        return OnboardingStep::permissions;
    return step;
}

} // namespace OnboardingFlow
