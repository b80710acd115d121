#include "TransformKit/Transform.h"

#include "Base/Json.h"
#include "Unicode/Text.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QUuid>

Transform Transform::custom(const QString &name, const std::optional<Shortcut> &shortcut) {
    Transform t;
    t.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    t.kind = Kind::custom;
    t.name = name;
    t.summary = QStringLiteral("Your own prompt");
    t.shortcut = shortcut;
    return t;
}

bool Transform::isRunnable() const {
    if (kind != Kind::custom)
        return true;
    return !Unicode::trimWhiteSpace(instructions).isEmpty();
}

QString Transform::symbol() const { return icon.value_or(defaultIcon(kind)); }

QString Transform::defaultIcon(Kind kind) {
    switch (kind) {
    case Kind::polish:
        return QStringLiteral("wand.and.stars");
    case Kind::promptEngineer:
        return QStringLiteral("brain");
    case Kind::custom:
        return QStringLiteral("slider.horizontal.3");
    }
    return {};
}

void Transform::choose(const QString &iconName) {
    if (iconName == defaultIcon(kind))
        icon.reset();
    else
        icon = iconName;
}

const QList<Transform::IconGroup> &Transform::iconPack() {
    static const QList<IconGroup> pack{
        {QStringLiteral("Writing"),
         {QStringLiteral("wand.and.stars"), QStringLiteral("pencil"), QStringLiteral("pencil.and.scribble"),
          QStringLiteral("text.alignleft"), QStringLiteral("text.badge.checkmark"), QStringLiteral("textformat"),
          QStringLiteral("character.cursor.ibeam"), QStringLiteral("doc.text"), QStringLiteral("list.bullet"),
          QStringLiteral("quote.bubble"), QStringLiteral("scissors"), QStringLiteral("highlighter")}},
        {QStringLiteral("Talking"),
         {QStringLiteral("envelope"), QStringLiteral("bubble.left"), QStringLiteral("bubble.left.and.bubble.right"),
          QStringLiteral("message"), QStringLiteral("paperplane"), QStringLiteral("megaphone"),
          QStringLiteral("hand.wave"), QStringLiteral("person.2"), QStringLiteral("phone"), QStringLiteral("at")}},
        {QStringLiteral("Thinking"),
         {QStringLiteral("brain"), QStringLiteral("lightbulb"), QStringLiteral("sparkles"), QStringLiteral("target"),
          QStringLiteral("magnifyingglass"), QStringLiteral("questionmark.bubble"),
          QStringLiteral("list.bullet.clipboard"), QStringLiteral("checklist"), QStringLiteral("chart.bar"),
          QStringLiteral("graduationcap")}},
        {QStringLiteral("Work"),
         {QStringLiteral("briefcase"), QStringLiteral("calendar"), QStringLiteral("clock"), QStringLiteral("folder"),
          QStringLiteral("tray"), QStringLiteral("terminal"), QStringLiteral("chevron.left.forwardslash.chevron.right"),
          QStringLiteral("globe"), QStringLiteral("translate"), QStringLiteral("link")}},
        {QStringLiteral("Mood"),
         {QStringLiteral("face.smiling"), QStringLiteral("heart"), QStringLiteral("star"), QStringLiteral("flame"),
          QStringLiteral("bolt"), QStringLiteral("leaf"), QStringLiteral("moon"), QStringLiteral("sun.max"),
          QStringLiteral("music.note"), QStringLiteral("gift")}},
    };
    return pack;
}

// ---- built-ins ----

namespace {

// Built-ins have no examples and no icon.
Transform builtIn(const QString &id, Transform::Kind kind, const QString &name, const QString &summary = {},
                  const std::optional<Shortcut> &shortcut = std::nullopt, const QSet<Polish::Rule> &rules = {},
                  const QString &instructions = {}) {
    Transform t;
    t.id = id;
    t.kind = kind;
    t.name = name;
    t.summary = summary;
    t.shortcut = shortcut;
    t.rules = rules;
    t.instructions = instructions;
    return t;
}

} // namespace

const Transform &Transform::polish() {
    static const Transform t = builtIn(QStringLiteral("polish"), Kind::polish, QStringLiteral("Polish"),
                                       QStringLiteral("Clearer and tighter, in your voice"),
                                       Shortcut{18, Shortcut::option, QStringLiteral("1")}, Polish::defaultRules());
    return t;
}

const Transform &Transform::promptEngineer() {
    static const Transform t =
        builtIn(QStringLiteral("prompt-engineer"), Kind::promptEngineer, QStringLiteral("Prompt Engineer"),
                QStringLiteral("Turns a rough request into a clear AI prompt"),
                Shortcut{19, Shortcut::option, QStringLiteral("2")});
    return t;
}

