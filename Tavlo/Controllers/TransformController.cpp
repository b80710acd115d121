#include "Tavlo/Controllers/TransformController.h"

#include "Base/Deadline.h"
#include "Base/Detached.h"
#include "Base/UserFacingError.h"
#include "EngineKit/BackendClient.h"
#include "Platform/Desktop.h"
#include "Platform/OwnTextInput.h"
#include "Platform/Permissions.h"
#include "Platform/SelectionReader.h"
#include "Platform/SyntheticInput.h"
#include "Platform/TextEditing.h"
#include "Platform/TextInserter.h"
#include "Tavlo/Models/AppContext.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/System/Log.h"
#include "TransformKit/Polish.h"
#include "TransformKit/Shortcut.h"

#include <QDate>
#include <QStringList>
#include <QTime>
#include <QTimeZone>
#include <QUuid>

#include <chrono>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString boolText(bool value) { return value ? u"true"_s : u"false"_s; }

qint64 milliseconds(Clock::Duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

QCoro::Task<DictationController::Refined> unchanged(QString text) {
    co_return DictationController::Refined{std::move(text)};
}

QString rewritingLabel(const Transform &transform) {
    return transform.kind == Transform::Kind::polish ? u"Polishing"_s : u"Rewriting"_s;
}

const QString couldNotUndo = u"Couldn't undo here. The original text is on the clipboard."_s;
const QString changedSinceRewrite = u"The text changed since the rewrite. The original text is on the clipboard."_s;

// One call to the target's field, bounded: an application that doesn't answer counts as no answer.
template <typename T> QCoro::Task<std::optional<T>> bounded(Clock &clock, QCoro::Task<std::optional<T>> call) {
    std::optional<std::optional<T>> answer =
        co_await withDeadline(clock, TransformController::fieldCallLimit, std::move(call));
    co_return answer ? std::move(*answer) : std::nullopt;
}

QCoro::Task<bool> bounded(Clock &clock, QCoro::Task<bool> call) {
    const std::optional<bool> answer =
        co_await withDeadline(clock, TransformController::fieldCallLimit, std::move(call));
    co_return answer.value_or(false);
}

// Where `units` of the field's own units end in `text`, as an index into it; nothing past its end
// or inside a character.
std::optional<qsizetype> indexAt(const EditableField &field, const QString &text, std::int64_t units) {
    if (units < 0)
        return std::nullopt;
    if (field.length(text) == text.size())
        return units <= text.size() ? std::optional<qsizetype>(units) : std::nullopt;
    qsizetype index = 0;
    for (std::int64_t counted = 0; counted < units;) {
        if (index >= text.size())
            return std::nullopt;
        const bool pair = text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate();
        const qsizetype step = pair ? 2 : 1;
        counted += field.length(text.sliced(index, step));
        index += step;
        if (counted > units)
            return std::nullopt;
    }
    return index;
}

} // namespace

TransformController::TransformController(AppStore &store, Indicator &indicator, ChangesPanel &changesPanel,
                                         BackendClient &service, Desktop &desktop, Clock &clock,
                                         Notifications &notifications)
    : m_store(store), m_indicator(indicator), m_changesPanel(changesPanel), m_service(service), m_desktop(desktop),
      m_clock(clock), m_notifications(notifications), m_hotKeyContext(desktop.hotKeys()),
      m_lastWarm(QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc())) {
    const Lifetime::Watch watch = m_lifetime.watch();
    m_changesPanel.configure = [&notifications = m_notifications](const QString &transformID) {
        emit notifications.tavloEditTransform(transformID);
    };
    m_changesPanel.anchor = [this, watch]() -> std::optional<QRectF> {
        if (!watch)
            return std::nullopt;
        if (const std::optional<QRectF> open = m_indicator.notch().frame())
            return open;
        return m_indicator.pillFrame();
    };
    m_changesPanel.canUndo = [this, watch](const AppStore::Change &change) { return watch && canUndo(change); };
    m_changesPanel.undo = [this, watch](const AppStore::Change &change) {
        if (watch)
            undo(change);
    };
}

TransformController::~TransformController() {
    m_lifetime.end();
    m_undoTimer.cancel();
    unregisterAll();
}

