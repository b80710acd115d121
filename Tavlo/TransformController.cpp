#include "Tavlo/TransformController.h"

#include "EngineKit/TavloService.h"
#include "Platform/Desktop.h"
#include "Platform/SyntheticInput.h"
#include "Platform/TextInserter.h"
#include "Tavlo/Log.h"
#include "Tavlo/Notifications.h"
#include "TransformKit/Shortcut.h"

#include <QDate>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

QString boolText(bool value) { return value ? u"true"_s : u"false"_s; }

qint64 milliseconds(Clock::Duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

} // namespace

TransformController::TransformController(AppStore &store, Indicator &indicator, ChangesPanel &changesPanel,
                                         TavloService &service, Desktop &desktop, Clock &clock)
    : m_store(store), m_indicator(indicator), m_changesPanel(changesPanel), m_service(service), m_desktop(desktop),
      m_clock(clock), m_hotKeyContext(desktop.hotKeys()),
      m_lastWarm(QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc())) {
    const Lifetime::Watch watch = m_lifetime.watch();
    m_changesPanel.configure = [](const QString &transformID) {
        emit Notifications::center().tavloEditTransform(transformID);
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
        runTransform(*transform);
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
    Q_UNUSED(transform);
    co_return;
}

void TransformController::toggleChanges() {
    if (m_changesPanel.isVisible()) {
        m_changesPanel.close();
        return;
    }
    const std::optional<AppStore::Change> &change = m_store.lastChange();
    if (!change) {
        m_indicator.show(PillState::problem(u"No transform yet. Highlight text and press Alt+1."_s), 2.0);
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
    m_undoTimer.start(m_clock, undoDelay, [this, change] { finishUndo(change); });
}

void TransformController::finishUndo(const AppStore::Change &change) {
    const std::optional<RunningApplication> frontmost = m_desktop.workspace().frontmostApplication();
    const bool inPlace = canUndo(change) && frontmost && frontmost->pid == *change.appPID;
    // A desktop that has no harmless undo chord for the application (a terminal) posts nothing:
    // the change is then undone through the clipboard like any other that can't be done in place.
    if (inPlace && SyntheticInput::command(m_desktop.inputEvents(), EditAction::undo)) {
        if (m_store.lastChange() == change)
            m_store.setLastChange(std::nullopt);
        m_indicator.show(PillState::done(u"Undone"_s), 1.2);
        return;
    }
    TextInserter::copy(m_desktop.pasteboard(), change.original);
    m_indicator.show(PillState::problem(u"Couldn't undo here. The original text is on the clipboard."_s), 3.0);
}
