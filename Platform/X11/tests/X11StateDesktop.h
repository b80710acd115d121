#pragma once

#include "Platform/Sim/SimDesktop.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Input.h"
#include "Platform/X11/X11Screens.h"
#include "Platform/X11/X11SystemState.h"

#include "Testing/ManualClock.h"

#include <memory>

// A Desktop whose system state and screens are the X11 ones, so the services (Permissions,
// SecureInput) are tested as the application uses them. The other interfaces are not under test
// here and come from the simulated desktop.
class X11StateDesktop final : public Desktop {
public:
    // Made after the environment of the case is set: both read it when they are made.
    explicit X11StateDesktop(X11Connection &connection)
        : m_input(connection, m_clock), m_state(connection, m_input), m_screens(connection) {}

    InputEvents &inputEvents() override { return m_sim; }
    HotKeys &hotKeys() override { return m_sim; }
    Pasteboard &pasteboard() override { return m_sim; }
    Accessibility &accessibility() override { return m_sim; }
    Workspace &workspace() override { return m_sim; }
    SystemState &system() override { return m_state; }
    Screens &screens() override { return m_screens; }
    Overlays &overlays() override { return m_sim; }

    X11SystemState &state() { return m_state; }
    X11Input &input() { return m_input; }
    X11Screens &x11Screens() { return m_screens; }

private:
    ManualClock m_clock;
    SimDesktop m_sim{m_clock};
    X11Input m_input;
    X11SystemState m_state;
    X11Screens m_screens;
};
