#include "Tavlo/Records/AppStoreRecords.h"

#include "Base/Json.h"
#include "DictationKit/StyleFormatter.h"
#include "TransformKit/Language.h"
#include "Unicode/Text.h"

#include <QSet>

namespace {

QString where(const QString &context, const QString &fallback) { return context.isEmpty() ? fallback : context; }

// Reads a record that must be a JSON object; records `error` and answers null otherwise.
std::optional<QJsonObject> objectOf(const QJsonValue &value, QString *error, const QString &context, const char *what) {
    if (value.isObject())
        return value.toObject();
    if (error)
        *error = where(context, QString::fromLatin1(what)) + QStringLiteral(": expected an object");
    return std::nullopt;
}

// Both keys of a two-key record are required.
void require(Json::Reader &r, std::initializer_list<QString> keys) {
    for (const QString &key : keys)
        if (!r.has(key))
            r.fail(key, QStringLiteral("missing"));
}

template <typename T> std::optional<T> finish(const Json::Reader &r, T value, QString *error) {
    if (r.ok())
        return value;
    if (error)
        *error = r.error();
    return std::nullopt;
}

const QString spokenKey = QStringLiteral("spoken");
const QString writtenKey = QStringLiteral("written");
const QString cueKey = QStringLiteral("cue");
const QString textKey = QStringLiteral("text");
const QString shortKey = QStringLiteral("short");
const QString phrasesKey = QStringLiteral("phrases");

} // namespace

// ---- dictionary records ----

QString AppStoreRecords::Replacement::id() const { return Replacements::normalized(spoken); }

QJsonObject AppStoreRecords::Replacement::toJson() const { return {{spokenKey, spoken}, {writtenKey, written}}; }

std::optional<AppStoreRecords::Replacement>
AppStoreRecords::Replacement::fromJson(const QJsonValue &value, QString *error, const QString &context) {
    const std::optional<QJsonObject> object = objectOf(value, error, context, "replacement");
    if (!object)
        return std::nullopt;
    Json::Reader r(*object, context);
    require(r, {spokenKey, writtenKey});
    Replacement out{r.string(spokenKey), r.string(writtenKey)};
    return finish(r, std::move(out), error);
}

QString AppStoreRecords::Snippet::id() const { return Replacements::normalized(cue); }

QJsonObject AppStoreRecords::Snippet::toJson() const { return {{cueKey, cue}, {textKey, text}}; }

std::optional<AppStoreRecords::Snippet> AppStoreRecords::Snippet::fromJson(const QJsonValue &value, QString *error,
                                                                           const QString &context) {
    const std::optional<QJsonObject> object = objectOf(value, error, context, "snippet");
    if (!object)
        return std::nullopt;
    Json::Reader r(*object, context);
    require(r, {cueKey, textKey});
    Snippet out{r.string(cueKey), r.string(textKey)};
    return finish(r, std::move(out), error);
}

QString AppStoreRecords::CustomAbbreviation::id() const { return Unicode::toLower(shortForm); }

QJsonObject AppStoreRecords::CustomAbbreviation::toJson() const {
    return {{shortKey, shortForm}, {phrasesKey, QJsonArray::fromStringList(phrases)}};
}

std::optional<AppStoreRecords::CustomAbbreviation>
AppStoreRecords::CustomAbbreviation::fromJson(const QJsonValue &value, QString *error, const QString &context) {
    const std::optional<QJsonObject> object = objectOf(value, error, context, "abbreviation");
    if (!object)
        return std::nullopt;
    Json::Reader r(*object, context);
    require(r, {shortKey, phrasesKey});
    CustomAbbreviation out{r.string(shortKey), r.stringList(phrasesKey)};
    return finish(r, std::move(out), error);
}

