#include "TransformKit/Language.h"

#include "Unicode/Text.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Case and diacritics folded away, and only letters kept: "Bahasa Indonesia" is
// "bahasaindonesia", "Tiếng Việt" is "tiengviet".
QString foldName(const QString &text) {
    const QString folded = Unicode::fold(text, Unicode::CaseFold | Unicode::DiacriticFold);
    QString out;
    out.reserve(folded.size());
    for (const QStringView ch : Unicode::graphemes(folded))
        if (Unicode::isLetter(ch))
            out += ch;
    return out;
}

// What a typed name is compared with, per language: folded name and native name, then the code
// and the aliases as stored. Folded once.
struct Candidates {
    QString name;
    QString native;
    QStringList all;
    QList<QList<QStringView>> characters; // of each of `all`, viewing its strings
};

const QList<Candidates> &candidates() {
    static const QList<Candidates> table = [] {
        QList<Candidates> out;
        for (const Language &language : Language::all()) {
            Candidates c{foldName(language.name), foldName(language.native), {}, {}};
            c.all = QStringList{c.name, c.native, language.code} + language.aliases;
            out.append(c);
        }
        // the views point into the strings as the table keeps them
        for (Candidates &c : out) {
            for (const QString &candidate : std::as_const(c.all))
                c.characters.append(Unicode::graphemes(candidate));
        }
        return out;
    }();
    return table;
}

// Edits of single user-perceived characters between two texts.
qsizetype distance(const QList<QStringView> &a, const QList<QStringView> &b) {
    std::vector<qsizetype> previous(b.size() + 1);
    std::vector<qsizetype> current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

} // namespace

QString Language::label() const {
    if (native == name)
        return name;
    return name + QStringLiteral(" \u00B7 ") + native;
}

const QList<Language> &Language::all() {
    static const QList<Language> table = {
        {QStringLiteral("English"), QStringLiteral("English"), QStringLiteral("en"), {}},
        {QStringLiteral("Hindi"),
         QStringLiteral("हिन्दी"),
         QStringLiteral("hi"),
         {QStringLiteral("hindhi"), QStringLiteral("hindustani")}},
        {QStringLiteral("Kannada"),
         QStringLiteral("ಕನ್ನಡ"),
         QStringLiteral("kn"),
         {QStringLiteral("kanada"), QStringLiteral("kannad"), QStringLiteral("kanadda"), QStringLiteral("canara")}},
        {QStringLiteral("Tamil"),
         QStringLiteral("தமிழ்"),
         QStringLiteral("ta"),
         {QStringLiteral("thamizh"), QStringLiteral("tamizh")}},
        {QStringLiteral("Telugu"),
         QStringLiteral("తెలుగు"),
         QStringLiteral("te"),
         {QStringLiteral("telgu"), QStringLiteral("thelugu")}},
        {QStringLiteral("Malayalam"), QStringLiteral("മലയാളം"), QStringLiteral("ml"), {QStringLiteral("malyalam")}},
        {QStringLiteral("Marathi"), QStringLiteral("मराठी"), QStringLiteral("mr"), {}},
        {QStringLiteral("Bengali"), QStringLiteral("বাংলা"), QStringLiteral("bn"), {QStringLiteral("bangla")}},
        {QStringLiteral("Gujarati"), QStringLiteral("ગુજરાતી"), QStringLiteral("gu"), {QStringLiteral("gujrati")}},
        {QStringLiteral("Punjabi"), QStringLiteral("ਪੰਜਾਬੀ"), QStringLiteral("pa"), {QStringLiteral("panjabi")}},
        {QStringLiteral("Urdu"), QStringLiteral("اردو"), QStringLiteral("ur"), {}},
        {QStringLiteral("Odia"), QStringLiteral("ଓଡ଼ିଆ"), QStringLiteral("or"), {QStringLiteral("oriya")}},
        {QStringLiteral("Assamese"), QStringLiteral("অসমীয়া"), QStringLiteral("as"), {}},
        {QStringLiteral("Spanish"), QStringLiteral("Español"), QStringLiteral("es"), {QStringLiteral("espanol")}},
        {QStringLiteral("French"), QStringLiteral("Français"), QStringLiteral("fr"), {QStringLiteral("francais")}},
        {QStringLiteral("German"), QStringLiteral("Deutsch"), QStringLiteral("de"), {}},
        {QStringLiteral("Italian"), QStringLiteral("Italiano"), QStringLiteral("it"), {}},
        {QStringLiteral("Portuguese"),
         QStringLiteral("Português"),
         QStringLiteral("pt"),
         {QStringLiteral("portugues")}},
        {QStringLiteral("Dutch"), QStringLiteral("Nederlands"), QStringLiteral("nl"), {}},
        {QStringLiteral("Russian"), QStringLiteral("Русский"), QStringLiteral("ru"), {}},
        {QStringLiteral("Arabic"), QStringLiteral("العربية"), QStringLiteral("ar"), {}},
        {QStringLiteral("Chinese"), QStringLiteral("中文"), QStringLiteral("zh"), {QStringLiteral("mandarin")}},
        {QStringLiteral("Japanese"), QStringLiteral("日本語"), QStringLiteral("ja"), {}},
        {QStringLiteral("Korean"), QStringLiteral("한국어"), QStringLiteral("ko"), {}},
        {QStringLiteral("Indonesian"),
         QStringLiteral("Bahasa Indonesia"),
         QStringLiteral("id"),
         {QStringLiteral("bahasa")}},
        {QStringLiteral("Turkish"), QStringLiteral("Türkçe"), QStringLiteral("tr"), {}},
        {QStringLiteral("Vietnamese"), QStringLiteral("Tiếng Việt"), QStringLiteral("vi"), {}},
        {QStringLiteral("Thai"), QStringLiteral("ไทย"), QStringLiteral("th"), {}},
        {QStringLiteral("Polish"), QStringLiteral("Polski"), QStringLiteral("pl"), {}},
        {QStringLiteral("Swedish"), QStringLiteral("Svenska"), QStringLiteral("sv"), {}},
        {QStringLiteral("Nepali"), QStringLiteral("नेपाली"), QStringLiteral("ne"), {}},
        {QStringLiteral("Sinhala"), QStringLiteral("සිංහල"), QStringLiteral("si"), {QStringLiteral("sinhalese")}},
    };
    return table;
}