QString TransformController::shortcutSignature() const {
    const AppStore::Settings &settings = m_store.settings();
    QStringList entries;
    entries.reserve(settings.transforms.size());
    for (const Transform &transform : settings.transforms) {
        const QString shortcut = transform.shortcut ? transform.shortcut->display() : QString();
        entries.append(transform.id + u'=' + shortcut + u'/' + boolText(transform.isRunnable()));
    }
    return boolText(settings.transformsEnabled) + u'|' + entries.join(u',');
}

void TransformController::registerShortcuts(bool force) {
    const QString signature = shortcutSignature();
    if (!force && signature == m_registered)
        return;
    if (m_paused)
        return;
    m_registered = signature;
    unregisterAll();
    const AppStore::Settings &settings = m_store.settings();
    if (!settings.transformsEnabled)
        return;

    const Lifetime::Watch watch = m_lifetime.watch();
    for (const Transform &transform : settings.transforms) {
        if (!transform.shortcut || !transform.isRunnable())
            continue;
        const QString id = transform.id;
        std::unique_ptr<HotKey> key = HotKey::create(m_hotKeyContext, transform.shortcut->keyCode,
                                                     transform.shortcut->modifiers, [this, watch, id] {
                                                         if (watch)
                                                             run(id);
                                                     });
        if (key && key->registerKey())
            m_hotKeys.push_back(std::move(key));
        else
            Log::write(u"shortcut "_s + transform.shortcut->display() + u" for "_s + transform.name + u" is taken"_s);
    }

    const Shortcut &toggle = Shortcut::viewChanges();
    std::unique_ptr<HotKey> key = HotKey::create(m_hotKeyContext, toggle.keyCode, toggle.modifiers, [this, watch] {
        if (watch)
            toggleChanges();
    });
    if (key && key->registerKey())
        m_hotKeys.push_back(std::move(key));

    Log::write(u"shortcuts registered: "_s + QString::number(m_hotKeys.size()));
}

void TransformController::setPaused(bool paused) {
    m_paused = paused;
    if (!paused) {
        registerShortcuts(true);
        return;
    }
    unregisterAll();
    m_registered.clear();
}

void TransformController::unregisterAll() {
    for (const std::unique_ptr<HotKey> &key : m_hotKeys)
        key->unregister();
    m_hotKeys.clear();
}

void TransformController::run(const QString &id) {
    const std::optional<Transform> transform = m_store.transform(id);
    if (transform && !m_busy && canStart()) {
        Log::write(u"shortcut "_s + transform->name + u" pressed"_s);
        m_busy = true;
        startDetached(runTransform(*transform));
        return;
    }
    Log::write(u"shortcut "_s + id + u" ignored (busy="_s + boolText(m_busy) + u", canStart="_s + boolText(canStart()) +
               u')');
}

QCoro::Task<> TransformController::runTransform(Transform transform) {
    const Lifetime::Watch watch = m_lifetime.watch();
    try {
        co_await transformSelection(std::move(transform));
    } catch (...) {
        // the run reports its own failures; whatever escapes must not leave every shortcut refused
    }
    if (watch)
        m_busy = false;
}

// One run of a transform on its way, as its steps share it.
struct TransformController::Run {
    Transform transform;
    SelectionReader::Selection selection;
    Clock::Duration start{};    // when the rewrite began
    QString result;             // the finished rewrite
    std::optional<QString> app; // the frontmost application's name once the result came
};

QCoro::Task<> TransformController::transformSelection(Transform transform) {
    const Lifetime::Watch watch = m_lifetime.watch();
    Run run{std::move(transform), {}, {}, {}, {}};
    const bool selected = co_await readSelection(run);
    if (!watch || !selected)
        co_return;
    const bool rewritten = co_await rewriteSelection(run);
    if (!watch || !rewritten)
        co_return;
    logRun(run);
    if (run.result == run.selection.text) {
        m_indicator.show(PillState::done(u"No changes needed"_s), Clock::seconds(1.5));
        co_return;
    }
    co_await replaceSelection(run);
}

