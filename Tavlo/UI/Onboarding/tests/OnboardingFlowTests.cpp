#include "Tavlo/UI/Onboarding/OnboardingFlow.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace OnboardingFlow;

namespace {

using S = OnboardingStep;
constexpr auto ink = ButtonStyle::ink;
constexpr auto quiet = ButtonStyle::quiet;

struct FooterCase {
    S step;
    Facts facts;
    Footer expected;
};

TEST(OnboardingFlow, FooterByStepAndFacts) {
    const Footer getStartedToAccount{true, false, {{u"Get Started"_s, ink, true, S::account}}};
    const Footer getStartedToPermissions{true, false, {{u"Get Started"_s, ink, true, S::permissions}}};
    const Footer continueOff{true, true, {{u"Continue"_s, ink, false, S::permissions}}};
    const Footer continueOn{true, true, {{u"Continue"_s, ink, true, S::permissions}}};
    const Footer finish{false, true, {{u"Finish"_s, ink, true, std::nullopt}}};
    std::vector<FooterCase> cases = {
        {S::welcome, {false, false, false, false}, getStartedToAccount},
        {S::welcome, {false, true, true, true}, getStartedToAccount},
        {S::welcome, {true, false, false, false}, getStartedToPermissions},
        {S::account, {false, true, true, true}, continueOff},
        {S::account, {true, false, false, false}, continueOn},
        {S::tryIt, {false, false, false, false}, finish},
        {S::tryIt, {true, true, true, true}, finish},
    };
    // Every combination on the permissions step: only the three permissions matter.
    for (int bits = 0; bits < 16; ++bits) {
        const Facts facts{bool(bits & 8), bool(bits & 1), bool(bits & 2), bool(bits & 4)};
        const bool all = (bits & 7) == 7;
        cases.push_back(
            {S::permissions, facts,
             all ? Footer{true, true, {{u"Continue"_s, ink, true, S::tryIt}}}
                 : Footer{true,
                          true,
                          {{u"Skip for Now"_s, quiet, true, S::tryIt}, {u"Continue"_s, ink, false, S::tryIt}}}});
    }
    for (const FooterCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << toString(c.step).toStdString() << " signedIn=" << c.facts.signedIn
                                          << " mic=" << c.facts.microphone << " ax=" << c.facts.accessibility
                                          << " input=" << c.facts.inputMonitoring);
        const Footer footer = OnboardingFlow::footer(c.step, c.facts);
        EXPECT_EQ(footer.skip, c.expected.skip);
        EXPECT_EQ(footer.back, c.expected.back);
        ASSERT_EQ(footer.buttons.size(), c.expected.buttons.size());
        for (qsizetype i = 0; i < footer.buttons.size(); ++i) {
            EXPECT_EQ(footer.buttons[i].title, c.expected.buttons[i].title);
            EXPECT_EQ(footer.buttons[i].style, c.expected.buttons[i].style);
            EXPECT_EQ(footer.buttons[i].enabled, c.expected.buttons[i].enabled);
            EXPECT_EQ(footer.buttons[i].target, c.expected.buttons[i].target);
        }
    }
}

TEST(OnboardingFlow, BackAndTheSignInAdvance) {
    EXPECT_EQ(back(S::account), S::welcome);
    EXPECT_EQ(back(S::permissions), S::account);
    EXPECT_EQ(back(S::tryIt), S::permissions);
    EXPECT_EQ(back(S::welcome), S::welcome);

    struct Case {
        S step;
        bool oldValue, newValue;
        S expected;
    };
    const Case cases[] = {
        {S::account, false, true, S::permissions},     {S::account, true, false, S::account},
        {S::account, true, true, S::account},          {S::welcome, false, true, S::welcome},
        {S::permissions, true, false, S::permissions}, {S::tryIt, false, true, S::tryIt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(afterSignedInChange(c.step, c.oldValue, c.newValue), c.expected)
            << toString(c.step).toStdString() << ' ' << c.oldValue << "->" << c.newValue;
}

} // namespace