const Language &Language::english() { return all().first(); }

std::optional<Language> Language::match(const QString &input) {
    const QString key = foldName(input);
    if (key.isEmpty())
        return std::nullopt;
    const QList<Language> &languages = all();
    const QList<Candidates> &folded = candidates();

    for (qsizetype i = 0; i < languages.size(); ++i)
        if (folded[i].all.contains(key))
            return languages[i];

    const QList<QStringView> keyCharacters = Unicode::graphemes(key);
    const qsizetype length = keyCharacters.size();
    if (length > 2) {
        for (qsizetype i = 0; i < languages.size(); ++i)
            if (folded[i].name.startsWith(key))
                return languages[i];
    }
    if (length < 4)
        return std::nullopt;

    // The distance is at least the difference of the lengths: a candidate whose length alone
    // puts it at the allowed distance or beyond, or no nearer than the best so far, can neither
    // match nor win, and isn't compared (a long pasted text then costs no comparison at all).
    const qsizetype allowed = length < 7 ? 2 : 3;
    qsizetype best = -1;
    qsizetype bestDistance = allowed;
    for (qsizetype i = 0; i < languages.size(); ++i) {
        for (qsizetype c = 0; c < folded[i].all.size(); ++c) {
            const QList<QStringView> &candidate = folded[i].characters[c];
            if (std::abs(candidate.size() - length) >= bestDistance)
                continue;
            const qsizetype d = distance(keyCharacters, candidate);
            if (d < bestDistance) { // strictly less: on a tie the earlier language stays
                bestDistance = d;
                best = i;
            }
        }
    }
    if (best >= 0)
        return languages[best];
    return std::nullopt;
}

QList<Language> Language::suggestions(const QString &input) {
    const QString key = foldName(input);
    if (key.isEmpty())
        return all();
    QList<Language> out;
    const QList<Language> &languages = all();
    const QList<Candidates> &folded = candidates();
    for (qsizetype i = 0; i < languages.size(); ++i)
        if (folded[i].name.startsWith(key) || folded[i].native.startsWith(key))
            out.append(languages[i]);
    if (out.isEmpty()) {
        if (const auto found = match(input))
            out.append(*found);
    }
    return out;
}

size_t qHash(const Language &language, size_t seed) {
    return qHashMulti(seed, language.name, language.native, language.code, language.aliases);
}
