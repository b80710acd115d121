#include "Tavlo/Controllers/DictationController.h"

#include "Base/Detached.h"
#include "Base/UserFacingError.h"
#include "DictationKit/PostProcessor.h"
#include "EngineKit/BackendClient.h"
#include "EngineKit/GeminiLiveWire.h"
#include "Platform/Permissions.h"
#include "Platform/TextInserter.h"
#include "Tavlo/Controllers/ControllerViews.h"
#include "Tavlo/Models/AppContext.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/System/Log.h"
#include "Tavlo/System/Sounds.h"
#include "Unicode/Text.h"

#include <QMetaObject>

#include <QUuid>

#include <algorithm>
#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QString boolText(bool value) { return value ? u"true"_s : u"false"_s; }

std::optional<QByteArray> environmentValue(const char *name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

QString firstGraphemes(const QString &text, qsizetype count) {
    const QList<QStringView> clusters = Unicode::graphemes(text);
    if (clusters.size() <= count)
        return text;
    return text.left(clusters[count].data() - text.data());
}

// Whether a result holds anything said: a letter, a digit or an emoji. Marks and white space
// alone (what hesitations can clean to) are nothing heard.
bool hasContent(const QString &text) {
    for (const QStringView cluster : Unicode::graphemes(text)) {
        for (const char32_t c : cluster.toUcs4()) {
            if (Unicode::isLetter(c) || Unicode::isNumber(c) || (c > 0x7F && Unicode::isEmoji(c)))
                return true;
        }
    }
    return false;
}

// The text to show for whatever a task threw.
QString describe(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return UserFacingError::describe(e);
    } catch (...) {
        return u"unknown error"_s;
    }
}

// The text to log for it: the detail behind the sentence.
QString detailOf(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return UserFacingError::detailOf(e);
    } catch (...) {
        return u"unknown error"_s;
    }
}