QCoro::Task<bool> TransformController::readSelection(Run &run) {
    const Lifetime::Watch watch = m_lifetime.watch();
    if (!Permissions::accessibility(m_desktop)) {
        Log::write(u"transform: no Accessibility"_s);
        m_indicator.show(PillState::problem(u"Allow Tavlo in Accessibility to use Transforms."_s), Clock::seconds(4.0));
        emit m_notifications.tavloOpenSettings();
        co_return false;
    }

    SelectionReader::Reading reading = co_await SelectionReader::readWithReason(m_desktop, m_clock);
    if (!watch)
        co_return false;
    std::optional<SelectionReader::Selection> &selection = reading.selection;
    if (reading.unanswered) {
        const std::optional<RunningApplication> front = m_desktop.workspace().frontmostApplication();
        const QString name = front && front->localizedName ? *front->localizedName : u"The app"_s;
        Log::write(u"transform: "_s + name + u" didn't answer the accessibility bus in time; nothing copied"_s);
        m_indicator.show(PillState::problem(name + u" didn't answer in time. Nothing was changed: try again."_s),
                         Clock::seconds(3.0));
        co_return false;
    }
    if (!selection) {
        Log::write(u"transform: no selected text found"_s);
        const Transform &transform = run.transform;
        const QString shortcut = transform.shortcut ? transform.shortcut->display() : u"the shortcut"_s;
        m_indicator.show(PillState::problem(u"Highlight some text first, then press "_s + shortcut + u'.'),
                         Clock::seconds(2.5));
        co_return false;
    }

    if (!reading.copiedBecause.isEmpty())
        Log::write(u"transform: the selection is copied: "_s + reading.copiedBecause);
    if (const std::optional<Polish::Problem> problem = Polish::check(selection->text)) {
        Log::write(u"transform: "_s + problem->description());
        m_indicator.show(PillState::problem(problem->description()), Clock::seconds(3.0));
        co_return false;
    }
    run.selection = std::move(*selection);
    co_return true;
}

QCoro::Task<bool> TransformController::rewriteSelection(Run &run) {
    const Lifetime::Watch watch = m_lifetime.watch();
    const Transform &transform = run.transform;
    m_indicator.show(PillState::transforming(rewritingLabel(transform)));

    run.start = m_clock.now();
    const StyleContext context = co_await AppContext::current(m_desktop, m_store.settings().extraApps());
    if (!watch)
        co_return false;
    const AppStore::Settings &settings = m_store.settings();
    const QString system =
        transform.system(settings.dictionary, settings.aiAbbreviations(context), std::nullopt, false, false);
    const QString user = transform.user(run.selection.text);

    QString answer;
    try {
        answer = co_await m_service.transform(system, user, std::nullopt, transform.id == Transform::emojiOnly().id);
    } catch (const std::exception &error) {
        if (watch)
            m_indicator.showFailure(transform.name, error);
        co_return false;
    }
    if (!watch)
        co_return false;

    std::optional<QString> result = Polish::finish(answer, run.selection.text);
    if (!result) {
        Log::write(u"transform: "_s + Polish::emptyReplyDescription());
        m_indicator.show(PillState::problem(Polish::emptyReplyDescription()), Clock::seconds(3.0));
        co_return false;
    }
    run.result = std::move(*result);
    co_return true;
}

void TransformController::logRun(Run &run) {
    const std::optional<RunningApplication> frontmost = m_desktop.workspace().frontmostApplication();
    run.app = frontmost ? frontmost->localizedName : std::nullopt;
    const double seconds = Clock::toSeconds(m_clock.now() - run.start);
    Log::write(u"transform "_s + run.transform.name + u": "_s + QString::number(seconds, 'f', 2) + u" s, "_s +
               QString::number(Polish::wordCount(run.selection.text)) + u" \u2192 "_s +
               QString::number(Polish::wordCount(run.result)) + u" words via "_s + run.selection.method + u" in "_s +
               run.app.value_or(u"?"_s));
}

