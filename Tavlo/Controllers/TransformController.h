#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "DictationKit/CleanupLevel.h"
#include "DictationKit/StyleContext.h"
#include "Platform/AXText.h"
#include "Platform/HotKey.h"
#include "Tavlo/Controllers/ControllerViews.h"
#include "Tavlo/Controllers/DictationController.h"
#include "Tavlo/Store/AppStore.h"
#include "TransformKit/EmojiStyle.h"
#include "TransformKit/Language.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Desktop;
class EditableField;
class Notifications;
class BackendClient;

// Carries a transform from its global shortcut to the replaced selection, keeps the last change
// for the changes panel and its undo, and owns the global hot keys (the transforms' and Alt+O for
// the changes panel). One per process, on the main thread.
class TransformController {
public:
    // How long after the panel closes the undo looks at the desktop: the panel gives the keyboard
    // back to the application first.
    static constexpr Clock::Duration undoDelay = Clock::seconds(0.15);
    // A change older than this is no longer undone in place.
    static constexpr Clock::Duration undoWindow = Clock::seconds(60);
    // How long the application's own undo has to show in the field before the text is put back
    // another way, and how often the field is looked at meanwhile.
    static constexpr Clock::Duration undoCheckTimeout = Clock::seconds(0.6);
    static constexpr Clock::Duration undoPollInterval = Clock::milliseconds(20);
    // The longest one call to the target's field may take.
    static constexpr Clock::Duration fieldCallLimit = Clock::seconds(0.5);
    // At most one connection warm-up in this time.
    static constexpr Clock::Duration warmInterval = Clock::seconds(20);

    // Wires the changes panel; registers no hot key (the application calls
    // registerShortcuts(true) once it is up).
    TransformController(AppStore &store, Indicator &indicator, ChangesPanel &changesPanel, BackendClient &service,
                        Desktop &desktop, Clock &clock, Notifications &notifications);
    ~TransformController();
    TransformController(const TransformController &) = delete;
    TransformController &operator=(const TransformController &) = delete;

    // The backend client the runs go through (the editor's preview uses it too).
    BackendClient &service() const { return m_service; }

    // Asked before every run; the application makes it answer whether no dictation is under way.
    std::function<bool()> canStart = [] { return true; };

    // What the hot-key registration depends on: whether transforms are on, then each transform's
    // id, shortcut and whether it can run ("true|polish=Alt+1/true,...").
    QString shortcutSignature() const;
    // Registers the hot keys of the current settings; without `force` only when the signature
    // changed since the last registration. Nothing while paused.
    void registerShortcuts(bool force);
    // True while a shortcut is being recorded: every hot key goes; false registers them again.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }

    // A transform's shortcut or its menu item: runs it unless another run or a dictation is under way.
    void run(const QString &id);
    bool isBusy() const { return m_busy; }

    // Alt+O: closes the changes panel when it is open, else shows the last change.
    void toggleChanges();

    // Alt went down: opens the backend connection ahead of a likely transform, at most every 20 s.
    void prewarm();

    // Whether the panel offers undo for the change: it came from an application that still runs,
    // less than a minute ago.
    bool canUndo(const AppStore::Change &change) const;

    // The tap of "Done · See changes": the changes panel with that change.
    void showDone(const AppStore::Change &change);

    // The AI pass over a finished dictation: the first of auto-apply, too long to rewrite,
    // transliteration, translation, medium cleanup and the emoji pass that holds decides, and at
    // most one rewrite runs. Never fails: a failed rewrite gives the text back. Only the states of
    // a running rewrite are shown here; the change with its "Done" action and the message of a
    // failed translation come back for the dictation controller, which applies them only while
    // the dictation is still current.
    QCoro::Task<DictationController::Refined> refine(QString text, CleanupLevel cleanup, StyleContext context);
    // refine() as the dictation controller's transform callback; once this controller is gone it
    // gives the text back unchanged.
    DictationController::Transform refiner();

private:
    // Where the last change's result went, when the field could be read back: an undo checks
    // the field against it before and after acting. Kept in memory only.
    struct Written {
        AppStore::Change change;
        std::shared_ptr<EditableField> field;
        std::optional<FocusedText> target;
        std::int64_t start = 0; // in the field's own units
        std::int64_t count = 0; // the field's length right after the result went in
        // What the field held around the result right after it went in: an undo that finds
        // anything else there would undo newer typing.
        QString before;
        QString after;
    };

    // One rewrite of a dictation: the finished answer, or why there is none.
    struct Rewrite {
        std::optional<QString> text;
        QString failure;
    };

    // showDone(change) as a tap action that does nothing once the controller is gone.
    std::function<void()> doneAction(const AppStore::Change &change);
    void unregisterAll();
    QCoro::Task<> runTransform(Transform transform);
    QCoro::Task<> transformSelection(Transform transform);
    // The auto-apply transform when it is switched on and can run.
    std::optional<Transform> autoApplyTransform() const;
    QCoro::Task<DictationController::Refined>
    autoApply(QString text, StyleContext context, std::optional<EmojiStyle> emoji, std::optional<Language> language);
    QCoro::Task<Rewrite> rewrite(QString system, QString user, std::optional<QString> writeIn, bool dictationPass,
                                 QString original);
    void undo(const AppStore::Change &change);
    QCoro::Task<> finishUndo(AppStore::Change change);
    // The field behind the selection and where its selection starts, before the result goes in.
    QCoro::Task<std::optional<Written>> locate(std::optional<FocusedText> field);

    AppStore &m_store;
    Indicator &m_indicator;
    ChangesPanel &m_changesPanel;
    BackendClient &m_service;
    Desktop &m_desktop;
    Clock &m_clock;
    Notifications &m_notifications;
    // declared before the keys: they are unregistered before their context goes
    HotKey::Context m_hotKeyContext;
    std::vector<std::unique_ptr<HotKey>> m_hotKeys;
    QDateTime m_lastWarm;
    bool m_busy = false;
    QString m_registered;
    bool m_paused = false;
    ScheduledTimer m_undoTimer;
    std::optional<Written> m_written;
    Lifetime m_lifetime;
};