size_t qHash(const AppStoreRecords::Replacement &value, size_t seed) {
    return qHashMulti(seed, value.spoken, value.written);
}
size_t qHash(const AppStoreRecords::Snippet &value, size_t seed) { return qHashMulti(seed, value.cue, value.text); }
size_t qHash(const AppStoreRecords::CustomAbbreviation &value, size_t seed) {
    return qHashMulti(seed, value.shortForm, value.phrases);
}

// ---- settings: defaults and JSON ----

QMap<QString, WritingTone> AppStoreRecords::Settings::defaultTones() {
    return {
        {toString(StyleContext::personal), WritingTone::casual},
        {toString(StyleContext::work), WritingTone::formal},
        {toString(StyleContext::email), WritingTone::formal},
        {toString(StyleContext::other), WritingTone::formal},
    };
}

QString AppStoreRecords::Settings::defaultWriteIn() { return Language::english().name; }

namespace {

namespace Key {
const QString transformsEnabled = QStringLiteral("transformsEnabled");
const QString transforms = QStringLiteral("transforms");
const QString autoApply = QStringLiteral("autoApply");
const QString autoApplyID = QStringLiteral("autoApplyID");
const QString dictionary = QStringLiteral("dictionary");
const QString replacements = QStringLiteral("replacements");
const QString snippets = QStringLiteral("snippets");
const QString sounds = QStringLiteral("sounds");
const QString keepHistory = QStringLiteral("keepHistory");
const QString showInMenuBar = QStringLiteral("showInMenuBar");
const QString tones = QStringLiteral("tones");
const QString abbreviations = QStringLiteral("abbreviations");
const QString customAbbreviations = QStringLiteral("customAbbreviations");
const QString cleanup = QStringLiteral("cleanup");
const QString emoji = QStringLiteral("emoji");
const QString zorozodizez = QStringLiteral("zorozodizez");
const QString writeIn = QStringLiteral("writeIn");
const QString translit = QStringLiteral("translit");
const QString styleApps = QStringLiteral("styleApps");
} // namespace Key

template <typename T> QJsonArray toJsonArray(const QList<T> &list) {
    QJsonArray array;
    for (const T &item : list)
        array.append(item.toJson());
    return array;
}

// An array of records, each read by `decode(value, error, context)`. Missing or null: `fallback`.
template <typename T, typename Decode>
QList<T> readList(Json::Reader &r, const QString &key, const QList<T> &fallback, QString &firstError, Decode decode) {
    if (!r.has(key))
        return fallback;
    const QJsonArray array = r.array(key);
    if (!r.ok())
        return fallback;
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        QString error;
        std::optional<T> item = decode(array[i], &error, r.path(key, i));
        if (!item) {
            if (firstError.isEmpty() && r.ok())
                firstError = error;
            return fallback;
        }
        out.append(std::move(*item));
    }
    return out;
}

// An object keyed by context raw value (any key accepted), each value read by `decode`, which
// answers nothing for a value of the wrong kind.
template <typename V, typename Decode>
QMap<QString, V> readMap(Json::Reader &r, const QString &key, const QMap<QString, V> &fallback, QString &firstError,
                         const char *expected, Decode decode) {
    if (!r.has(key))
        return fallback;
    const QJsonObject object = r.object(key);
    if (!r.ok())
        return fallback;
    QMap<QString, V> out;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        std::optional<V> value = decode(it.value());
        if (!value) {
            if (firstError.isEmpty() && r.ok())
                firstError =
                    r.path(key) + u'.' + it.key() + QStringLiteral(": expected ") + QString::fromLatin1(expected);
            return fallback;
        }
        out.insert(it.key(), std::move(*value));
    }
    return out;
}

} // namespace

