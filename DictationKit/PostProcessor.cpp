#include "DictationKit/PostProcessor.h"

#include "Unicode/Regex.h"
#include "Unicode/Text.h"

namespace PostProcessor {

const QSet<QString> &hesitations() {
    static const QSet<QString> words = {
        QStringLiteral("um"),  QStringLiteral("umm"), QStringLiteral("uh"),  QStringLiteral("uhh"),
        QStringLiteral("uhm"), QStringLiteral("er"),  QStringLiteral("erm"), QStringLiteral("hmm"),
        QStringLiteral("mm"),  QStringLiteral("ah"),
    };
    return words;
}

namespace {

bool isOpeningMark(char16_t c) {
    return c == u'"' || c == u'\'' || c == u'\u201C' || c == u'\u2018' || c == u'(' || c == u'-';
}

bool isHesitation(QStringView word) {
    // every hesitation word is short; spare the case mapping for the rest
    if (word.size() > 4)
        return false;
    char16_t lower[4];
    for (qsizetype k = 0; k < word.size(); ++k) {
        const char16_t c = word[k].unicode();
        if (c >= 0x80) // root-locale lower-casing for anything beyond ASCII
            return hesitations().contains(Unicode::toLower(word));
        lower[k] = (c >= u'A' && c <= u'Z') ? char16_t(c + 0x20) : c;
    }
    return hesitations().contains(QString::fromRawData(reinterpret_cast<const QChar *>(lower), word.size()));
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Where a match of "[ \t]*X..." could start, X beginning with a dash: at the blanks just before
// the next dash at or after `from`, or at the dash itself.
qsizetype blankLedDash(QStringView text, qsizetype from) {
    qsizetype dash = from;
    while (dash < text.size() && text[dash] != u'\u2014' && text[dash] != u'\u2013')
        ++dash;
    if (dash == text.size())
        return -1;
    qsizetype start = dash;
    while (start > from && isBlank(text[start - 1]))
        --start;
    return start;
}

// The five dash rules on one prose run, in order.
QString dashRules(const QString &prose) {
    static const Regex lineOpening(QStringLiteral("(?m)^([ \\t]*)[\u2014\u2013][ \\t]*"));
    static const Regex lineEnd(QStringLiteral("[ \\t]*(\u2014|[ \\t]\u2013)[ \\t]*(?=\\n|$)"));
    static const Regex afterMark(QStringLiteral("([,;:.!?])[ \\t]*(\u2014|[ \\t]\u2013[ \\t])[ \\t]*"));
    static const Regex anyDash(QStringLiteral("[ \\t]*(\u2014|[ \\t]\u2013[ \\t])[ \\t]*"));
    static const Regex commaBeforeMark(QStringLiteral(",\\s*([,.;:!?])"));

    QString s = lineOpening.replaceTemplate(prose, QStringLiteral("$1- "));
    // the two blank-led rules are tried only around dashes: trying them at every blank of a
    // long text is most of the cost of the whole cleanup
    s = lineEnd.replaceLiteralAtCandidates(s, QString(), blankLedDash);
    s = afterMark.replaceTemplate(s, QStringLiteral("$1 "));
    s = anyDash.replaceLiteralAtCandidates(s, QStringLiteral(", "), blankLedDash);
    s = commaBeforeMark.replaceTemplate(s, QStringLiteral("$1"));
    return s;
}

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiWordCharacter(QChar c) { return isAsciiLetter(c) || c == u'\''; }

// Whether clean() may cut the text between k - 1 and k and give each side the three steps on
// its own. The cut lies inside a word of ASCII letters, three letters from either side of it,
// and neither part is a hesitation word: then the hesitation walk keeps both parts as they are
// (its flags are cleared by the word either way, and no look at the text or the output around
// a dropped word reaches past three letters), the glued-sentence rule sees two letters before
// and after, and no dash rule matches a letter or looks past one.
bool isCut(QStringView text, qsizetype k) {
    if (k < 3 || k + 3 > text.size())
        return false;
    for (qsizetype j = k - 3; j < k + 3; ++j)
        if (!isAsciiLetter(text[j]))
            return false;
    qsizetype start = k - 3;
    while (start > 0 && isAsciiWordCharacter(text[start - 1]))
        --start;
    qsizetype end = k + 3;
    while (end < text.size() && isAsciiWordCharacter(text[end]))
        ++end;
    // beyond ASCII the word may go on (or a mark join its first letter): no cut there
    if ((start > 0 && text[start - 1].unicode() >= 0x80) || (end < text.size() && text[end].unicode() >= 0x80))
        return false;
    while (text[start] == u'\'') // an apostrophe before the first letter is not part of the word
        ++start;
    return !isHesitation(text.mid(start, k - start)) && !isHesitation(text.mid(k, end - k));
}

} // namespace

QString removeHesitations(const QString &text) {
    const QStringView view(text);
    const qsizetype n = view.size();
    QString out;
    out.reserve(n);
    // Kept text is not appended character by character: text[kept, i) is what the walk has
    // passed and keeps as it stands, added to `out` only when something else must follow it.
    qsizetype kept = 0;
    const auto flush = [&](qsizetype upTo) {
        out += view.mid(kept, upTo - kept);
        kept = upTo;
    };
    // the one UTF-16 unit of a single-unit character, else 0
    const auto single = [](QStringView ch) { return ch.size() == 1 ? ch[0].unicode() : char16_t(0); };
    bool capitaliseNext = false;
    bool sentenceStart = true;

    qsizetype i = 0;
    while (i < n) {
        const qsizetype charEnd = Unicode::nextGraphemeBoundary(view, i);
        const QStringView ch = view.mid(i, charEnd - i);
        if (!Unicode::isLetter(ch)) {
            i = charEnd;
            const char16_t c = single(ch);
            if (c == u'.' || c == u'!' || c == u'?' || c == u'\n') {
                sentenceStart = true;
            } else if (Unicode::isWhiteSpace(ch) || isOpeningMark(c)) {
                // both flags unchanged
            } else {
                capitaliseNext = false;
                sentenceStart = false;
            }
            continue;
        }

        // a word: the longest run of letters and apostrophes
        qsizetype wordEnd = charEnd;
        qsizetype nextEnd = charEnd; // end of the character after the word
        while (wordEnd < n) {
            nextEnd = Unicode::nextGraphemeBoundary(view, wordEnd);
            const QStringView c = view.mid(wordEnd, nextEnd - wordEnd);
            if (!Unicode::isLetter(c) && single(c) != u'\'')
                break;
            wordEnd = nextEnd;
        }
        const QStringView word = view.mid(i, wordEnd - i);
        const QStringView next = view.mid(wordEnd, nextEnd - wordEnd); // empty at the end

        const bool survives = !isHesitation(word) || single(next) == u'-' || Unicode::isNumber(next);
        if (survives) {
            if (capitaliseNext) {
                flush(i);
                out += Unicode::upperFirst(word);
                kept = wordEnd;
            }
            capitaliseNext = false;
            sentenceStart = false;
            i = wordEnd;
            continue;
        }

        flush(i);
        i = wordEnd;
        if (single(next) == u',') {
            i += 1;
            if (i < n && view[i] == u' ' && Unicode::nextGraphemeBoundary(view, i) == i + 1)
                i += 1;
        } else if (single(next) == u' ') {
            i += 1;
        }
        kept = i;
        if (out.endsWith(QStringLiteral(", ")))
            out.replace(out.size() - 2, 2, QStringLiteral(" "));
        capitaliseNext = capitaliseNext || sentenceStart;
    }
    flush(n);

    while (out.contains(QStringLiteral("  ")))
        out.replace(QStringLiteral("  "), QStringLiteral(" "));
    out.replace(QStringLiteral(" ,"), QStringLiteral(","));
    out.replace(QStringLiteral(" ."), QStringLiteral("."));
    out.replace(QStringLiteral(" !"), QStringLiteral("!"));
    out.replace(QStringLiteral(" ?"), QStringLiteral("?"));
    return Unicode::trimSpacesAndTabs(std::move(out));
}

QString spaceAfterSentence(const QString &text) {
    static const Regex glued(QStringLiteral("(?<=[a-z])([.!?])(?=[A-Z][A-Za-z])"));
    return glued.replaceTemplate(text, QStringLiteral("$1 "));
}

QString removeEmDashes(const QString &text) {
    const bool gate = text.contains(u'\u2014') || text.contains(QStringLiteral(" \u2013 ")) ||
                      text.contains(QStringLiteral("\n\u2013 ")) || text.startsWith(QStringLiteral("\u2013 "));
    if (!gate)
        return text;

    return mapProse(text, dashRules);
}

QString mapProse(const QString &text, const std::function<QString(const QString &)> &transform) {
    if (!text.contains(u'`'))
        return transform(text); // one prose run: the whole text, passed without a copy
    static const QString tripleFence = QStringLiteral("```");
    static const QString singleFence = QStringLiteral("`");
    const QStringView view(text);
    QString result;
    QString prose;
    qsizetype i = 0;
    while (i < view.size()) {
        // everything up to the next backtick is prose: take it whole
        const qsizetype tick = text.indexOf(u'`', i);
        if (tick < 0) {
            prose += view.mid(i);
            break;
        }
        prose += view.mid(i, tick - i);
        const QString &fence = view.mid(tick).startsWith(tripleFence) ? tripleFence : singleFence;
        const qsizetype close = text.indexOf(fence, tick + fence.size());
        if (close < 0) {
            // no closing fence: this backtick is prose
            prose += u'`';
            i = tick + 1;
            continue;
        }
        result += transform(prose);
        prose.clear();
        const qsizetype spanEnd = close + fence.size();
        result += view.mid(tick, spanEnd - tick);
        i = spanEnd;
    }
    result += transform(prose);
    return result;
}

QString clean(const QString &text) {
    // A long text goes through the three steps in pieces of a few thousand characters, cut
    // where no step can tell (see isCut): the intermediate texts stay small and in the cache,
    // and the result is the only long text made. Code spans pair backticks across the whole
    // text, and the dash gate on en dashes depends on what the first two steps leave, so a
    // text with either goes through whole.
    constexpr qsizetype pieceSize = 4096;
    const bool emDash = text.contains(u'\u2014');
    if (text.size() <= 2 * pieceSize || text.contains(u'`') || (!emDash && text.contains(u'\u2013'))) {
        QString s = removeHesitations(text);
        s = spaceAfterSentence(s);
        return removeEmDashes(s);
    }
    // Without backticks the whole text is one prose run; the gate holds exactly when an em dash
    // is there, since the first two steps neither add nor remove dashes.
    const auto steps = [emDash](const QString &piece) {
        QString s = removeHesitations(piece);
        s = spaceAfterSentence(s);
        return emDash ? dashRules(s) : s;
    };
    const QStringView view(text);
    QString out;
    out.reserve(text.size() + text.size() / 16);
    qsizetype start = 0;
    while (text.size() - start > 2 * pieceSize) {
        qsizetype cut = start + pieceSize;
        while (cut < text.size() && !isCut(view, cut))
            ++cut;
        if (cut >= text.size())
            break;
        out += steps(text.mid(start, cut - start));
        start = cut;
    }
    out += steps(start == 0 ? text : text.mid(start));
    return out;
}

} // namespace PostProcessor
