#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "Base/SampleStream.h"
#include "Base/SharedTask.h"
#include "DictationKit/CleanupLevel.h"
#include "DictationKit/StyleContext.h"
#include "EngineKit/LiveSession.h"
#include "Platform/AXText.h"
#include "Platform/AudioInput.h"
#include "Platform/FnKeyMonitor.h"
#include "Platform/MicrophoneCapture.h"
#include "Platform/TextInserter.h"
#include "Tavlo/Models/DictationPhase.h"
#include "Tavlo/Store/AppStore.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class Desktop;
class Indicator;
class Notifications;
class SoundPlayer;
class BackendClient;

// Runs one dictation at a time, from the fn key to a finished live session: arms the microphone
// when fn goes down (so the words before a hold or between two taps are kept), starts a held or
// hands-free recording on that buffer, streams it to a live session, and ends it with the key,
// the time limit or Escape. Main thread only; the microphone's sample callback is the one thing
// that runs elsewhere, and it touches only the sample stream.
//
// Work that outlives a call (timers, tasks, late resumptions) holds the controller through its
// lifetime token and the generation it started in: once the controller is gone or a cancel
// raised the generation, that work touches nothing of it.
class DictationController final {
public:
    using Phase = DictationPhase;

    // What the AI pass gives back: the text to type and, when it changed something, what the
    // "See What Changed" view shows, the action behind the "Done" notice's tap, and a message
    // for a pass that failed but left the text usable.
    struct Refined {
        QString text;
        std::optional<AppStore::Change> change = std::nullopt;
        std::function<void()> showChanges = nullptr;
        std::optional<QString> failureMessage = std::nullopt;
    };

    using Transform = std::function<QCoro::Task<Refined>(QString text, CleanupLevel cleanup, StyleContext context)>;

    // The longest recording, and the wait after a stop before the microphone closes.
    static constexpr Clock::Duration maxSeconds = Clock::seconds(360);
    static constexpr Clock::Duration tailSeconds = Clock::milliseconds(250);
    // How long the finishing task waits for the transcript.
    static constexpr Clock::Duration finishTimeout = Clock::seconds(6);
    // Sent to a session at most; a larger vocabulary is cut to its first entries.
    static constexpr int vocabularyLimit = 1000;

    // Installs the fn monitor's callbacks; starts neither the monitor nor the microphone.
    DictationController(AppStore &store, BackendClient &service, Desktop &desktop, Clock &clock, Indicator &pill,
                        AudioInputFactory makeAudioInput, LiveSessionFactory makeSession, SoundPlayer &sounds,
                        Notifications &notifications);
    ~DictationController();
    DictationController(const DictationController &) = delete;
    DictationController &operator=(const DictationController &) = delete;

    const Phase &phase() const { return m_phase; }
    // The fn, Escape and Option source; the start-up starts it.
    FnKeyMonitor &fn() { return m_fn; }
    Indicator &pill() { return m_pill; }

    // Set once by the start-up. onChange runs after every start of a recording, every stop and
    // every return to idle (not after arming or disarming).
    std::function<void()> onChange = [] {};
    std::function<void()> onOptionDown = [] {};
    // The AI pass over a finished transcript; unchanged by default.
    Transform transform = [](QString text, CleanupLevel, StyleContext) -> QCoro::Task<Refined> {
        co_return Refined{std::move(text)};
    };
    std::function<bool()> isSignedIn = [] { return false; };

    // Starts a recording: hands-free from a double tap or the notch, held from a hold. Arms first
    // when idle; nothing while recording or finishing.
    void begin(bool handsFree);
    // Ends the current recording; nothing unless recording.
    void stop();
    // Abandons whatever is in progress (Escape); nothing when idle.
    void cancel();

private:
    using SessionRef = std::shared_ptr<LiveSession>;

    // What belongs to one recording; stop() hands it to the finishing task, so a later arm can't
    // change what that task stops, drains or closes.
    struct Recording {
        std::optional<SampleStream> audio;
        std::optional<SharedTask<SessionRef>> opening;
        std::optional<SharedTask<void>> connecting;
        std::optional<SharedTask<void>> streaming;
        // as they were when the recording began, for the text steps
        StyleContext context = StyleContext::other;
        CleanupLevel cleanup = CleanupLevel::light;
    };

    void fnChanged(bool down);
    // The press now down became a chord (Right Ctrl with A): what it started goes, unseen.
    void chorded();
    void abandon(bool showCancelled);
    void arm();
    void disarm();
    void reset();
    QCoro::Task<> run(bool handsFree);
    QCoro::Task<> finish(Recording recording, std::uint64_t generation);
    // Looks at the field and takes the clipboard's snapshot while the transcript is finished; the
    // insertion takes them over where nothing changed meanwhile (TextInserter::prepare).
    QCoro::Task<> prepareInsertion(std::uint64_t generation);
    // Shows the outcome of a finished text: nothing heard, or recorded and typed. Nothing for the
    // pill once the generation moved on; the outcome when the text was typed or copied.
    QCoro::Task<std::optional<TextInserter::Outcome>> deliver(QString text, std::optional<QString> spoken,
                                                              std::uint64_t generation);
    QCoro::Task<> fail(Recording recording, std::uint64_t generation, std::exception_ptr error);
    // Ends the recording at once when its session fails to open while the user still speaks.
    QCoro::Task<> watchOpening(SharedTask<void> connecting, std::uint64_t generation, std::uint64_t arm);
    void showFailure(const std::exception_ptr &error);
    GeminiLiveOptions sessionOptions() const;

    static QCoro::Task<SessionRef> open(BackendClient &service, LiveSessionFactory makeSession,
                                        GeminiLiveOptions options, Lifetime::Watch watch);
    static QCoro::Task<> connect(SharedTask<SessionRef> opening);
    static QCoro::Task<> forward(SharedTask<SessionRef> opening, SampleStream audio);
    // Closes the recording's session once it exists and its start has run its course.
    static QCoro::Task<> closeWhenOpen(std::optional<SharedTask<SessionRef>> opening,
                                       std::optional<SharedTask<void>> connecting);

    AppStore &m_store;
    BackendClient &m_service;
    Desktop &m_desktop;
    Clock &m_clock;
    Indicator &m_pill;
    SoundPlayer &m_sounds;
    Notifications &m_notifications;
    LiveSessionFactory m_makeSession;

    Phase m_phase = Phase::idle();
    Recording m_recording;
    std::optional<FocusedText> m_target;
    std::optional<std::int32_t> m_targetPID;
    std::shared_ptr<const TextInserter::Preparation> m_prepared;
    // The desktop follows the focus from the key's press until the insertion is prepared (or the
    // dictation is over).
    std::shared_ptr<void> m_focusFollowing;
    std::uint64_t m_generation = 0;
    std::uint64_t m_armCount = 0;
    bool m_ignoreUntilFnUp = false;
    bool m_fnDown = false;
    bool m_pressStarted = false; // the press now down started the recording
    // The press now down stops the hands-free recording at its release, unless it becomes a chord.
    bool m_stopOnRelease = false;
    ScheduledTimer m_limitTimer;
    Clock::Duration m_startedAt;
    StyleContext m_context = StyleContext::other;
    CleanupLevel m_cleanup = CleanupLevel::light;

    // Receives the level readings queued from the capture thread; pending ones go with it.
    QObject m_levels;
    // After m_levels: the capture stops before the receiver of its readings goes.
    MicrophoneCapture m_mic;
    FnKeyMonitor m_fn;
    Lifetime m_lifetime;
};