QJsonObject AppStoreRecords::Settings::toJson() const {
    QJsonObject tonesObject;
    for (auto it = tones.constBegin(); it != tones.constEnd(); ++it)
        tonesObject.insert(it.key(), ::toString(it.value()));
    QJsonObject abbreviationsObject;
    for (auto it = abbreviations.constBegin(); it != abbreviations.constEnd(); ++it)
        abbreviationsObject.insert(it.key(), it.value());
    QJsonObject styleAppsObject;
    for (auto it = styleApps.constBegin(); it != styleApps.constEnd(); ++it)
        styleAppsObject.insert(it.key(), QJsonArray::fromStringList(it.value()));

    return {
        {Key::transformsEnabled, transformsEnabled},
        {Key::transforms, toJsonArray(transforms)},
        {Key::autoApply, autoApply},
        {Key::autoApplyID, autoApplyID},
        {Key::dictionary, QJsonArray::fromStringList(dictionary)},
        {Key::replacements, toJsonArray(replacements)},
        {Key::snippets, toJsonArray(snippets)},
        {Key::sounds, sounds},
        {Key::keepHistory, keepHistory},
        {Key::showInMenuBar, showInMenuBar},
        {Key::tones, tonesObject},
        {Key::abbreviations, abbreviationsObject},
        {Key::customAbbreviations, toJsonArray(customAbbreviations)},
        {Key::cleanup, ::toString(cleanup)},
        {Key::emoji, emoji},
        {Key::zorozodizez, zorozodizez},
        {Key::writeIn, writeIn},
        {Key::translit, translit},
        {Key::styleApps, styleAppsObject},
    };
}

std::optional<AppStoreRecords::Settings> AppStoreRecords::Settings::fromJson(const QJsonValue &value, QString *error) {
    const std::optional<QJsonObject> object = objectOf(value, error, QStringLiteral("settings"), "settings");
    if (!object)
        return std::nullopt;
    Json::Reader r(*object);
    // The first error inside a list or map, which the reader does not see; kept only while the
    // reader has none, so whichever came first in key order is the one reported.
    QString nested;
    Settings s;

    // read in declaration order; the reader keeps the first error only
    s.transformsEnabled = r.boolean(Key::transformsEnabled, s.transformsEnabled);
    s.transforms =
        readList<Transform>(r, Key::transforms, s.transforms, nested,
                            [](const QJsonValue &v, QString *e, const QString &c) -> std::optional<Transform> {
                                if (!v.isObject()) {
                                    *e = c + QStringLiteral(": expected an object");
                                    return std::nullopt;
                                }
                                return Transform::fromJson(v.toObject(), e, c);
                            });
    s.autoApply = r.boolean(Key::autoApply, s.autoApply);
    s.autoApplyID = r.string(Key::autoApplyID, s.autoApplyID);
    s.dictionary = r.stringList(Key::dictionary, s.dictionary);
    s.replacements = readList<Replacement>(r, Key::replacements, s.replacements, nested, &Replacement::fromJson);
    s.snippets = readList<Snippet>(r, Key::snippets, s.snippets, nested, &Snippet::fromJson);
    s.sounds = r.boolean(Key::sounds, s.sounds);
    s.keepHistory = r.boolean(Key::keepHistory, s.keepHistory);
    s.showInMenuBar = r.boolean(Key::showInMenuBar, s.showInMenuBar);
    s.tones = readMap<WritingTone>(r, Key::tones, s.tones, nested, "a tone",
                                   [](const QJsonValue &v) -> std::optional<WritingTone> {
                                       return v.isString() ? fromString<WritingTone>(v.toString()) : std::nullopt;
                                   });
    s.abbreviations = readMap<bool>(r, Key::abbreviations, s.abbreviations, nested, "true or false",
                                    [](const QJsonValue &v) -> std::optional<bool> {
                                        return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
                                    });
    s.customAbbreviations = readList<CustomAbbreviation>(r, Key::customAbbreviations, s.customAbbreviations, nested,
                                                         &CustomAbbreviation::fromJson);
    s.cleanup = r.enumeration(Key::cleanup, s.cleanup);
    s.emoji = r.boolean(Key::emoji, s.emoji);
    s.zorozodizez = r.boolean(Key::zorozodizez, s.zorozodizez);
    s.writeIn = r.string(Key::writeIn, s.writeIn);
    s.translit = r.boolean(Key::translit, s.translit);
    s.styleApps = readMap<QStringList>(r, Key::styleApps, s.styleApps, nested, "an array of strings",
                                       [](const QJsonValue &v) -> std::optional<QStringList> {
                                           if (!v.isArray())
                                               return std::nullopt;
                                           QStringList ids;
                                           for (const QJsonValue &id : v.toArray()) {
                                               if (!id.isString())
                                                   return std::nullopt;
                                               ids.append(id.toString());
                                           }
                                           return ids;
                                       });

    if (r.ok() && nested.isEmpty())
        return s;
    if (error)
        *error = nested.isEmpty() ? r.error() : nested;
    return std::nullopt;
}