QCoro::Task<> TransformController::replaceSelection(Run &run) {
    const Lifetime::Watch watch = m_lifetime.watch();
    const SelectionReader::Selection &selection = run.selection;
    const AppStore::Change change{run.transform.id, run.transform.name, selection.text,
                                  run.result,       m_clock.wallNow(),  selection.appPID};
    m_store.setLastChange(change);
    m_written.reset();

    std::optional<Written> written = co_await locate(selection.field, selection.text);
    if (!watch)
        co_return;
    const TextInserter::Outcome outcome =
        co_await TextInserter::insert(m_desktop, m_clock, run.result, selection.field, selection.appPID, true);
    if (!watch)
        co_return;
    showOutcome(outcome, change);
    recordRun(run);

    // What the field holds now is known from before the paste: nothing read afterwards could
    // tell the result from the user's first keys after it.
    if (!outcome.isInserted() || !written || m_store.lastChange() != change)
        co_return;
    const std::shared_ptr<EditableField> &field = written->field;
    written->change = change;
    written->count = field->length(written->before) + field->length(run.result) + field->length(written->after);
    m_written = std::move(written);
}

void TransformController::showOutcome(const TextInserter::Outcome &outcome, const AppStore::Change &change) {
    if (outcome == TextInserter::Outcome::copied(TextInserter::terminalReplaceReason) ||
        outcome == TextInserter::Outcome::copied(TextInserter::primaryTerminalReplaceReason))
        // the result is there to paste, and the changes it made can still be looked at
        m_indicator.show(PillState::notice(outcome.reason, u"doc.on.doc"_s, u"See changes"_s), Clock::seconds(5.0),
                         doneAction(change));
    else if (!outcome.isInserted())
        m_indicator.show(PillState::problem(outcome.reason), Clock::seconds(4.0));
    else
        m_indicator.show(PillState::done(u"Done"_s, u"See changes"_s), Clock::seconds(5.0), doneAction(change));
}

void TransformController::recordRun(const Run &run) {
    AppStore::HistoryItem item;
    item.id = QUuid::createUuid();
    item.date = m_clock.wallNow();
    item.kind = AppStore::HistoryItem::Kind::transform;
    item.text = run.result;
    item.original = run.selection.text;
    item.transform = run.transform.name;
    item.app = run.app;
    item.seconds = Clock::toSeconds(m_clock.now() - run.start);
    m_store.record(item);
}

QCoro::Task<std::optional<TransformController::Written>> TransformController::locate(std::optional<FocusedText> target,
                                                                                     QString selected) {
    const Lifetime::Watch watch = m_lifetime.watch();
    // A selection in one of our own windows: its control, read and edited straight.
    std::shared_ptr<EditableField> field = OwnTextInput::focusedField(m_desktop);
    if (!field) {
        TextEditing *editing = m_desktop.textEditing();
        if (!editing || !target || !target->element)
            co_return std::nullopt;
        std::optional<std::shared_ptr<EditableField>> found =
            co_await withDeadline(m_clock, fieldCallLimit, editing->field(target->element));
        if (!watch || !found || !*found)
            co_return std::nullopt;
        field = std::move(*found);
    }
    // Without the place an undo can't check the field; it says why in the log.
    const auto unplaced = [](const QString &why) -> std::optional<Written> {
        Log::write(u"transform: the selection's place in the field is not known ("_s + why +
                   u"); an undo gives the original back to paste"_s);
        return std::nullopt;
    };
    const std::optional<TextRange> selection = co_await bounded(m_clock, field->selection());
    if (!watch)
        co_return std::nullopt;
    if (!selection)
        co_return unplaced(u"its selection didn't answer"_s);
    const std::optional<std::int64_t> count = co_await bounded(m_clock, field->characterCount());
    if (!watch)
        co_return std::nullopt;
    if (!count)
        co_return unplaced(u"its length didn't answer"_s);
    const std::optional<QString> whole = co_await bounded(m_clock, field->text(0, *count));
    if (!watch)
        co_return std::nullopt;
    if (!whole)
        co_return unplaced(u"its text didn't answer"_s);
    // Only a selection the field shows where it says can tell what the paste will make of it.
    const std::optional<qsizetype> from = indexAt(*field, *whole, selection->location);
    const std::optional<qsizetype> to = indexAt(*field, *whole, selection->location + selection->length);
    if (!from || !to || QStringView(*whole).sliced(*from, *to - *from) != selected)
        co_return unplaced(u"the field shows other text where it says the selection is"_s);
    Written written;
    written.field = std::move(field);
    written.target = std::move(target);
    written.start = selection->location;
    written.before = whole->first(*from);
    written.after = whole->sliced(*to);
    co_return written;
}