// Stands in for an error that isn't a std::exception, so the indicator still has one to show.
class OtherError final : public UserFacingError {
public:
    explicit OtherError(QString description) : m_description(std::move(description)), m_what(m_description.toUtf8()) {}
    QString description() const override { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

// A session asked for after its controller went: nobody would close it.
class ControllerGone final : public UserFacingError {
public:
    QString description() const override { return u"the dictation was abandoned"_s; }
    const char *what() const noexcept override { return "the dictation was abandoned"; }
};

} // namespace

DictationController::DictationController(AppStore &store, BackendClient &service, Desktop &desktop, Clock &clock,
                                         Indicator &pill, AudioInputFactory makeAudioInput,
                                         LiveSessionFactory makeSession, SoundPlayer &sounds,
                                         Notifications &notifications)
    : m_store(store), m_service(service), m_desktop(desktop), m_clock(clock), m_pill(pill), m_sounds(sounds),
      m_notifications(notifications), m_makeSession(std::move(makeSession)), m_startedAt(clock.now()),
      m_mic(std::move(makeAudioInput)), m_fn(desktop.inputEvents(), clock) {
    const Lifetime::Watch watch = m_lifetime.watch();
    m_fn.onFnChange = [this, watch](bool down) {
        if (watch)
            fnChanged(down);
    };
    // The press that is to stop a hands-free recording starts nothing, held or tapped twice.
    m_fn.onHoldStart = [this, watch] {
        if (!watch || m_stopOnRelease)
            return;
        m_pressStarted = true;
        begin(false);
    };
    m_fn.onHoldEnd = [this, watch] {
        if (watch && m_phase == Phase::recording(false))
            stop();
    };
    m_fn.onDoubleTap = [this, watch] {
        if (!watch || m_stopOnRelease)
            return;
        m_pressStarted = true;
        begin(true);
    };
    m_fn.onChord = [this, watch] {
        if (watch)
            chorded();
    };
    m_fn.onEscape = [this, watch] {
        if (watch)
            cancel();
    };
    m_fn.onOptionDown = [this, watch] {
        if (watch)
            onOptionDown();
    };
}

DictationController::~DictationController() {
    m_lifetime.end();
    m_limitTimer.cancel();
    m_mic.stop();
    // a streaming task waiting for the next block resumes with nothing and ends
    if (m_recording.audio)
        m_recording.audio->cancel();
}

// ---- the fn key ----

void DictationController::fnChanged(bool down) {
    Log::write(u"fn "_s + (down ? u"down"_s : u"up"_s) + u" phase="_s + m_phase.toString());
    m_fnDown = down;
    m_pressStarted = false;
    const bool stopNow = !down && std::exchange(m_stopOnRelease, false);
    if (!down)
        m_ignoreUntilFnUp = false;

    switch (m_phase.kind()) {
    case Phase::Kind::idle:
        if (down && !m_ignoreUntilFnUp)
            arm();
        break;
    case Phase::Kind::armed:
        if (!down) {
            const std::uint64_t arm = m_armCount;
            const Lifetime::Watch watch = m_lifetime.watch();
            // a second press within the double-tap window turns this arm into a recording;
            // otherwise the arm lapses just after the window
            m_clock.schedule(m_fn.doubleTapWindow + Clock::milliseconds(50), [this, watch, arm] {
                if (watch && m_phase == Phase::armed() && m_armCount == arm)
                    disarm();
            });
        }
        break;
    case Phase::Kind::recording:
        // The press that ends a hands-free recording stops it once it proved to be no chord: a
        // chord (Right Ctrl+A) changes what the text would be typed into.
        if (down && m_phase.handsFree()) {
            m_ignoreUntilFnUp = true;
            m_stopOnRelease = true;
        } else if (stopNow && m_phase.handsFree()) {
            stop();
        }
        break;
    case Phase::Kind::finishing:
        break;
    }
}

void DictationController::arm() {
    const SampleStream audio;
    const Lifetime::Watch watch = m_lifetime.watch();
    try {
        m_mic.start([audio](std::vector<float> samples) { audio.yield(std::move(samples)); },
                    [this, watch](float level) {
                        // from the capture thread: the reading crosses to the main thread, and is
                        // dropped with the receiver when the controller goes
                        QMetaObject::invokeMethod(
                            &m_levels,
                            [this, watch, level] {
                                if (watch)
                                    m_pill.setLevel(level);
                            },
                            Qt::QueuedConnection);
                    });
    } catch (...) {
        const QString description = describe(std::current_exception());
        Log::write(u"microphone failed: "_s + description);
        m_pill.show(PillState::problem(u"The microphone didn't start: "_s + description), Clock::seconds(4));
        return;
    }
    m_recording.audio = audio;
    ++m_armCount;
    m_phase = Phase::armed();
    m_focusFollowing = m_desktop.accessibility().followFocus();
    m_service.prefetchDictationToken();
}

void DictationController::disarm() {
    m_mic.stop();
    if (m_recording.audio)
        m_recording.audio->close();
    m_recording.audio.reset();
    m_phase = Phase::idle();
    m_focusFollowing.reset();
}

void DictationController::chorded() {
    Log::write(u"fn chord phase="_s + m_phase.toString());
    m_ignoreUntilFnUp = true;
    // A press meant to stop a hands-free recording that became a chord stops nothing: the
    // recording goes on, and a later press stops it.
    m_stopOnRelease = false;
    if (m_phase == Phase::armed() || (m_phase.isRecording() && m_pressStarted))
        abandon(false);
}

void DictationController::cancel() { abandon(true); }

void DictationController::abandon(bool showCancelled) {
    if (m_phase == Phase::idle())
        return;
    const Phase was = m_phase;
    ++m_generation;
    m_limitTimer.cancel();
    if (m_recording.opening)
        startDetached(closeWhenOpen(m_recording.opening, m_recording.connecting));
    // ends the streaming task's loop: its waiting read resumes with nothing
    if (m_recording.audio)
        m_recording.audio->cancel();
    m_mic.stop();
    reset();
    if (was == Phase::armed())
        return;
    if (showCancelled)
        m_pill.showCancelled();
    else
        m_pill.hide();
}

void DictationController::reset() {
    m_stopOnRelease = false;
    m_recording = {};
    m_target.reset();
    m_targetPID.reset();
    m_prepared.reset();
    m_phase = Phase::idle();
    m_focusFollowing.reset();
    onChange();
}

// ---- a recording ----

void DictationController::begin(bool handsFree) { startDetached(run(handsFree)); }

QCoro::Task<> DictationController::run(bool handsFree) {
    if (m_phase == Phase::idle())
        arm();
    if (m_phase != Phase::armed() || !m_recording.audio)
        co_return;

    if (!isSignedIn()) {
        disarm();
        m_pill.show(PillState::problem(u"Sign in to Tavlo to start dictating."_s), Clock::seconds(4));
        emit m_notifications.tavloOpenSettings();
        co_return;
    }

    // The lookup may pause for an application that builds its accessibility tree on request;
    // the arm may be cancelled, lapse or be replaced meanwhile.
    const Lifetime::Watch watch = m_lifetime.watch();
    const std::uint64_t generation = m_generation;
    const std::uint64_t arm = m_armCount;
    std::optional<FocusedText> target = co_await FocusedText::current(m_desktop, m_clock);
    if (!watch || m_generation != generation || m_phase != Phase::armed() || m_armCount != arm || !m_recording.audio)
        co_return;

    const std::optional<RunningApplication> front = m_desktop.workspace().frontmostApplication();
    // Read together: the context's window title, the field's role and whether it is a password
    // field all come from the application.
    QCoro::Task<StyleContext> contextRead = AppContext::current(m_desktop, m_store.settings().extraApps());
    std::optional<QCoro::Task<std::optional<QString>>> roleRead;
    std::optional<QCoro::Task<bool>> secureRead;
    if (target) {
        roleRead.emplace(target->roleDescription());
        secureRead.emplace(target->isSecure());
    }
    const StyleContext context = co_await std::move(contextRead);
    std::optional<QString> role;
    if (roleRead)
        role = co_await std::move(*roleRead);
    bool secure = false;
    if (secureRead)
        secure = co_await std::move(*secureRead);
    if (!watch || m_generation != generation || m_phase != Phase::armed() || m_armCount != arm || !m_recording.audio)
        co_return;

    m_target = std::move(target);
    m_targetPID = front ? std::optional<std::int32_t>(front->pid) : std::nullopt;
    const AppStore::Settings &settings = m_store.settings();
    m_context = context;
    m_cleanup = settings.cleanup;
    m_recording.context = m_context;
    m_recording.cleanup = m_cleanup;

    // An application started before accessibility was switched on can't be read: whatever its
    // field is (a password field too) is unknown, and the dictation goes ahead as for any
    // unreadable field.
    const bool unseen = !role && front && Permissions::unseenApplications(m_desktop).contains(front->pid);
    const QString field = role     ? *role
                          : unseen ? u"unknown (the app isn't on the accessibility bus)"_s
                                   : u"none ("_s + FocusedText::lastError(m_desktop) + u")"_s;
    Log::write(u"begin handsFree="_s + boolText(handsFree) + u" app="_s +
               (front && front->bundleID ? *front->bundleID : u"?"_s) + u" field="_s + field + u" accessibility="_s +
               boolText(Permissions::accessibility(m_desktop)) + u" context="_s + ::toString(m_context) + u" tone="_s +
               ::toString(settings.tone(m_context)) + u" cleanup="_s + ::toString(m_cleanup));

    if (secure) {
        disarm();
        m_pill.show(PillState::problem(u"That's a password field. Tavlo doesn't listen there."_s), Clock::seconds(3));
        co_return;
    }

    const GeminiLiveOptions options = sessionOptions();
    m_startedAt = m_clock.now();

    const SharedTask<SessionRef> opening(open(m_service, m_makeSession, options, watch));
    m_recording.opening = opening;
    m_recording.connecting = SharedTask<void>(connect(opening));
    m_recording.streaming = SharedTask<void>(forward(opening, *m_recording.audio));
    startDetached(watchOpening(*m_recording.connecting, m_generation, m_armCount));

    m_phase = Phase::recording(handsFree);
    m_pill.show(PillState::listening(handsFree));
    if (settings.sounds)
        m_sounds.play(Sound::start);
    m_limitTimer.start(m_clock, maxSeconds, [this, watch] {
        if (watch)
            stop();
    });
    onChange();

    // fn went up while the field was looked up: the hold's end found no recording to stop
    if (!handsFree && !m_fnDown)
        stop();
}

GeminiLiveOptions DictationController::sessionOptions() const {
    const AppStore::Settings &settings = m_store.settings();
    GeminiLiveOptions options;
    options.vocabulary = settings.vocabulary().mid(0, vocabularyLimit);
    options.mode = (m_cleanup == CleanupLevel::none || settings.translit) ? u"VERBATIM"_s : u"SMART"_s;
    if (settings.anyLanguage())
        options.languageCodes.clear();
    return options;
}

QCoro::Task<DictationController::SessionRef> DictationController::open(BackendClient &service,
                                                                       LiveSessionFactory makeSession,
                                                                       GeminiLiveOptions options,
                                                                       Lifetime::Watch watch) {
    const BackendClient::DictationToken credential = co_await service.dictationToken();
    if (!watch)
        throw ControllerGone();
    options.model = credential.model;
    co_return SessionRef(makeSession(GeminiLiveCredential::ephemeralToken(credential.token), std::move(options)));
}

QCoro::Task<> DictationController::connect(SharedTask<SessionRef> opening) {
    const SessionRef session = co_await opening;
    co_await session->start();
}

QCoro::Task<> DictationController::forward(SharedTask<SessionRef> opening, SampleStream audio) {
    SessionRef session;
    try {
        session = co_await opening;
    } catch (...) {
        co_return; // the finishing task reports why
    }
    while (std::optional<SampleStream::Block> block = co_await audio.next()) {
        try {
            co_await session->send(std::move(*block));
        } catch (...) {
            // the socket is gone and finishing reports it; what the microphone still records
            // has nowhere to go
            audio.cancel();
            co_return;
        }
    }
}

QCoro::Task<> DictationController::closeWhenOpen(std::optional<SharedTask<SessionRef>> opening,
                                                 std::optional<SharedTask<void>> connecting) {
    if (!opening)
        co_return;
    // a start still to come would open a socket after this close
    if (connecting) {
        try {
            co_await *connecting;
        } catch (...) {
        }
    }
    SessionRef session;
    try {
        session = co_await *opening;
    } catch (...) {
        co_return;
    }
    session->close();
}

QCoro::Task<> DictationController::watchOpening(SharedTask<void> connecting, std::uint64_t generation,
                                                std::uint64_t arm) {
    const Lifetime::Watch watch = m_lifetime.watch();
    std::exception_ptr error;
    try {
        co_await connecting;
    } catch (...) {
        error = std::current_exception();
    }
    // Once the recording has ended, the finishing task reports the failure in its turn.
    if (!error || !watch || m_generation != generation || m_armCount != arm || !m_phase.isRecording())
        co_return;

    // Nothing will hear what is said from now on: stop the recording at once, rather than let the
    // user go on speaking into a connection that never opened.
    const Recording recording = m_recording;
    m_limitTimer.cancel();
    m_mic.stop();
    if (recording.audio)
        recording.audio->cancel();
    Log::write(u"gemini failed: "_s + detailOf(error));
    showFailure(error);
    reset();
    startDetached(closeWhenOpen(recording.opening, recording.connecting));
}

void DictationController::showFailure(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        m_pill.showFailure(u"Dictation"_s, e);
    } catch (...) {
        m_pill.showFailure(u"Dictation"_s, OtherError(describe(error)));
    }
}

