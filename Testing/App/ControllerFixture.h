#pragma once

#include "Platform/Sim/SimAudioInput.h"
#include "Platform/Sim/SimDesktop.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/Store/AppStore.h"
#include "Testing/App/CallTrace.h"
#include "Testing/App/LogLines.h"
#include "Testing/App/RecordingSounds.h"
#include "Testing/App/RecordingViews.h"
#include "Testing/App/ScriptedService.h"
#include "Testing/App/ScriptedSessions.h"
#include "Testing/ManualClock.h"
#include "Testing/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace Testing {

// What the controllers' tests share: a private home, virtual time, the simulated desktop with
// one application ("Editor", its text field focused), the simulated microphone, the store, the
// log on the virtual clock, the application's request hub, and the recording or scripted
// stand-ins for the views and services, all appending to one trace. The backend has no base URL
// unless a test makes its own service.
class ControllerFixture : public ::testing::Test {
protected:
    ControllerFixture();
    ~ControllerFixture() override;

    // Moves virtual time on in steps of at most 10 ms, letting the microphone's threads deliver
    // and processing queued events after each step (level updates, samples handed across).
    void advance(double seconds);

    // The user's keys on the simulated keyboard.
    void fnDown();
    void fnUp();
    void escape();
    void optionDown();
    void optionUp();

    TempHome home;
    ManualClock clock;
    SimDesktop desktop{clock};
    SimAudioInput audio;
    SimApp *editor = nullptr;
    std::unique_ptr<AppStore> store;
    CallTrace trace;
    RecordingIndicator indicator{clock, &trace};
    RecordingChangesPanel changes{clock, &trace};
    RecordingSounds sounds{clock, &trace};
    Notifications notifications;
    std::unique_ptr<ScriptedService> service = std::make_unique<ScriptedService>(clock, std::nullopt, &trace);
    ScriptedSessions sessions{clock, &trace};
};

} // namespace Testing