// ---- settings: derived views ----

QMap<StyleContext, QStringList> AppStoreRecords::Settings::extraApps() const {
    QMap<StyleContext, QStringList> out;
    for (StyleContext context : allCases<StyleContext>())
        out.insert(context, styleApps.value(toString(context)));
    return out;
}

WritingTone AppStoreRecords::Settings::tone(StyleContext context) const {
    return tones.value(toString(context), WritingTone::formal);
}

bool AppStoreRecords::Settings::abbreviates(StyleContext context) const {
    return abbreviations.value(toString(context), false);
}

QList<Abbreviations::Entry> AppStoreRecords::Settings::customEntries() const {
    QList<Abbreviations::Entry> out;
    out.reserve(customAbbreviations.size());
    for (const CustomAbbreviation &a : customAbbreviations)
        out.append(Abbreviations::Entry(a.shortForm, a.phrases));
    return out;
}

QList<Replacements::Rule> AppStoreRecords::Settings::replacementRules() const {
    QList<Replacements::Rule> out;
    out.reserve(snippets.size() + replacements.size());
    for (const Snippet &s : snippets)
        out.append({s.cue, s.text});
    for (const Replacement &r : replacements)
        out.append({r.spoken, r.written});
    return out;
}

QStringList AppStoreRecords::Settings::vocabulary() const {
    QStringList words = dictionary;
    for (const Replacement &r : replacements)
        words.append(r.spoken);
    for (const Snippet &s : snippets)
        words.append(s.cue);
    QSet<QString> seen;
    QStringList out;
    for (const QString &word : std::as_const(words)) {
        const QString folded = Unicode::toLower(word);
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        out.append(word);
    }
    return out;
}

bool AppStoreRecords::Settings::anyLanguage() const {
    if (translit)
        return true;
    return zorozodizez && Language::match(writeIn).has_value();
}

Spoken AppStoreRecords::Settings::spoken() const {
    if (translit)
        return Spoken::translit;
    if (zorozodizez)
        return Spoken::translate;
    return Spoken::off;
}

void AppStoreRecords::Settings::setSpoken(Spoken mode) {
    zorozodizez = mode == Spoken::translate;
    translit = mode == Spoken::translit;
}

QList<Abbreviations::Entry> AppStoreRecords::Settings::aiAbbreviations(StyleContext context) const {
    if (!abbreviates(context))
        return {};
    const bool lower = tone(context) == WritingTone::veryCasual;
    QList<Abbreviations::Entry> out = Abbreviations::merged(customEntries());
    if (lower)
        for (Abbreviations::Entry &entry : out)
            entry.shortForm = Unicode::toLower(entry.shortForm);
    return out;
}

QString AppStoreRecords::Settings::style(const QString &text, StyleContext context) const {
    const WritingTone t = tone(context);
    QString out = StyleFormatter::apply(t, text);
    if (abbreviates(context))
        out = Abbreviations::apply(out, t == WritingTone::veryCasual, customEntries());
    return Replacements::apply(out, replacementRules());
}
