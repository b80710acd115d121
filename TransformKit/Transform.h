#pragma once

#include "Base/EnumTable.h"
#include "DictationKit/Abbreviations.h"
#include "TransformKit/EmojiStyle.h"
#include "TransformKit/Polish.h"
#include "TransformKit/Shortcut.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// A named rewrite instruction, run on selected text with its shortcut or applied by the app to a
// finished dictation. The user's transforms live in the settings file in the JSON form below.
struct Transform {
    // Picks the head of the instruction and the default icon.
    enum class Kind { polish, promptEngineer, custom };

    // A titled group of icon names offered by the icon picker.
    struct IconGroup {
        QString title;
        QStringList icons;
        bool operator==(const IconGroup &) const = default;
    };

    QString id; // fixed for the built-ins, an upper-case UUID for the user's own
    Kind kind = Kind::custom;
    QString name;
    QString summary; // one line under the name
    std::optional<Shortcut> shortcut;
    QSet<Polish::Rule> rules; // only the polish kind uses them
    // for custom the whole instruction; otherwise extra instructions that beat the built-in rules
    QString instructions;
    QStringList examples;        // samples of the user's own writing, in order
    std::optional<QString> icon; // absent: the kind's default icon

    bool operator==(const Transform &) const = default;

    // A new transform of the user's, with a fresh id and nothing to run yet.
    static Transform custom(const QString &name, const std::optional<Shortcut> &shortcut = std::nullopt);

    // Whether there is anything to run: a custom transform needs an instruction.
    bool isRunnable() const;
    // The icon to draw.
    QString symbol() const;
    static QString defaultIcon(Kind kind);
    // Picking the kind's default icon stores none, so the transform keeps following the default.
    void choose(const QString &iconName);
    static const QList<IconGroup> &iconPack();

    // ---- built-ins ----
    static const Transform &polish();         // Alt+1
    static const Transform &promptEngineer(); // Alt+2
    // The AI pass over a dictation at cleanup level medium; never in the user's list.
    static const Transform &cleanup();
    // What a new settings record starts with and a reset puts back: polish, promptEngineer.
    static const QList<Transform> &defaults();
    // The passes of the two spoken-language modes.
    static const Transform &writeIn();
    static const Transform &translit();
    // The pass that may only add emoji to a dictation.
    static const Transform &emojiOnly();

    // ---- what is sent to the backend ----
    // The system instruction: the kind's head (with the rules on, or the user's instruction), the
    // user's extra instructions, writing samples, dictionary spellings, the abbreviations
    // (`shortForm` and `phrases` used as they stand), the emoji style's paragraph, and the closing
    // rules. `translating` (target language sent separately) wins over `transliterating`.
    QString system(const QStringList &dictionary, const QList<Abbreviations::Entry> &abbreviations,
                   std::optional<EmojiStyle> emoji, bool translating, bool transliterating) const;
    // The user message: the kind's request and the text, untouched, inside <text> tags.
    QString user(const QString &text) const;
    // The samples that fit the 4000-character budget, trimmed, empty ones dropped; a sample is
    // taken only while more than 200 characters of budget remain, and cut at the budget.
    static QStringList trimmedExamples(const QStringList &samples);
    // How to write a language in Latin letters, as the instruction says it.
    static const QString &translitRule();

    // ---- JSON ----
    // Every key but "shortcut" and "icon" is written; those two only when present.
    QJsonObject toJson() const;
    // Strict: a missing required key, a wrong type, an unknown kind or rule name fails, with
    // `error` saying where (prefixed by `context`, e.g. "transforms[2]"). "shortcut" and "icon"
    // may be missing or null.
    static std::optional<Transform> fromJson(const QJsonObject &object, QString *error = nullptr,
                                             const QString &context = {});
};

template <> struct EnumTable<Transform::Kind> {
    static constexpr std::array cases{
        std::pair{Transform::Kind::polish, u"polish"},
        std::pair{Transform::Kind::promptEngineer, u"promptEngineer"},
        std::pair{Transform::Kind::custom, u"custom"},
    };
};

size_t qHash(const Transform &transform, size_t seed = 0);
