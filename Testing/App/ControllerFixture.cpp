#include "Testing/App/ControllerFixture.h"

#include "Platform/KeyCodes.h"
#include "Tavlo/System/Log.h"

#include <QCoreApplication>

namespace Testing {

namespace {
constexpr auto maxStep = std::chrono::milliseconds(10);
}

ControllerFixture::ControllerFixture() {
    Log::resetForTesting(&clock);
    store = std::make_unique<AppStore>(clock);
    desktop.setScreens({SimDesktop::plainScreen()});
    desktop.movePointer({960, 540});
    editor = &desktop.launch(QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    editor->focusField();
    desktop.activate(editor);
}

ControllerFixture::~ControllerFixture() {
    // The controllers went with the test; what they left waiting ends here, before the fakes go.
    service.reset();
    clock.runDue();
    QCoreApplication::processEvents();
    store.reset();
    Log::resetForTesting(nullptr);
}

void ControllerFixture::advance(double seconds) {
    Clock::Duration left = Clock::seconds(seconds);
    do {
        const Clock::Duration step = std::min<Clock::Duration>(left, maxStep);
        clock.advance(step);
        left -= step;
        audio.waitUntilDelivered();
        QCoreApplication::processEvents();
    } while (left > Clock::Duration::zero());
}

void ControllerFixture::fnDown() { desktop.pressModifier(KeyCodes::fn); }
void ControllerFixture::fnUp() { desktop.releaseModifier(KeyCodes::fn); }
void ControllerFixture::escape() { desktop.pressKey(KeyCodes::escape); }
void ControllerFixture::optionDown() { desktop.pressModifier(KeyCodes::option); }
void ControllerFixture::optionUp() { desktop.releaseModifier(KeyCodes::option); }

} // namespace Testing