void DictationController::stop() {
    if (!m_phase.isRecording() || !m_recording.opening)
        return;
    m_phase = Phase::finishing();
    m_limitTimer.cancel();
    m_pill.show(PillState::writing());
    if (m_store.settings().sounds)
        m_sounds.play(Sound::stop);
    startDetached(finish(m_recording, m_generation));
    onChange();
}

QCoro::Task<> DictationController::prepareInsertion(std::uint64_t generation) {
    const Lifetime::Watch watch = m_lifetime.watch();
    std::shared_ptr<const TextInserter::Preparation> prepared = co_await TextInserter::prepare(m_desktop, m_clock);
    if (watch && m_generation == generation && m_phase == Phase::finishing()) {
        m_prepared = std::move(prepared);
        // The insertion confirms the prepared field with a look of its own. Followed on, the focus
        // would cost the target application a message to the registry for each of its changes,
        // the paste's among them.
        m_focusFollowing.reset();
    }
}

QCoro::Task<> DictationController::finish(Recording recording, std::uint64_t generation) {
    const Lifetime::Watch watch = m_lifetime.watch();
    m_prepared.reset();
    startDetached(prepareInsertion(generation));
    co_await m_clock.sleep(tailSeconds);
    // Cancelled (in the tail or later): cancel() closes the session, and the microphone and the
    // controller may serve a new arm now. Gone: nobody else closes it.
    if (!watch) {
        co_await closeWhenOpen(recording.opening, recording.connecting);
        co_return;
    }
    if (m_generation != generation)
        co_return;

    m_mic.stop();
    if (recording.audio)
        recording.audio->close();

    // every block recorded up to the stop goes to the session before it is told to finish
    if (recording.streaming)
        co_await *recording.streaming;
    if (!watch) {
        co_await closeWhenOpen(recording.opening, recording.connecting);
        co_return;
    }
    if (m_generation != generation)
        co_return;

    SessionRef session;
    QString raw;
    std::exception_ptr error;
    try {
        if (recording.connecting)
            co_await *recording.connecting;
        session = co_await *recording.opening;
        raw = co_await session->finish(finishTimeout);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        co_await fail(std::move(recording), generation, error);
        co_return;
    }
    if (!watch)
        co_return;

    const QString text =
        m_cleanup != CleanupLevel::none ? PostProcessor::clean(raw) : PostProcessor::removeEmDashes(raw);
    // The words themselves stay out of the log, which outlives the history, unless tracing is on.
    QString done = u"gemini done: "_s + QString::number(Unicode::graphemeCount(text)) + u" chars"_s;
    if (GeminiLiveWire::traceFlag(environmentValue("TAVLO_GEMINI_DEBUG")))
        done += u" \""_s + firstGraphemes(text, 40) + u"\""_s;
    Log::write(done);
    if (m_generation != generation)
        co_return;

    if (!hasContent(text)) {
        co_await deliver(text, std::nullopt, generation);
        if (watch && m_generation == generation)
            reset();
        co_return;
    }

    Refined refined = co_await transform(text, recording.cleanup, recording.context);
    if (!watch || m_generation != generation)
        co_return;
    const Clock::Duration returnedAt = m_clock.now();
    if (refined.change)
        m_store.setLastChange(*refined.change);

    const QString typed = PostProcessor::removeEmDashes(m_store.settings().style(refined.text, recording.context));
    const std::optional<TextInserter::Outcome> outcome = co_await deliver(typed, text, generation);
    if (!watch || m_generation != generation)
        co_return;
    reset();

    // What the pass adds is shown a moment after it returned, and only while this dictation is
    // still the current one; "Done" only over a typed text, so a clipboard reason stays readable.
    const bool inserted = outcome && outcome->isInserted();
    const bool showDone = inserted && refined.showChanges;
    if (!refined.failureMessage && !showDone)
        co_return;
    const Clock::Duration wait = std::max(Clock::Duration::zero(), returnedAt + Clock::seconds(0.4) - m_clock.now());
    m_clock.schedule(wait, [this, watch, generation, message = refined.failureMessage,
                            showChanges = showDone ? refined.showChanges : std::function<void()>()] {
        if (!watch || m_generation != generation)
            return;
        if (message)
            m_pill.show(PillState::problem(*message), Clock::seconds(4));
        if (showChanges)
            m_pill.show(PillState::done(u"Done"_s, u"See changes"_s), Clock::seconds(5), showChanges);
    });
}

