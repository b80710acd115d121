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
        : m_input(connection, m_clock), m_state(connection, m_input, m_clock), m_screens(connection),
          m_motion(m_state.monitorReducedMotion([this] { ++m_motionReads; })) {}

    InputEvents &inputEvents() override { return m_sim; }
    HotKeys &hotKeys() override { return m_sim; }
    Pasteboard &pasteboard() override { return m_sim; }
    Accessibility &accessibility() override { return m_sim; }
    Workspace &workspace() override { return m_sim; }
    SystemState &system() override { return m_state; }
    Screens &screens() override { return m_screens; }
    Overlays &overlays() override { return m_sim; }

    X11SystemState &state() { return m_state; }
    // The deadlines of the state's calls pass only when the test moves it.
    ManualClock &clock() { return m_clock; }
    // How often the state told that its motion setting was read. Once it has, the session bus is
    // connected and nothing the read started waits on the clock any more.
    int motionReads() const { return m_motionReads; }
    X11Input &input() { return m_input; }
    X11Screens &x11Screens() { return m_screens; }

private:
    ManualClock m_clock;
    SimDesktop m_sim{m_clock};
    X11Input m_input;
    X11SystemState m_state;
    X11Screens m_screens;
    int m_motionReads = 0;
    std::unique_ptr<Monitor> m_motion;
};
