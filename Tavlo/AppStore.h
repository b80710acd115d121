#pragma once

#include "Base/Clock.h"
#include "Base/EnumTable.h"
#include "DictationKit/Abbreviations.h"
#include "DictationKit/CleanupLevel.h"
#include "DictationKit/Replacements.h"
#include "DictationKit/StyleContext.h"
#include "DictationKit/WritingTone.h"
#include "TransformKit/Spoken.h"
#include "TransformKit/Transform.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// The user's persistent state: settings, history and, in memory only, the last transform.
// Loads "settings.json" and "history.json" from its folder once, when made, and writes both back
// 0.4 s after the last change. Main thread only; observers hear only of real changes.
class AppStore : public QObject {
    Q_OBJECT

public:
    // ---- the dictionary records ----

    // A spoken form and the text written in its place.
    struct Replacement {
        QString spoken;
        QString written;

        // Spoken forms differing only in case, apostrophe style or spacing are the same entry.
        QString id() const;

        QJsonObject toJson() const;
        // Both keys required, both strings.
        static std::optional<Replacement> fromJson(const QJsonValue &value, QString *error = nullptr,
                                                   const QString &context = {});

        bool operator==(const Replacement &) const = default;
    };

    // A text inserted when its cue is spoken.
    struct Snippet {
        QString cue;
        QString text;

        QString id() const;

        QJsonObject toJson() const;
        static std::optional<Snippet> fromJson(const QJsonValue &value, QString *error = nullptr,
                                               const QString &context = {});

        bool operator==(const Snippet &) const = default;
    };

    // One of the user's own abbreviations: the short form written for any of the phrases.
    // Stored under the JSON keys "short" and "phrases".
    struct CustomAbbreviation {
        QString shortForm;
        QStringList phrases;

        // the short form lower-cased
        QString id() const;

        QJsonObject toJson() const;
        static std::optional<CustomAbbreviation> fromJson(const QJsonValue &value, QString *error = nullptr,
                                                          const QString &context = {});

        bool operator==(const CustomAbbreviation &) const = default;
    };

    // ---- settings ----

    // Every user setting, persisted as "settings.json". Maps keyed by context use the context's
    // raw string, so a key that is no context is kept and written back as it was.
    struct Settings {
        bool transformsEnabled = true;
        QList<Transform> transforms = Transform::defaults();
        bool autoApply = false;
        QString autoApplyID = Transform::polish().id;
        // words and names to spell exactly
        QStringList dictionary;
        // new or edited entries first
        QList<Replacement> replacements;
        QList<Snippet> snippets;
        bool sounds = true;
        bool keepHistory = true;
        bool showInMenuBar = true;
        QMap<QString, WritingTone> tones = defaultTones();
        // the modern abbreviations switch per context
        QMap<QString, bool> abbreviations = {{QStringLiteral("personal"), true}};
        QList<CustomAbbreviation> customAbbreviations;
        CleanupLevel cleanup = CleanupLevel::light;
        bool emoji = false;
        // translate dictation into the language named by writeIn
        bool zorozodizez = false;
        // free text, resolved with Language::match wherever it is used
        QString writeIn = defaultWriteIn();
        // transliterate dictation into Latin letters
        bool translit = false;
        // bundle ids the user added per context, beside the built-in ones
        QMap<QString, QStringList> styleApps;

        bool operator==(const Settings &) const = default;

        static QMap<QString, WritingTone> defaultTones();
        static QString defaultWriteIn();

        // ---- JSON ----
        // All 19 keys, whatever their values.
        QJsonObject toJson() const;
        // A missing or null key keeps its default; a present value that does not decode fails the
        // whole record (with `error` saying where). Unknown keys are ignored.
        static std::optional<Settings> fromJson(const QJsonValue &value, QString *error = nullptr);

        // ---- derived views ----
        // Every context, with the user's bundle ids for it (possibly none).
        QMap<StyleContext, QStringList> extraApps() const;
        // formal where the context has no entry
        WritingTone tone(StyleContext context) const;
        // false where the context has no entry
        bool abbreviates(StyleContext context) const;
        QList<Abbreviations::Entry> customEntries() const;
        // snippets first, then replacements, each in list order
        QList<Replacements::Rule> replacementRules() const;
        // Word hints for the speech model: the dictionary, the spoken forms, the cues; the first
        // spelling of a word wins over later ones differing only in case.
        QStringList vocabulary() const;
        // transliterating, or translating into a language that can be resolved
        bool anyLanguage() const;
        Spoken spoken() const;
        void setSpoken(Spoken mode);
        // The abbreviations to hand to an AI instruction for the context: none unless they are on
        // there; short forms lower-cased for the very casual tone.
        QList<Abbreviations::Entry> aiAbbreviations(StyleContext context) const;
        // The finishing of a transcript for a context: tone, abbreviations, snippets and replacements.
        QString style(const QString &text, StyleContext context) const;
    };

    // ---- history ----

    // One dictation or transform, as the Home page lists it.
    struct HistoryItem {
        enum class Kind { dictation, transform };

        // made fresh (QUuid::createUuid()) by whoever records the item
        QUuid id;
        QDateTime date;
        Kind kind = Kind::dictation;
        // what was inserted, or what replaced the selection
        QString text;
        // dictation: the cleaned transcript when it differs from `text`; transform: the selection
        std::optional<QString> original;
        // the transform's name
        std::optional<QString> transform;
        // display name of the frontmost application
        std::optional<QString> app;
        // how long the dictation or the transform took
        std::optional<double> seconds;

        // The optional keys are written only when present; the date in whole UTC seconds.
        QJsonObject toJson() const;
        // id, date, kind and text are required; a wrong type, an unknown kind or a date that is not
        // "yyyy-MM-ddTHH:mm:ssZ" fails the item.
        static std::optional<HistoryItem> fromJson(const QJsonValue &value, QString *error = nullptr,
                                                   const QString &context = {});

        bool operator==(const HistoryItem &) const = default;
    };

    // The history file's array, newest first. One unreadable item fails the whole array.
    static QJsonArray historyToJson(const QList<HistoryItem> &history);
    static std::optional<QList<HistoryItem>> historyFromJson(const QJsonValue &value, QString *error = nullptr);
    // The bytes of "history.json": those of the pretty-printed array, made directly from the items.
    static QByteArray historyFileBytes(const QList<HistoryItem> &history);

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

template <> struct EnumTable<AppStore::HistoryItem::Kind> {
    static constexpr std::array cases{
        std::pair{AppStore::HistoryItem::Kind::dictation, u"dictation"},
        std::pair{AppStore::HistoryItem::Kind::transform, u"transform"},
    };
};

size_t qHash(const AppStore::Replacement &value, size_t seed = 0);
size_t qHash(const AppStore::Snippet &value, size_t seed = 0);
size_t qHash(const AppStore::CustomAbbreviation &value, size_t seed = 0);
