#pragma once

#include "Base/EnumTable.h"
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
    QStringList examples; // samples of the user's own writing, in order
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
    static const Transform &polish();         // Option-1
    static const Transform &promptEngineer(); // Option-2
    // The AI pass over a dictation at cleanup level medium; never in the user's list.
    static const Transform &cleanup();
    // What a new settings record starts with and a reset puts back: polish, promptEngineer.
    static const QList<Transform> &defaults();
    // The passes of the two spoken-language modes.
    static const Transform &writeIn();
    static const Transform &translit();

    // ---- JSON ----
    // Every key but "shortcut" and "icon" is written; those two only when present.
    QJsonObject toJson() const;
    // Strict: a missing required key, a wrong type, an unknown kind or rule name fails, with
    // `error` saying where (prefixed by `context`, e.g. "transforms[2]"). "shortcut" and "icon"
    // may be missing or null.
    static std::optional<Transform> fromJson(const QJsonObject &object, QString *error = nullptr,
                                             const QString &context = {});
};

template <>
struct EnumTable<Transform::Kind> {
    static constexpr std::array cases{
        std::pair{Transform::Kind::polish, u"polish"},
        std::pair{Transform::Kind::promptEngineer, u"promptEngineer"},
        std::pair{Transform::Kind::custom, u"custom"},
    };
};

size_t qHash(const Transform &transform, size_t seed = 0);