QCoro::Task<bool> TransformController::focusReturnedTo(std::int32_t pid) {
    const Lifetime::Watch watch = m_lifetime.watch();
    const Clock::Duration until = m_clock.now() + undoFocusTimeout;
    for (;;) {
        const std::optional<RunningApplication> front = m_desktop.workspace().frontmostApplication();
        if (front && front->pid == pid) {
            const bool focused = co_await m_desktop.inputEvents().focusIsInFrontmost();
            if (!watch)
                co_return false;
            if (focused)
                co_return true;
        }
        if (m_clock.now() >= until)
            co_return false;
        co_await m_clock.sleep(undoPollInterval);
        if (!watch)
            co_return false;
    }
}

std::function<void()> TransformController::doneAction(const AppStore::Change &change) {
    const Lifetime::Watch watch = m_lifetime.watch();
    return [this, watch, change] {
        if (watch)
            showDone(change);
    };
}

void TransformController::showDone(const AppStore::Change &change) { m_changesPanel.show(change); }

DictationController::Transform TransformController::refiner() {
    return [this, watch = m_lifetime.watch()](QString text, CleanupLevel cleanup,
                                              StyleContext context) -> QCoro::Task<DictationController::Refined> {
        if (!watch)
            return unchanged(std::move(text));
        return refine(std::move(text), cleanup, context);
    };
}

QCoro::Task<DictationController::Refined> TransformController::refine(QString text, CleanupLevel cleanup,
                                                                      StyleContext context) {
    using Refined = DictationController::Refined;
    const Lifetime::Watch watch = m_lifetime.watch();
    const AppStore::Settings settings = m_store.settings();
    const std::optional<EmojiStyle> emoji =
        settings.emoji ? EmojiStyles::forTone(settings.tone(context)) : std::nullopt;
    // transliteration wins: the language is not even looked up while it is on
    const std::optional<Language> language =
        settings.zorozodizez && !settings.translit ? Language::match(settings.writeIn) : std::nullopt;
    const bool translit = settings.translit;

    // auto-apply makes its own length check, so a long dictation is not translated either
    if (autoApplyTransform())
        co_return co_await autoApply(std::move(text), context, emoji, language);
    if (Polish::check(text))
        co_return Refined{text};

    struct Pass {
        const Transform *transform;
        PillState state;
        QString name;
        std::optional<QString> message;
    };
    std::optional<Pass> pass;
    if (translit) {
        pass = Pass{&Transform::translit(), PillState::respelling(u"Writing in English letters"_s, Morph::translit()),
                    u"translit"_s, u"Couldn't write it in English letters this time, so it's as you said it."_s};
    } else if (language) {
        pass = Pass{cleanup == CleanupLevel::medium ? &Transform::cleanup() : &Transform::writeIn(),
                    PillState::respelling(u"Translating"_s, Morph::translate(*language)), u"zorozodizez"_s,
                    u"Couldn't translate this time, so it's in the words you said."_s};
    } else if (cleanup == CleanupLevel::medium) {
        pass =
            Pass{&Transform::cleanup(), PillState::transforming(u"Cleaning up"_s), u"medium cleanup"_s, std::nullopt};
    }

    if (pass) {
        m_indicator.show(pass->state);
        const QString system = pass->transform->system(settings.dictionary, settings.aiAbbreviations(context), emoji,
                                                       language.has_value(), translit);
        const std::optional<QString> writeIn = language ? std::optional<QString>(language->name) : std::nullopt;
        // medium cleanup alone is an ordinary rewrite, not a dictation pass
        const Rewrite rewritten =
            co_await rewrite(system, pass->transform->user(text), writeIn, language || translit, text);
        if (!watch)
            co_return Refined{text};
        if (rewritten.text)
            co_return Refined{*rewritten.text};
        Log::write(pass->name + u" failed: "_s + rewritten.failure);
        co_return Refined{text, std::nullopt, nullptr, pass->message};
    }

    if (emoji) {
        const Transform &emojiOnly = Transform::emojiOnly();
        const QString system =
            emojiOnly.system(settings.dictionary, settings.aiAbbreviations(context), emoji, false, false);
        const Rewrite rewritten = co_await rewrite(system, emojiOnly.user(text), std::nullopt, true, text);
        if (!watch)
            co_return Refined{text};
        if (!rewritten.text) {
            Log::write(u"emoji pass failed: "_s + rewritten.failure);
            co_return Refined{text};
        }
        if (EmojiStyles::onlyAddsEmoji(*rewritten.text, text))
            co_return Refined{*rewritten.text};
        Log::write(u"emoji pass changed words; kept the dictation as it was"_s);
    }
    co_return Refined{text};
}