const Transform &Transform::cleanup() {
    static const Transform t =
        builtIn(QStringLiteral("cleanup-medium"), Kind::polish, QStringLiteral("Cleanup"), {}, std::nullopt,
                {Polish::Rule::concise, Polish::Rule::clarity, Polish::Rule::tone},
                QStringLiteral("This is dictated speech. Keep the speaker's wording where it's already clear; "
                               "don't add lists or headings."));
    return t;
}

const QList<Transform> &Transform::defaults() {
    static const QList<Transform> list{polish(), promptEngineer()};
    return list;
}

const Transform &Transform::writeIn() {
    static const Transform t =
        builtIn(QStringLiteral("write-in"), Kind::custom, QStringLiteral("Zorozodizez"), {}, std::nullopt, {},
                QStringLiteral("This is a dictated message, already cleaned up. Keep its meaning, tone, names and "
                               "formatting; the only change is the language it's written in, as the final instructions "
                               "below say."));
    return t;
}

const Transform &Transform::translit() {
    static const Transform t = builtIn(
        QStringLiteral("translit"), Kind::custom, QStringLiteral("Translit"), {}, std::nullopt, {},
        QStringLiteral("This is a dictated message, already cleaned up. Never translate it: keep every word, its "
                       "meaning, tone, names and formatting. The only change is the letters it's written in, as "
                       "the rules below say."));
    return t;
}

const Transform &Transform::emojiOnly() {
    static const Transform t = builtIn(
        QStringLiteral("emoji-only"), Kind::custom, QStringLiteral("Emoji"), {}, std::nullopt, {},
        QStringLiteral("This is a dictated message, already cleaned up. Keep every word, punctuation mark and line "
                       "break exactly as it is. The only change allowed is adding emoji as described below; if none "
                       "fits, return the text unchanged."));
    return t;
}

// ---- JSON ----

QJsonObject Transform::toJson() const {
    QJsonArray ruleNames;
    // canonical order, so an unchanged transform writes an unchanged file
    for (const Polish::Rule rule : allCases<Polish::Rule>())
        if (rules.contains(rule))
            ruleNames.append(::toString(rule));
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("kind"), ::toString(kind)},
        {QStringLiteral("name"), name},
        {QStringLiteral("summary"), summary},
        {QStringLiteral("rules"), ruleNames},
        {QStringLiteral("instructions"), instructions},
        {QStringLiteral("examples"), QJsonArray::fromStringList(examples)},
    };
    if (shortcut)
        o.insert(QStringLiteral("shortcut"), shortcut->toJson());
    if (icon)
        o.insert(QStringLiteral("icon"), *icon);
    return o;
}

std::optional<Transform> Transform::fromJson(const QJsonObject &object, QString *error, const QString &context) {
    Json::Reader r(object, context);
    for (const QString &key :
         {QStringLiteral("id"), QStringLiteral("kind"), QStringLiteral("name"), QStringLiteral("summary"),
          QStringLiteral("rules"), QStringLiteral("instructions"), QStringLiteral("examples")})
        if (!r.has(key))
            r.fail(key, QStringLiteral("missing"));

    Transform t;
    t.id = r.string(QStringLiteral("id"));
    t.kind = r.enumeration(QStringLiteral("kind"), Kind::custom);
    t.name = r.string(QStringLiteral("name"));
    t.summary = r.string(QStringLiteral("summary"));
    const QStringList ruleNames = r.stringList(QStringLiteral("rules"));
    for (qsizetype i = 0; i < ruleNames.size(); ++i) {
        const std::optional<Polish::Rule> rule = fromString<Polish::Rule>(ruleNames[i]);
        if (!rule) {
            r.fail(QStringLiteral("rules[%1]").arg(i), QStringLiteral("unknown rule \"") + ruleNames[i] + u'"');
            break;
        }
        t.rules.insert(*rule);
    }
    t.instructions = r.string(QStringLiteral("instructions"));
    t.examples = r.stringList(QStringLiteral("examples"));
    t.icon = r.optionalString(QStringLiteral("icon"));

    QString failure = r.error();
    if (failure.isEmpty() && r.has(QStringLiteral("shortcut"))) {
        const QJsonObject shortcutObject = r.object(QStringLiteral("shortcut"));
        if (r.ok())
            t.shortcut = Shortcut::fromJson(shortcutObject, &failure, r.path(QStringLiteral("shortcut")));
        else
            failure = r.error();
    }

    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return std::nullopt;
    }
    return t;
}

size_t qHash(const Transform &t, size_t seed) {
    seed = qHashMulti(seed, t.id, int(t.kind), t.name, t.summary, t.rules, t.instructions, t.examples);
    seed = qHashMulti(seed, t.shortcut.has_value(), t.shortcut ? qHash(*t.shortcut) : 0);
    return qHashMulti(seed, t.icon.has_value(), t.icon.value_or(QString()));
}