QCoro::Task<std::optional<TextInserter::Outcome>>
DictationController::deliver(QString text, std::optional<QString> spoken, std::uint64_t generation) {
    if (!hasContent(text)) {
        m_pill.showNothingHeard();
        co_return std::nullopt;
    }
    if (spoken == text)
        spoken.reset();

    const std::optional<RunningApplication> front = m_desktop.workspace().frontmostApplication();
    AppStore::HistoryItem item;
    item.id = QUuid::createUuid();
    item.date = m_clock.wallNow();
    item.kind = AppStore::HistoryItem::Kind::dictation;
    item.text = text;
    item.original = spoken;
    item.app = front ? front->localizedName : std::nullopt;
    item.seconds = Clock::toSeconds(m_clock.now() - m_startedAt);
    m_store.record(item);

    const Lifetime::Watch watch = m_lifetime.watch();
    const TextInserter::Outcome outcome = co_await TextInserter::insert(m_desktop, m_clock, text, m_target, m_targetPID,
                                                                        false, std::exchange(m_prepared, nullptr));
    if (!watch)
        co_return outcome;

    // Logged whenever the insertion happened, also when Escape came meanwhile; the pill only
    // speaks for the current dictation.
    const std::optional<RunningApplication> now = m_desktop.workspace().frontmostApplication();
    const std::optional<FocusedText> field = co_await FocusedText::current(m_desktop, m_clock);
    if (!watch)
        co_return outcome;
    std::optional<QString> role;
    if (field)
        role = co_await field->roleDescription();
    if (!watch)
        co_return outcome;
    const bool accessibility = Permissions::accessibility(m_desktop);
    Log::write(u"insert: "_s + TextInserter::toString(outcome) + u" into "_s +
               (now && now->bundleID ? *now->bundleID : u"?"_s) + u" field="_s + (role ? *role : u"none"_s) +
               u" accessibility="_s + boolText(accessibility));
    if (m_generation != generation)
        co_return outcome;

    if (outcome.isInserted()) {
        m_pill.showInserted();
    } else {
        m_pill.show(PillState::problem(outcome.reason), Clock::seconds(5));
        if (!accessibility)
            emit m_notifications.tavloOpenSettings();
    }
    co_return outcome;
}

QCoro::Task<> DictationController::fail(Recording recording, std::uint64_t generation, std::exception_ptr error) {
    const Lifetime::Watch watch = m_lifetime.watch();
    SessionRef session;
    try {
        session = co_await *recording.opening;
    } catch (...) {
    }
    // A cancel meanwhile closed it already; when the controller is gone nobody else will.
    if (session && (!watch || m_generation == generation))
        session->close();
    if (!watch)
        co_return;
    Log::write(u"gemini failed: "_s + detailOf(error));
    if (m_generation != generation)
        co_return;
    showFailure(error);
    reset();
}