std::optional<Transform> TransformController::autoApplyTransform() const {
    const AppStore::Settings &settings = m_store.settings();
    if (!settings.transformsEnabled || !settings.autoApply)
        return std::nullopt;
    std::optional<Transform> transform = m_store.transform(settings.autoApplyID);
    if (!transform || !transform->isRunnable())
        return std::nullopt;
    return transform;
}

QCoro::Task<DictationController::Refined> TransformController::autoApply(QString text, StyleContext context,
                                                                         std::optional<EmojiStyle> emoji,
                                                                         std::optional<Language> language) {
    using Refined = DictationController::Refined;
    const Lifetime::Watch watch = m_lifetime.watch();
    const std::optional<Transform> transform = autoApplyTransform();
    if (!transform || Polish::check(text))
        co_return Refined{text};

    if (language)
        m_indicator.show(PillState::respelling(u"Translating"_s, Morph::translate(*language)));
    else
        m_indicator.show(PillState::transforming(rewritingLabel(*transform)));

    const AppStore::Settings &settings = m_store.settings();
    const QString system = transform->system(settings.dictionary, settings.aiAbbreviations(context), emoji,
                                             language.has_value(), settings.translit);
    const std::optional<QString> writeIn = language ? std::optional<QString>(language->name) : std::nullopt;
    const bool dictationPass = language || settings.translit || transform->id == Transform::emojiOnly().id;
    const Rewrite rewritten = co_await rewrite(system, transform->user(text), writeIn, dictationPass, text);
    if (!watch)
        co_return Refined{text};
    if (!rewritten.text) {
        Log::write(u"auto apply "_s + transform->name + u" failed: "_s + rewritten.failure);
        co_return Refined{text};
    }
    if (*rewritten.text == text)
        co_return Refined{text};

    // Without an application the panel offers no undo for it. The dictation controller keeps it
    // as the last change; the dictation's own history item records the typed text.
    const AppStore::Change change{transform->id,   transform->name,   text,
                                  *rewritten.text, m_clock.wallNow(), std::nullopt};
    co_return Refined{*rewritten.text, change, doneAction(change), std::nullopt};
}

QCoro::Task<TransformController::Rewrite> TransformController::rewrite(QString system, QString user,
                                                                       std::optional<QString> writeIn,
                                                                       bool dictationPass, QString original) {
    QString answer;
    try {
        answer = co_await m_service.transform(std::move(system), std::move(user), std::move(writeIn), dictationPass);
    } catch (const std::exception &error) {
        co_return Rewrite{std::nullopt, UserFacingError::describe(error)};
    } catch (...) {
        co_return Rewrite{std::nullopt, u"unknown error"_s};
    }
    std::optional<QString> finished = Polish::finish(answer, original);
    if (!finished)
        co_return Rewrite{std::nullopt, Polish::emptyReplyDescription()};
    co_return Rewrite{std::move(finished), QString()};
}

void TransformController::toggleChanges() {
    if (m_changesPanel.isVisible()) {
        m_changesPanel.close();
        return;
    }
    const std::optional<AppStore::Change> &change = m_store.lastChange();
    if (!change) {
        m_indicator.show(PillState::problem(u"No transform yet. Highlight text and press Alt+1."_s),
                         Clock::seconds(2.0));
        return;
    }
    m_changesPanel.show(*change);
}

