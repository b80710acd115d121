#include "DictationKit/Replacements.h"

#include "Unicode/Regex.h"
#include "Unicode/Text.h"

#include <QHash>

#include <memory>
#include <mutex>
#include <optional>

#include <algorithm>

namespace Replacements {

namespace {

// The expression matches with full case folding ("STRASSE" matches "straße"), so a match is
// looked up by its normalized form first and by the folded one only when that misses: two rules
// whose keys differ but fold alike ("straße", "strasse") both keep firing.
QString foldedKey(const QString &key) { return Unicode::fold(key, Unicode::CaseFold); }

// Blanks and punctuation around a whole utterance ("My address." is the cue "my address").
// Tested one code point at a time from each end, so a long run inside the text costs nothing.
bool isFrame(QStringView codePoint) {
    static const Regex frame(QStringLiteral("[\\p{White_Space}\\p{P}]"));
    return frame.matchesWhole(codePoint.toString());
}

QString stripFrame(const QString &text) {
    const QStringView view(text);
    qsizetype start = 0;
    qsizetype end = view.size();
    auto width = [&](qsizetype i) {
        return view[i].isHighSurrogate() && i + 1 < view.size() && view[i + 1].isLowSurrogate() ? 2 : 1;
    };
    while (start < end && isFrame(view.mid(start, width(start))))
        start += width(start);
    while (end > start) {
        qsizetype i = end - 1;
        if (i > start && view[i].isLowSurrogate() && view[i - 1].isHighSurrogate())
            --i;
        if (!isFrame(view.mid(i, end - i)))
            break;
        end = i;
    }
    return text.mid(start, end - start);
}

// One alternative of the expression: the key's words as literals, either apostrophe for "'",
// any run of white space between words.
QString alternative(const QString &key) {
    QStringList words;
    for (const QString &word : key.split(u' ')) {
        QStringList pieces;
        for (const QString &piece : word.split(u'\''))
            pieces.append(Unicode::escapePattern(piece));
        words.append(pieces.join(QStringLiteral("['\\x{2019}]")));
    }
    return words.join(QStringLiteral("\\s+"));
}

} // namespace

namespace {

// ASCII lower-cases the same in the root locale as anywhere: a letter A-Z becomes a-z, nothing
// else changes. Spares the case mapping's copies for the usual spoken form; none for other text.
std::optional<QString> asciiLower(const QString &text) {
    bool upper = false;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    if (!upper)
        return text;
    QString out = text;
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return out;
}

} // namespace

QString normalized(const QString &text) {
    std::optional<QString> ascii = asciiLower(text);
    QString lower = ascii ? std::move(*ascii) : Unicode::toLower(text);
    lower.replace(QChar(0x2019), QLatin1Char('\''));

    QString out;
    out.reserve(lower.size());
    const QStringView view(lower);
    qsizetype wordStart = -1;
    auto flush = [&](qsizetype end) {
        if (wordStart < 0)
            return;
        if (!out.isEmpty())
            out += u' ';
        out += view.mid(wordStart, end - wordStart);
        wordStart = -1;
    };
    for (qsizetype i = 0; i < view.size();) {
        qsizetype len = 1;
        char32_t c = view[i].unicode();
        if (view[i].isHighSurrogate() && i + 1 < view.size() && view[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(view[i], view[i + 1]);
            len = 2;
        }
        if (Unicode::isWhiteSpace(c))
            flush(i);
        else if (wordStart < 0)
            wordStart = i;
        i += len;
    }
    flush(view.size());
    return out;
}

namespace {

// What a rule set compiles to: the lookup tables, the keys longest first with their
// alternatives, and the expressions compiled for the keys that could occur in recent texts. A
// dictionary of a thousand rules is rebuilt only when the rules change, and a set of keys seen
// before needs no new expression.
struct Compiled {
    struct Key {
        QStringList pieces; // each must appear in the folded text for the key to occur
        QString alternative;
    };

    QHash<QString, QString> table;  // normalized key -> written, the first rule for a key
    QHash<QString, QString> folded; // folded key -> written, the first rule for a folded key
    QList<Key> keys;                // longest first

    const QString *find(const QString &matched) const {
        const QString key = normalized(matched);
        if (const auto it = table.constFind(key); it != table.constEnd())
            return &*it;
        if (const auto it = folded.constFind(foldedKey(key)); it != folded.constEnd())
            return &*it;
        return nullptr;
    }

    // The expression for the keys at `indices` (in `keys` order); nothing when it doesn't compile.
    std::shared_ptr<const Regex> expressionFor(const QList<qsizetype> &indices) const {
        {
            const std::lock_guard lock(mutex);
            for (qsizetype i = 0; i < recent.size(); ++i) {
                if (recent[i].first == indices) {
                    auto found = recent[i].second;
                    recent.move(i, 0);
                    return found;
                }
            }
        }
        QStringList alternatives;
        alternatives.reserve(indices.size());
        for (const qsizetype index : indices)
            alternatives.append(keys[index].alternative);
        // Case-insensitive only inside the group: building the case closure of the neighbour
        // classes costs ICU milliseconds. The closure adds a single character to them, U+0345 (it
        // folds to a Greek iota), so the classes name it themselves.
        auto expression = std::make_shared<const Regex>(QStringLiteral("(?<![\\p{L}\\p{N}'\\x{2019}\\x{345}])(?i:") +
                                                        alternatives.join(u'|') +
                                                        QStringLiteral(")(?![\\p{L}\\p{N}'\\x{2019}\\x{345}])"));
        std::shared_ptr<const Regex> result = expression->isValid() ? expression : nullptr;
        const std::lock_guard lock(mutex);
        recent.prepend({indices, result});
        while (recent.size() > 8)
            recent.removeLast();
        return result;
    }

    mutable std::mutex mutex;
    mutable QList<std::pair<QList<qsizetype>, std::shared_ptr<const Regex>>> recent;
};

std::shared_ptr<const Compiled> compile(const QList<Rule> &rules) {
    auto compiled = std::make_shared<Compiled>();
    QStringList keys; // in rule order
    for (const Rule &rule : rules) {
        const QString key = normalized(rule.spoken);
        if (key.isEmpty() || compiled->table.contains(key))
            continue;
        compiled->table.insert(key, rule.written);
        compiled->folded.insert(foldedKey(key), rule.written); // keeps the first for a folded key
        keys.append(key);
    }

    // Longest first, so where several keys could match at one place the longest wins.
    QList<std::pair<qsizetype, QString>> sorted;
    sorted.reserve(keys.size());
    for (const QString &key : keys)
        sorted.append({Unicode::graphemeCount(key), key});
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    compiled->keys.reserve(sorted.size());
    for (const auto &entry : sorted) {
        // The expression matches with case folding, which goes code point by code point, so
        // each piece of a key, folded, must appear in the folded text.
        QStringList pieces;
        for (const QString &word : entry.second.split(u' '))
            for (const QString &piece : word.split(u'\''))
                if (!piece.isEmpty())
                    pieces.append(Unicode::fold(piece, Unicode::CaseFold));
        compiled->keys.append({pieces, alternative(entry.second)});
    }
    return compiled;
}
std::shared_ptr<const Compiled> compiledFor(const QList<Rule> &rules) {
    static std::mutex mutex;
    static QList<Rule> lastRules;
    static std::shared_ptr<const Compiled> last;
    {
        const std::lock_guard lock(mutex);
        if (last && lastRules == rules)
            return last;
    }
    // compiled outside the lock: another thread's rules need not wait for these
    std::shared_ptr<const Compiled> compiled = compile(rules);
    const std::lock_guard lock(mutex);
    lastRules = rules;
    last = compiled;
    return compiled;
}

} // namespace

QString apply(const QString &text, const QList<Rule> &rules) {
    if (rules.isEmpty())
        return text;
    const std::shared_ptr<const Compiled> compiled = compiledFor(rules);
    if (compiled->table.isEmpty())
        return text;

    if (const QString *whole = compiled->find(stripFrame(text)))
        return *whole;

    // Keys that cannot occur are left out: a dictionary of any size usually has few in one
    // dictation, and a short expression runs fast. Pieces shared by many keys are looked for once.
    const QString foldedText = Unicode::fold(text, Unicode::CaseFold);
    QHash<QString, bool> present;
    auto occurs = [&](const QString &piece) {
        auto it = present.constFind(piece);
        if (it == present.constEnd())
            it = present.insert(piece, foldedText.contains(piece));
        return *it;
    };
    QList<qsizetype> indices;
    for (qsizetype i = 0; i < compiled->keys.size(); ++i)
        if (std::all_of(compiled->keys[i].pieces.cbegin(), compiled->keys[i].pieces.cend(), occurs))
            indices.append(i);
    if (indices.isEmpty())
        return text;
    const std::shared_ptr<const Regex> expression = compiled->expressionFor(indices);
    if (!expression)
        return text;

    QString out;
    qsizetype copied = 0;
    for (const Regex::Match &match : expression->findAll(text)) {
        const QString *found = compiled->find(match.captured());
        if (!found)
            continue; // left as it is; copied with the next gap
        if (out.isEmpty())
            out.reserve(text.size());
        out += QStringView(text).mid(copied, match.start() - copied);
        out += *found;
        copied = match.end();
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace Replacements
