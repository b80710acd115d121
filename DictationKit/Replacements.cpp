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

QString normalized(const QString &text) {
    QString lower = Unicode::toLower(text);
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

// What a rule set compiles to: the lookup tables and one expression for all keys. Building the
// expression for a dictionary of a thousand rules costs far more than running it, so the last
// rule set's is kept until the rules change.
struct Compiled {
    QHash<QString, QString> table;  // normalized key -> written, the first rule for a key
    QHash<QString, QString> folded; // folded key -> written, the first rule for a folded key
    std::optional<Regex> expression;

    const QString *find(const QString &matched) const {
        const QString key = normalized(matched);
        if (const auto it = table.constFind(key); it != table.constEnd())
            return &*it;
        if (const auto it = folded.constFind(foldedKey(key)); it != folded.constEnd())
            return &*it;
        return nullptr;
    }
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
    if (keys.isEmpty())
        return compiled;

    // Longest first, so where several keys could match at one place the longest wins.
    QList<std::pair<qsizetype, QString>> sorted;
    sorted.reserve(keys.size());
    for (const QString &key : keys)
        sorted.append({Unicode::graphemeCount(key), key});
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    QStringList alternatives;
    alternatives.reserve(sorted.size());
    for (const auto &entry : sorted)
        alternatives.append(alternative(entry.second));
    // Case-insensitive only inside the group: building the case closure of the neighbour classes
    // costs ICU milliseconds. The closure adds a single character to them, U+0345 (it folds to a
    // Greek iota), so the classes name it themselves.
    Regex expression(QStringLiteral("(?<![\\p{L}\\p{N}'\\x{2019}\\x{345}])(?i:") + alternatives.join(u'|') +
                     QStringLiteral(")(?![\\p{L}\\p{N}'\\x{2019}\\x{345}])"));
    if (expression.isValid())
        compiled->expression = std::move(expression);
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
    if (!compiled->expression)
        return text;

    QString out;
    qsizetype copied = 0;
    for (const Regex::Match &match : compiled->expression->findAll(text)) {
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