void TransformController::prewarm() {
    if (!m_store.settings().transformsEnabled)
        return;
    const QDateTime now = m_clock.wallNow();
    if (m_lastWarm.msecsTo(now) <= milliseconds(warmInterval))
        return;
    if (!m_service.baseURL())
        return;
    m_lastWarm = now;
    m_service.warmUp();
}

bool TransformController::canUndo(const AppStore::Change &change) const {
    if (!change.appPID)
        return false;
    if (change.date.msecsTo(m_clock.wallNow()) >= milliseconds(undoWindow))
        return false;
    return m_desktop.workspace().runningApplication(*change.appPID).has_value();
}

void TransformController::undo(const AppStore::Change &change) {
    m_changesPanel.close();
    m_undoTimer.start(m_clock, undoDelay, [this, change] { startDetached(finishUndo(change)); });
}

// How an undo ended: the original back in place (how, for the log), or left on the clipboard
// (why, and what the pill says); nothing more to do once the controller is gone.
struct TransformController::UndoEnd {
    enum class Kind { gone, undone, givenBack };
    Kind kind = Kind::gone;
    QString what;
    QString message;

    static UndoEnd undone(QString how) { return {Kind::undone, std::move(how), {}}; }
    static UndoEnd givenBack(QString why, QString message = couldNotUndo) {
        return {Kind::givenBack, std::move(why), std::move(message)};
    }
};

// The application's own undo first, where it has one, once the application has the keyboard
// focus back from the panel (the chord goes wherever the focus is); the field is read before and
// after, so "Undone" is said only when the original is back in its place. Where the chord did
// nothing the result is replaced directly, or selected and pasted over. Whatever can't be done or
// checked leaves the original on the clipboard; so does a field that changed since the rewrite,
// which is then left alone (an undo would take the newer typing).
QCoro::Task<> TransformController::finishUndo(AppStore::Change change) {
    const Lifetime::Watch watch = m_lifetime.watch();
    const UndoEnd end = co_await undoInPlace(change);
    if (!watch || end.kind == UndoEnd::Kind::gone)
        co_return;
    if (end.kind == UndoEnd::Kind::givenBack) {
        Log::write(u"undo: "_s + end.what);
        TextInserter::copy(m_desktop.pasteboard(), change.original);
        m_indicator.show(PillState::problem(end.message), Clock::seconds(3.0));
        co_return;
    }
    Log::write(u"undo: "_s + end.what);
    if (m_store.lastChange() == change)
        m_store.setLastChange(std::nullopt);
    m_written.reset();
    m_indicator.show(PillState::done(u"Undone"_s), Clock::seconds(1.2));
}

QCoro::Task<TransformController::UndoEnd> TransformController::undoInPlace(const AppStore::Change &change) {
    const Lifetime::Watch watch = m_lifetime.watch();
    if (!canUndo(change))
        co_return UndoEnd::givenBack(u"not in place"_s);
    const bool focused = co_await focusReturnedTo(*change.appPID);
    if (!watch)
        co_return UndoEnd{};
    if (!focused)
        co_return UndoEnd::givenBack(u"not in place"_s);
    if (!m_written || m_written->change != change)
        co_return UndoEnd::givenBack(u"the rewrite's place in the field is not known"_s);
    const Written written = *m_written;

    const Holds before = co_await look(written);
    if (!watch)
        co_return UndoEnd{};
    if (before == Holds::unreadable)
        co_return UndoEnd::givenBack(u"the field can't be read back"_s);
    if (before != Holds::result)
        co_return UndoEnd::givenBack(u"the text changed"_s, changedSinceRewrite);
    std::optional<UndoEnd> byChord = co_await undoByChord(written);
    if (!watch)
        co_return UndoEnd{};
    if (byChord)
        co_return std::move(*byChord);
    co_return co_await putBack(written);
}

