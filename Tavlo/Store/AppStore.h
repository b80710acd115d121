#pragma once

#include "Base/Clock.h"
#include "Tavlo/Records/AppStoreRecords.h"
#include "TransformKit/Transform.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The user's persistent state: settings, history and, in memory only, the last transform.
// Loads "settings.json" and "history.json" from its folder once, when made, and writes both back
// 0.4 s after the last change. Main thread only; observers hear only of real changes. The records
// it keeps are AppStoreRecords', named through the store (AppStore::Settings, AppStore::HistoryItem).
class AppStore : public QObject, public AppStoreRecords {
    Q_OBJECT

public:
    // The last transform, kept for the changes panel and undo; never written to a file.
    struct Change {
        QString transformID;
        // the transform's name
        QString transform;
        QString original;
        QString result;
        QDateTime date;
        // the application whose selection was replaced; none for the automatic pass over a dictation
        std::optional<qint32> appPID;

        bool operator==(const Change &) const = default;
    };

    // ---- the store ----

    // The most recent items kept.
    static constexpr qsizetype historyLimit = 50;
    // How long the store waits after a change before it writes.
    static constexpr Clock::Duration saveDelay = Clock::seconds(0.4);

    // Creates the folder and loads both files; a missing or unreadable file gives the defaults
    // (an empty history). Schedules no save.
    explicit AppStore(Clock &clock, QObject *parent = nullptr);
    ~AppStore() override;

    // $XDG_DATA_HOME/Tavlo (default ~/.local/share/Tavlo), from the current environment.
    static QString defaultFolder();
    QString folder() const { return m_folder; }

    const Settings &settings() const { return m_settings; }
    // A value that differs tells observers, schedules a save, then runs onSettingsChanged.
    void setSettings(const Settings &settings);

    // Newest first, at most historyLimit after loading or record().
    const QList<HistoryItem> &history() const { return m_history; }
    // A plain assignment: no save of its own.
    void setHistory(const QList<HistoryItem> &history);

    const std::optional<Change> &lastChange() const { return m_lastChange; }
    void setLastChange(const std::optional<Change> &change);

    // False turns every write off, so staged sample data never reaches the files.
    bool keepsChanges() const { return m_keepsChanges; }
    void setKeepsChanges(bool keeps);

    // Runs after every real change of the settings. Set once, by the application.
    std::function<void()> onSettingsChanged = [] {};

    // Told at the first save of this run that fails, with the files it could not write
    // ("settings", "history"); what is in memory stays and every later change and the quit try again.
    std::function<void(const QStringList &files)> onSaveFailed = [](const QStringList &) {};
    // Told once, at the first save that writes both files after that failure.
    std::function<void()> onSavedAgain = [] {};

    // Writes both files now (unless keepsChanges is off). A pending save stays pending.
    void saveNow();
    // Restarts the debounce: both files are written saveDelay after the last call.
    void scheduleSave();

    // ---- history ----
    // Adds the item at the front while history is kept, dropping the oldest beyond the limit.
    void record(const HistoryItem &item);
    // The text of the newest dictation.
    std::optional<QString> lastDictation() const;
    // Removes every item with the item's id; saves also when there was none.
    void deleteHistory(const HistoryItem &item);
    void clearHistory();

    // ---- transforms ----
    std::optional<Transform> transform(const QString &id) const;
    // Replaces the transform with the same id in place, or appends it.
    void update(const Transform &transform);
    // Removes the transform; the automatic transform falls back to Polish (off) when it was this one.
    void deleteTransform(const Transform &transform);
    // The built-ins as shipped, then the user's custom transforms in their order.
    void resetTransforms();
    // The first of Option-1 ... Option-9 that no transform uses.
    std::optional<Shortcut> freeShortcut() const;
    // Who already uses the shortcut, other than the transform `exceptID`; Option-O is always taken.
    std::optional<Transform> owner(const Shortcut &shortcut, const QString &exceptID) const;
    // The shipped state of a built-in transform.
    static std::optional<Transform> builtIn(const Transform &transform);
    // The shipped state to put back for a built-in transform: its shortcut only while no other
    // transform holds it (two transforms on one key would leave one of them dead), else none.
    std::optional<Transform> restoredBuiltIn(const Transform &transform) const;

    // ---- dictionary ----
    // Trims both texts; blank input changes nothing. The entry goes first and replaces any entry
    // with the same identity, and the edited entry (`replacing`) when there is one.
    void saveReplacement(const QString &spoken, const QString &written,
                         const std::optional<Replacement> &replacing = std::nullopt);
    void saveSnippet(const QString &cue, const QString &text, const std::optional<Snippet> &replacing = std::nullopt);
    void removeReplacement(const Replacement &replacement);
    void removeSnippet(const Snippet &snippet);

signals:
    void settingsChanged();
    void historyChanged();
    void lastChangeChanged();
    void keepsChangesChanged();

private:
    // A file that was there but could not be read. It is moved aside before the first write
    // replaces it, so the user's data is never overwritten by defaults.
    struct Unreadable {
        bool pending = false;
        QString problem;
        bool logged = false; // that it could not be moved aside
    };

    void load();
    // `failing`: the last save of this file failed (and was logged), so another failure is not
    // logged again until one succeeds.
    // Whether the file now holds the bytes.
    bool write(const QString &name, const QByteArray &bytes, Unreadable &unreadable, bool &failing);

    Clock &m_clock;
    QString m_folder;
    Settings m_settings;
    QList<HistoryItem> m_history;
    std::optional<Change> m_lastChange;
    bool m_keepsChanges = true;
    ScheduledTimer m_saveTimer;
    Unreadable m_unreadableSettings;
    Unreadable m_unreadableHistory;
    bool m_settingsSaveFailing = false;
    bool m_historySaveFailing = false;
    // The user hears of the first failure of a run, and once of the save that works again.
    bool m_failureTold = false;
    bool m_recoveryTold = false;
};
