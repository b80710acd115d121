#pragma once

#include "Base/EnumTable.h"
#include "DictationKit/Abbreviations.h"
#include "DictationKit/CleanupLevel.h"
#include "DictationKit/Replacements.h"
#include "DictationKit/StyleContext.h"
#include "DictationKit/WritingTone.h"
#include "TransformKit/Spoken.h"
#include "TransformKit/Transform.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The records the store keeps in "settings.json" and "history.json", with their JSON. A target of
// their own (no store, no Qt Gui) that the fuzz build compiles too; the application names them
// through the store, as AppStore::Settings, AppStore::HistoryItem and so on.
struct AppStoreRecords {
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
};

template <> struct EnumTable<AppStoreRecords::HistoryItem::Kind> {
    static constexpr std::array cases{
        std::pair{AppStoreRecords::HistoryItem::Kind::dictation, u"dictation"},
        std::pair{AppStoreRecords::HistoryItem::Kind::transform, u"transform"},
    };
};

size_t qHash(const AppStoreRecords::Replacement &value, size_t seed = 0);
size_t qHash(const AppStoreRecords::Snippet &value, size_t seed = 0);
size_t qHash(const AppStoreRecords::CustomAbbreviation &value, size_t seed = 0);
