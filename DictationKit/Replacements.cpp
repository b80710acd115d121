#include "DictationKit/Replacements.h"

#include "Unicode/Regex.h"
#include "Unicode/Text.h"

#include <QHash>

#include <algorithm>

namespace Replacements {

namespace {

// The form a spoken text is looked up by. Normalizing lower-cases, but the expression matches
// with full case folding ("STRASSE" matches "straße"), so the lookup folds as well: whatever the
// expression finds is then also found in the table.
QString lookupKey(const QString &text) { return Unicode::fold(normalized(text), Unicode::CaseFold); }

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

QString apply(const QString &text, const QList<Rule> &rules) {
    QHash<QString, QString> table;
    QStringList keys; // in rule order
    for (const Rule &rule : rules) {
        const QString key = lookupKey(rule.spoken);
        if (key.isEmpty() || table.contains(key))
            continue;
        table.insert(key, rule.written);
        keys.append(key);
    }
    if (table.isEmpty())
        return text;

    const auto whole = table.constFind(lookupKey(stripFrame(text)));
    if (whole != table.constEnd())
        return *whole;

    // Longest first, so where several keys could match at one place the longest wins. Keys that
    // cannot occur are left out: the expression matches with case folding, which goes code point
    // by code point, so each piece of a key must appear in the folded text. A dictionary of tens
    // of entries usually has few in one dictation, and a short expression compiles and runs fast.
    const QString foldedText = Unicode::fold(text, Unicode::CaseFold);
    auto mayOccur = [&foldedText](const QString &key) {
        for (const QString &word : key.split(u' '))
            for (const QString &piece : word.split(u'\''))
                if (!foldedText.contains(piece))
                    return false;
        return true;
    };
    QList<std::pair<qsizetype, QString>> sorted;
    sorted.reserve(keys.size());
    for (const QString &key : keys)
        if (mayOccur(key))
            sorted.append({Unicode::graphemeCount(key), key});
    if (sorted.isEmpty())
        return text;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    QStringList alternatives;
    alternatives.reserve(sorted.size());
    for (const auto &entry : sorted)
        alternatives.append(alternative(entry.second));
    // Case-insensitive only inside the group: building the case closure of the neighbour classes
    // costs ICU milliseconds on every call. The closure adds a single character to them, U+0345
    // (it folds to a Greek iota), so the classes name it themselves.
    const Regex expression(QStringLiteral("(?<![\\p{L}\\p{N}'\\x{2019}\\x{345}])(?i:") + alternatives.join(u'|') +
                           QStringLiteral(")(?![\\p{L}\\p{N}'\\x{2019}\\x{345}])"));
    if (!expression.isValid())
        return text;

    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (const Regex::Match &match : expression.findAll(text)) {
        const auto found = table.constFind(lookupKey(match.captured()));
        if (found == table.constEnd())
            continue; // left as it is; copied with the next gap
        out += QStringView(text).mid(copied, match.start() - copied);
        out += *found;
        copied = match.end();
    }
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace Replacements
