// The delegate's wiring in real time: the simulated desktop and microphone, the real backend
// client on the local fake backend and real live sessions on the local fake speech server. A
// dictation goes from fn to the editor's field, then a transform rewrites it there.
#include "EngineKit/GeminiLive.h"
#include "EngineKit/MemoryKeychain.h"
#include "Platform/KeyCodes.h"
#include "Platform/SelectionReader.h"
#include "Platform/Sim/SimAudioInput.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/TextInserter.h"
#include "Tavlo/Models/Install.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/Store/UserDefaults.h"
#include "Tavlo/System/Log.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Shell/AppDelegate.h"
#include "Tavlo/UI/Shell/SignInWindow.h"
#include "Testing/App/RecordingSounds.h"
#include "Testing/App/RecordingStatusItem.h"
#include "Testing/App/RecordingViews.h"
#include "Testing/App/ScriptedAlerts.h"
#include "Testing/Network/FakeBackend.h"
#include "Testing/Network/FakeLiveServer.h"
#include "Testing/TaskRunner.h"
#include "Testing/TempHome.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

// Runs the event loop for `milliseconds` of real time.
void run(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(AppDelegateWiring, DictatesIntoTheFocusedFieldAndRewritesTheSelection) {
    TempHome home;
    Log::resetForTesting();
    Clock &clock = Clock::system();
    SimDesktop desktop{clock};
    desktop.setScreens({SimDesktop::plainScreen()});
    SimApp &editor = desktop.launch(u"org.example.editor"_s, u"Editor"_s);
    SimField &field = editor.focusField();
    desktop.activate(&editor);
    SimAudioInput audio;

    FakeBackend backend;
    backend.addSession(u"session-token"_s, {u"ada@example.com"_s, u"Ada"_s, u"google"_s});
    backend.rewrite = [](const QJsonObject &) { return u"Hello there."_s; };
    FakeLiveServer live;
    live.script(FakeLiveServer::Trigger::audioStreamEnd,
                {FakeLiveServer::Step::send(FakeLiveServer::transcription(u"Um, hello world."_s)),
                 FakeLiveServer::Step::send(FakeLiveServer::generationComplete())});

    MemoryKeychain keychain;
    keychain.setItem(TavloService::sessionService, QByteArrayLiteral("session-token"));
    UserDefaults defaults;
    defaults.setValue(u"apiURL"_s, backend.url().toString());
    Install::markWelcomed();

    RecordingIndicator pill(clock);
    RecordingChangesPanel changes(clock);
    RecordingSounds sounds(clock);
    RecordingStatusItem statusItem;
    ScriptedAlerts alerts;
    SignInWindowPresenter signIn;
    Notifications notifications;
    Appearance appearance(*QCoreApplication::instance());
    const QString origin = live.origin();
    {
        AppDelegate delegate({desktop,
                              clock,
                              audio.factory(),
                              [&clock, origin](GeminiLiveCredential credential, GeminiLiveOptions options) {
                                  options.endpoint = origin;
                                  return std::make_unique<GeminiLiveSession>(std::move(credential), std::move(options),
                                                                             clock);
                              },
                              keychain,
                              pill,
                              changes,
                              sounds,
                              statusItem,
                              alerts,
                              signIn,
                              defaults,
                              notifications,
                              appearance,
                              {},
                              {},
                              {},
                              QString(),
                              KeyName(u"fn"_s),
                              {u"tavlo"_s},
                              [] { return true; }});
        delegate.launch();
        ASSERT_TRUE(waitUntil([&] { return delegate.settings().ready(); }));

        // fn held for a second while the microphone hears a tone.
        desktop.pressModifier(KeyCodes::fn);
        const double rate = audio.format().sampleRate;
        const int channels = audio.format().channelCount;
        for (int block = 0; block < 10; ++block) {
            std::vector<float> samples(std::size_t(rate / 10) * std::size_t(channels));
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = 0.3f * float(std::sin(double(i / std::size_t(channels)) * 0.05));
            audio.feed(std::move(samples));
            run(100);
        }
        desktop.releaseModifier(KeyCodes::fn);
        EXPECT_TRUE(waitUntil([&] { return field.value == u"Hello world."_s; }))
            << field.value.toStdString() << " / " << delegate.dictation().phase().toString().toStdString();
        ASSERT_TRUE(waitUntil([&] { return delegate.dictation().phase() == DictationController::Phase::idle(); }));

        // Selected, then Alt+1: the rewrite takes its place.
        field.selection = {0, field.value.size()};
        desktop.pressModifier(KeyCodes::option);
        desktop.pressKey(18); // the "1" key
        desktop.releaseModifier(KeyCodes::option);
        EXPECT_TRUE(waitUntil([&] { return field.value == u"Hello there."_s; })) << field.value.toStdString();
        EXPECT_EQ(backend.count(u"v1/transform"_s), 1);
        run(200);
    }
    // The clipboard is given back on the system clock, at most restoreDelay after the paste or
    // lateCopyWatch after the copy, by timers that reach into the desktop: let them run while it
    // is still here.
    run(int(std::chrono::duration_cast<std::chrono::milliseconds>(TextInserter::restoreDelay +
                                                                  SelectionReader::lateCopyWatch)
                .count()) +
        200);
    Log::resetForTesting();
}

} // namespace
