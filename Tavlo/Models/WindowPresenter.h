#pragma once

#include "Base/EnumTable.h"
#include "Tavlo/Models/Navigation.h"
#include "Tavlo/Models/OnboardingStep.h"

#include <array>
#include <utility>

// Whether the application counts as one with windows (regular) or as one that lives in the tray
// (accessory). On Linux nothing on screen changes with it: it is kept as a state because the
// secure-input explanation decides by it what to do once it ends.
enum class ActivationPolicy { accessory, regular };

template <> struct EnumTable<ActivationPolicy> {
    static constexpr std::array cases{
        std::pair{ActivationPolicy::accessory, u"accessory"},
        std::pair{ActivationPolicy::regular, u"regular"},
    };
};

// The application's two windows as the controllers and the start-up see them: the main window
// at a page and the welcome window at an onboarding step. The windows themselves belong to the UI.
class WindowPresenter {
public:
    virtual ~WindowPresenter() = default;

    // Shows the main window at `section`, built on first use, and brings it in front of the
    // application the user was in.
    virtual void showWindow(Navigation::Section section) = 0;
    // Shows the welcome window; one that is already open comes to the front at its own step.
    virtual void showWelcome(OnboardingStep step) = 0;

    virtual bool mainWindowVisible() const = 0;
    virtual bool welcomeVisible() const = 0;

    virtual ActivationPolicy policy() const = 0;
    virtual void setPolicy(ActivationPolicy policy) = 0;
};
