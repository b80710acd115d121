#pragma once

#include "Platform/OwnText.h"
#include "Platform/Sim/SimApplication.h"

#include <memory>
#include <optional>

// Our own windows on the simulated desktop: whether the keyboard focus is in one of them, and the
// text control focused there, played by a SimField. Its role says how many lines it takes
// (AXTextField: one), a password subrole makes it a password field, `settable` false makes it
// read-only, and `acceptsWrites` false a control that drops what it is given.
class SimOwnText final : public OwnTextFocus {
public:
    // The keyboard focus is in one of our windows.
    bool focused = false;
    // The text control focused there; none: something else of ours (a button) has the focus.
    std::shared_ptr<SimField> control;
    // How often a control took an insertion (also one it dropped).
    int inserts = 0;

    // Puts the focus into our window, on a control holding `field`.
    SimField &focusControl(SimField field = {});

    std::optional<Focus> focus() override;
};