QCoro::Task<std::optional<TransformController::UndoEnd>> TransformController::undoByChord(const Written &written) {
    const Lifetime::Watch watch = m_lifetime.watch();
    // A desktop that has no harmless undo chord for the application (a terminal) posts nothing,
    // and nothing else is tried there either.
    if (!SyntheticInput::command(m_desktop.inputEvents(), EditAction::undo))
        co_return UndoEnd::givenBack(u"no undo chord"_s);

    // The chord's chance: it shows within the bound or not at all (the application dropped it).
    // Some applications (Chromium) update their accessible text in steps, so a look that finds
    // neither the result nor the original is no answer yet.
    Holds after = Holds::result;
    std::vector<Holds> looks;
    for (const Clock::Duration until = m_clock.now() + undoCheckTimeout; m_clock.now() < until;) {
        co_await m_clock.sleep(undoPollInterval);
        if (!watch)
            co_return UndoEnd{};
        after = co_await look(written);
        if (!watch)
            co_return UndoEnd{};
        looks.push_back(after);
        if (after == Holds::original)
            break;
    }
    if (after == Holds::original)
        co_return UndoEnd::undone(u"by the chord"_s);
    if (after != Holds::result)
        co_return UndoEnd::givenBack(u"the chord left the field unclear (looks: "_s + tally(looks) + u')');
    co_return std::nullopt; // the chord did nothing
}

QCoro::Task<TransformController::UndoEnd> TransformController::putBack(const Written &written) {
    const Lifetime::Watch watch = m_lifetime.watch();
    const AppStore::Change &change = written.change;
    const std::shared_ptr<EditableField> &field = written.field;
    const std::int64_t resultEnd = written.start + field->length(change.result);
    QString how;
    if (field->canEdit()) {
        how = u"by replacing the text"_s;
        const bool removed = co_await bounded(m_clock, field->deleteText(written.start, resultEnd));
        if (!watch)
            co_return UndoEnd{};
        if (removed) {
            co_await bounded(m_clock, field->insertText(written.start, change.original));
            if (!watch)
                co_return UndoEnd{};
        }
    } else if (field->canSelect()) {
        how = u"by selecting and pasting"_s;
        const bool selected = co_await bounded(m_clock, field->setSelection(written.start, resultEnd));
        if (!watch)
            co_return UndoEnd{};
        if (selected) {
            co_await TextInserter::insert(m_desktop, m_clock, change.original, written.target, change.appPID, true);
            if (!watch)
                co_return UndoEnd{};
        }
    } else {
        co_return UndoEnd::givenBack(u"the chord did nothing and the field can't be edited"_s);
    }
    const Holds replaced = co_await look(written);
    if (!watch)
        co_return UndoEnd{};
    if (replaced == Holds::original)
        co_return UndoEnd::undone(how);
    co_return UndoEnd::givenBack(how + u" did not take"_s);
}

QCoro::Task<TransformController::Holds> TransformController::look(const Written &written) {
    Clock &clock = m_clock; // the clock outlives the controller; a look may end after it
    const std::shared_ptr<EditableField> field = written.field;
    const AppStore::Change &change = written.change;
    const std::optional<std::int64_t> now = co_await bounded(clock, field->characterCount());
    if (!now)
        co_return Holds::unreadable;
    const bool mayBeResult = *now == written.count;
    const bool mayBeOriginal = *now == written.count - field->length(change.result) + field->length(change.original);
    if (!mayBeResult && !mayBeOriginal)
        co_return Holds::other;
    const std::optional<QString> shown = co_await bounded(clock, field->text(0, *now));
    if (!shown)
        co_return Holds::unreadable;
    if (mayBeResult && *shown == written.before + change.result + written.after)
        co_return Holds::result;
    if (mayBeOriginal && *shown == written.before + change.original + written.after)
        co_return Holds::original;
    co_return Holds::other;
}

QString TransformController::tally(const std::vector<Holds> &looks) {
    const auto nameOf = [](Holds holds) {
        switch (holds) {
        case Holds::result:
            return u"result"_s;
        case Holds::original:
            return u"original"_s;
        case Holds::other:
            return u"other"_s;
        case Holds::unreadable:
            break;
        }
        return u"unreadable"_s;
    };
    QStringList runs;
    for (std::size_t i = 0; i < looks.size();) {
        std::size_t j = i;
        while (j < looks.size() && looks[j] == looks[i])
            ++j;
        runs.append(nameOf(looks[i]) + u' ' + QString::number(j - i));
        i = j;
    }
    return runs.join(u", "_s);
}
