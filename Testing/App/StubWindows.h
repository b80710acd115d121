#pragma once

#include "Tavlo/Models/WindowPresenter.h"

#include <QList>

namespace Testing {

// The two windows as far as a controller looks at them: whether they show, and the policy it
// set, in order. Showing one does nothing here.
class StubWindows final : public WindowPresenter {
public:
    void showWindow(Navigation::Section) override {}
    void showWelcome(OnboardingStep) override {}
    bool mainWindowVisible() const override { return mainVisible; }
    bool welcomeVisible() const override { return welcomeShown; }
    ActivationPolicy policy() const override { return m_policy; }
    void setPolicy(ActivationPolicy policy) override {
        m_policy = policy;
        policies.append(policy);
    }

    bool mainVisible = false;
    bool welcomeShown = false;
    QList<ActivationPolicy> policies;

private:
    ActivationPolicy m_policy = ActivationPolicy::accessory;
};

} // namespace Testing
