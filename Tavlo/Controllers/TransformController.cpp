#include "Tavlo/Controllers/TransformController.h"

#include "Base/Deadline.h"
#include "Base/Detached.h"
#include "Base/UserFacingError.h"
#include "EngineKit/TavloService.h"
#include "Platform/Desktop.h"
#include "Platform/OwnTextInput.h"
#include "Platform/Permissions.h"
#include "Platform/SelectionReader.h"
#include "Platform/SyntheticInput.h"
#include "Platform/TextEditing.h"
#include "Platform/TextInserter.h"
#include "Tavlo/Controllers/Notifications.h"
#include "Tavlo/Models/AppContext.h"
#include "Tavlo/System/Log.h"
#include "TransformKit/Polish.h"
#include "TransformKit/Shortcut.h"

#include <QDate>
#include <QStringList>
#include <QTime>
#include <QTimeZone>
#include <QUuid>

#include <chrono>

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

// What the field holds: the result where it went, the original back in its place, something
// else, or nothing readable. The whole text must match, around the change too, so an edit
// elsewhere in the field (of the same length or not) counts as a change.
enum class Holds { result, original, other, unreadable };

QCoro::Task<Holds> holds(Clock &clock, std::shared_ptr<EditableField> field, std::int64_t count, QString before,
                         QString after, AppStore::Change change) {
    const std::optional<std::int64_t> now = co_await bounded(clock, field->characterCount());
    if (!now)
        co_return Holds::unreadable;
    const bool mayBeResult = *now == count;
    const bool mayBeOriginal = *now == count - field->length(change.result) + field->length(change.original);
    if (!mayBeResult && !mayBeOriginal)
        co_return Holds::other;
    const std::optional<QString> shown = co_await bounded(clock, field->text(0, *now));
    if (!shown)
        co_return Holds::unreadable;
    if (mayBeResult && *shown == before + change.result + after)
        co_return Holds::result;
    if (mayBeOriginal && *shown == before + change.original + after)
        co_return Holds::original;
    co_return Holds::other;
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

QCoro::Task<> TransformController::transformSelection(Transform transform) {
    const Lifetime::Watch watch = m_lifetime.watch();
    if (!Permissions::accessibility(m_desktop)) {
        Log::write(u"transform: no Accessibility"_s);
        m_indicator.show(PillState::problem(u"Allow Tavlo in Accessibility to use Transforms."_s), Clock::seconds(4.0));
        emit m_notifications.tavloOpenSettings();
        co_return;
    }

    const std::optional<SelectionReader::Selection> selection = co_await SelectionReader::read(m_desktop, m_clock);
    if (!watch)
        co_return;
    if (!selection) {
        Log::write(u"transform: no selected text found"_s);
        const QString shortcut = transform.shortcut ? transform.shortcut->display() : u"the shortcut"_s;
        m_indicator.show(PillState::problem(u"Highlight some text first, then press "_s + shortcut + u'.'),
                         Clock::seconds(2.5));
        co_return;
    }

    if (const std::optional<Polish::Problem> problem = Polish::check(selection->text)) {
        Log::write(u"transform: "_s + problem->description());
        m_indicator.show(PillState::problem(problem->description()), Clock::seconds(3.0));
        co_return;
    }

    m_indicator.show(PillState::transforming(rewritingLabel(transform)));

    const Clock::Duration start = m_clock.now();
    const StyleContext context = co_await AppContext::current(m_desktop, m_store.settings().extraApps());
    if (!watch)
        co_return;
    const AppStore::Settings &settings = m_store.settings();
    const QString system =
        transform.system(settings.dictionary, settings.aiAbbreviations(context), std::nullopt, false, false);
    const QString user = transform.user(selection->text);

    QString answer;
    try {
        answer = co_await m_service.transform(system, user, std::nullopt, transform.id == Transform::emojiOnly().id);
    } catch (const std::exception &error) {
        if (watch)
            m_indicator.showFailure(transform.name, error);
        co_return;
    }
    if (!watch)
        co_return;

    const std::optional<QString> result = Polish::finish(answer, selection->text);
    if (!result) {
        Log::write(u"transform: "_s + Polish::emptyReplyDescription());
        m_indicator.show(PillState::problem(Polish::emptyReplyDescription()), Clock::seconds(3.0));
        co_return;
    }

    const std::optional<RunningApplication> frontmost = m_desktop.workspace().frontmostApplication();
    const std::optional<QString> app = frontmost ? frontmost->localizedName : std::nullopt;
    const double seconds = Clock::toSeconds(m_clock.now() - start);
    Log::write(u"transform "_s + transform.name + u": "_s + QString::number(seconds, 'f', 2) + u" s, "_s +
               QString::number(Polish::wordCount(selection->text)) + u" \u2192 "_s +
               QString::number(Polish::wordCount(*result)) + u" words via "_s + selection->method + u" in "_s +
               app.value_or(u"?"_s));

    if (*result == selection->text) {
        m_indicator.show(PillState::done(u"No changes needed"_s), Clock::seconds(1.5));
        co_return;
    }

    const AppStore::Change change{transform.id, transform.name,    selection->text,
                                  *result,      m_clock.wallNow(), selection->appPID};
    m_store.setLastChange(change);
    m_written.reset();

    std::optional<Written> written = co_await locate(selection->field);
    if (!watch)
        co_return;

    const TextInserter::Outcome outcome =
        co_await TextInserter::insert(m_desktop, m_clock, *result, selection->field, selection->appPID, true);
    if (!watch)
        co_return;
    if (outcome == TextInserter::Outcome::copied(TextInserter::terminalReplaceReason) ||
        outcome == TextInserter::Outcome::copied(TextInserter::primaryTerminalReplaceReason))
        // the result is there to paste, and the changes it made can still be looked at
        m_indicator.show(PillState::notice(outcome.reason, u"doc.on.doc"_s, u"See changes"_s), Clock::seconds(5.0),
                         doneAction(change));
    else if (!outcome.isInserted())
        m_indicator.show(PillState::problem(outcome.reason), Clock::seconds(4.0));
    else
        m_indicator.show(PillState::done(u"Done"_s, u"See changes"_s), Clock::seconds(5.0), doneAction(change));

    AppStore::HistoryItem item;
    item.id = QUuid::createUuid();
    item.date = m_clock.wallNow();
    item.kind = AppStore::HistoryItem::Kind::transform;
    item.text = *result;
    item.original = selection->text;
    item.transform = transform.name;
    item.app = app;
    item.seconds = Clock::toSeconds(m_clock.now() - start);
    m_store.record(item);

    // Read back where the result went, so an undo can tell what it is undoing.
    if (!outcome.isInserted() || !written)
        co_return;
    const std::shared_ptr<EditableField> field = written->field;
    const std::optional<std::int64_t> count = co_await bounded(m_clock, field->characterCount());
    if (!watch || !count)
        co_return;
    const std::int64_t resultEnd = written->start + field->length(*result);
    const std::optional<QString> shown = co_await bounded(m_clock, field->text(written->start, resultEnd));
    if (!watch || shown != *result)
        co_return;
    const std::optional<QString> before = co_await bounded(m_clock, field->text(0, written->start));
    if (!watch || !before)
        co_return;
    const std::optional<QString> after = co_await bounded(m_clock, field->text(resultEnd, *count));
    if (!watch || !after || m_store.lastChange() != change)
        co_return;
    written->change = change;
    written->count = *count;
    written->before = *before;
    written->after = *after;
    m_written = std::move(written);
}

QCoro::Task<std::optional<TransformController::Written>>
TransformController::locate(std::optional<FocusedText> target) {
    // A selection in one of our own windows: its control, read and edited straight.
    if (const std::shared_ptr<EditableField> own = OwnTextInput::focusedField(m_desktop)) {
        const std::optional<TextRange> selected = co_await own->selection();
        if (!selected)
            co_return std::nullopt;
        Written written;
        written.field = own;
        written.target = std::move(target);
        written.start = selected->location;
        co_return written;
    }
    TextEditing *editing = m_desktop.textEditing();
    if (!editing || !target || !target->element)
        co_return std::nullopt;
    const std::optional<std::shared_ptr<EditableField>> field =
        co_await withDeadline(m_clock, fieldCallLimit, editing->field(target->element));
    if (!field || !*field)
        co_return std::nullopt;
    const std::optional<TextRange> selected = co_await bounded(m_clock, (*field)->selection());
    if (!selected)
        co_return std::nullopt;
    Written written;
    written.field = *field;
    written.target = std::move(target);
    written.start = selected->location;
    co_return written;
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

// The application's own undo first, where it has one; the field is read before and after, so
// "Undone" is said only when the original is back in its place. Where the chord did nothing the
// result is replaced directly, or selected and pasted over. Whatever can't be done or checked
// leaves the original on the clipboard; so does a field that changed since the rewrite, which is
// then left alone (an undo would take the newer typing).
QCoro::Task<> TransformController::finishUndo(AppStore::Change change) {
    const Lifetime::Watch watch = m_lifetime.watch();
    const auto giveBack = [this, &change](const QString &why, const QString &message) {
        Log::write(u"undo: "_s + why);
        TextInserter::copy(m_desktop.pasteboard(), change.original);
        m_indicator.show(PillState::problem(message), Clock::seconds(3.0));
    };
    const auto undone = [this, &change](const QString &how) {
        Log::write(u"undo: "_s + how);
        if (m_store.lastChange() == change)
            m_store.setLastChange(std::nullopt);
        m_written.reset();
        m_indicator.show(PillState::done(u"Undone"_s), Clock::seconds(1.2));
    };

    const std::optional<RunningApplication> frontmost = m_desktop.workspace().frontmostApplication();
    if (!canUndo(change) || !frontmost || frontmost->pid != *change.appPID) {
        giveBack(u"not in place"_s, couldNotUndo);
        co_return;
    }
    if (!m_written || m_written->change != change) {
        giveBack(u"the field can't be read back"_s, couldNotUndo);
        co_return;
    }
    const Written written = *m_written;
    const std::shared_ptr<EditableField> field = written.field;
    const auto look = [&] { return holds(m_clock, field, written.count, written.before, written.after, change); };

    const Holds before = co_await look();
    if (!watch)
        co_return;
    if (before == Holds::unreadable) {
        giveBack(u"the field can't be read back"_s, couldNotUndo);
        co_return;
    }
    if (before != Holds::result) {
        giveBack(u"the text changed"_s, changedSinceRewrite);
        co_return;
    }
    // A desktop that has no harmless undo chord for the application (a terminal) posts nothing,
    // and nothing else is tried there either.
    if (!SyntheticInput::command(m_desktop.inputEvents(), EditAction::undo)) {
        giveBack(u"no undo chord"_s, couldNotUndo);
        co_return;
    }

    // The chord's chance: it shows within the bound or not at all (the application dropped it).
    // Some applications (Chromium) update their accessible text in steps, so a look that finds
    // neither the result nor the original is no answer yet.
    Holds after = Holds::result;
    for (const Clock::Duration until = m_clock.now() + undoCheckTimeout; m_clock.now() < until;) {
        co_await m_clock.sleep(undoPollInterval);
        if (!watch)
            co_return;
        after = co_await look();
        if (!watch)
            co_return;
        if (after == Holds::original)
            break;
    }
    if (after == Holds::original) {
        undone(u"by the chord"_s);
        co_return;
    }
    if (after != Holds::result) {
        giveBack(u"the chord left the field unclear"_s, couldNotUndo);
        co_return;
    }

    const std::int64_t resultEnd = written.start + field->length(change.result);
    QString how;
    if (field->canEdit()) {
        how = u"by replacing the text"_s;
        const bool removed = co_await bounded(m_clock, field->deleteText(written.start, resultEnd));
        if (!watch)
            co_return;
        if (removed) {
            co_await bounded(m_clock, field->insertText(written.start, change.original));
            if (!watch)
                co_return;
        }
    } else if (field->canSelect()) {
        how = u"by selecting and pasting"_s;
        const bool selected = co_await bounded(m_clock, field->setSelection(written.start, resultEnd));
        if (!watch)
            co_return;
        if (selected) {
            co_await TextInserter::insert(m_desktop, m_clock, change.original, written.target, change.appPID, true);
            if (!watch)
                co_return;
        }
    } else {
        giveBack(u"the chord did nothing and the field can't be edited"_s, couldNotUndo);
        co_return;
    }
    const Holds replaced = co_await look();
    if (!watch)
        co_return;
    if (replaced == Holds::original)
        undone(how);
    else
        giveBack(how + u" did not take"_s, couldNotUndo);
}
