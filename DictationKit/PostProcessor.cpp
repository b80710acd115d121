#include "DictationKit/PostProcessor.h"

#include "Unicode/Regex.h"
#include "Unicode/Text.h"

namespace PostProcessor {

const QSet<QString> &hesitations() {
    static const QSet<QString> words = {
        QStringLiteral("um"), QStringLiteral("umm"), QStringLiteral("uh"),  QStringLiteral("uhh"),
        QStringLiteral("uhm"), QStringLiteral("er"),  QStringLiteral("erm"), QStringLiteral("hmm"),
        QStringLiteral("mm"), QStringLiteral("ah"),
    };
    return words;
}

namespace {

bool isOpeningMark(QStringView ch) {
    return ch == u"\"" || ch == u"'" || ch == u"\u201C" || ch == u"\u2018" || ch == u"(" || ch == u"-";
}

bool isHesitation(QStringView word) {
    // every hesitation word is short; spare the case mapping for the rest
    if (word.size() > 4)
        return false;
    return hesitations().contains(Unicode::toLower(word));
}

} // namespace

QString removeHesitations(const QString &text) {
    const QStringView view(text);
    const qsizetype n = view.size();
    QString out;
    out.reserve(n);
    bool capitaliseNext = false;
    bool sentenceStart = true;

    qsizetype i = 0;
    while (i < n) {
        const qsizetype charEnd = Unicode::nextGraphemeBoundary(view, i);
        const QStringView ch = view.mid(i, charEnd - i);
        if (!Unicode::isLetter(ch)) {
            out += ch;
            i = charEnd;
            if (ch == u"." || ch == u"!" || ch == u"?" || Unicode::isLineFeed(ch)) {
                sentenceStart = true;
            } else if (Unicode::isWhiteSpace(ch) || isOpeningMark(ch)) {
                // both flags unchanged
            } else {
                capitaliseNext = false;
                sentenceStart = false;
            }
            continue;
        }

        // a word: the longest run of letters and apostrophes
        qsizetype wordEnd = charEnd;
        while (wordEnd < n) {
            const qsizetype next = Unicode::nextGraphemeBoundary(view, wordEnd);
            const QStringView c = view.mid(wordEnd, next - wordEnd);
            if (!Unicode::isLetter(c) && c != u"'")
                break;
            wordEnd = next;
        }
        const QStringView word = view.mid(i, wordEnd - i);
        QStringView next;
        if (wordEnd < n)
            next = view.mid(wordEnd, Unicode::nextGraphemeBoundary(view, wordEnd) - wordEnd);

        const bool survives = !isHesitation(word) || next == u"-" || (!next.isEmpty() && Unicode::isNumber(next));
        if (survives) {
            if (capitaliseNext)
                out += Unicode::upperFirst(word);
            else
                out += word;
            capitaliseNext = false;
            sentenceStart = false;
            i = wordEnd;
            continue;
        }

        i = wordEnd;
        if (next == u",") {
            i += next.size();
            if (i < n) {
                const qsizetype after = Unicode::nextGraphemeBoundary(view, i);
                if (view.mid(i, after - i) == u" ")
                    i = after;
            }
        } else if (next == u" ") {
            i += 1;
        }
        if (out.endsWith(QStringLiteral(", ")))
            out.replace(out.size() - 2, 2, QStringLiteral(" "));
        capitaliseNext = capitaliseNext || sentenceStart;
    }

    while (out.contains(QStringLiteral("  ")))
        out.replace(QStringLiteral("  "), QStringLiteral(" "));
    out.replace(QStringLiteral(" ,"), QStringLiteral(","));
    out.replace(QStringLiteral(" ."), QStringLiteral("."));
    out.replace(QStringLiteral(" !"), QStringLiteral("!"));
    out.replace(QStringLiteral(" ?"), QStringLiteral("?"));
    return Unicode::trimSpacesAndTabs(out);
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

    static const Regex lineOpening(QStringLiteral("(?m)^([ \\t]*)[\u2014\u2013][ \\t]*"));
    // The two blank-led rules are written so that every branch starts with a blank or an em dash
    // ("[ \t]*X" as "[ \t]+X|X", tried in the same order): ICU then skips straight to candidate
    // positions instead of trying a match at every character. No template refers to a group.
    static const Regex lineEnd(
        QStringLiteral("(?:[ \\t]+(?:\u2014|[ \\t]\u2013)|\u2014|[ \\t]\u2013)[ \\t]*(?=\\n|$)"));
    static const Regex afterMark(QStringLiteral("([,;:.!?])[ \\t]*(\u2014|[ \\t]\u2013[ \\t])[ \\t]*"));
    static const Regex anyDash(
        QStringLiteral("(?:[ \\t]+(?:\u2014|[ \\t]\u2013[ \\t])|\u2014|[ \\t]\u2013[ \\t])[ \\t]*"));
    static const Regex commaBeforeMark(QStringLiteral(",\\s*([,.;:!?])"));

    return mapProse(text, [](const QString &prose) {
        QString s = lineOpening.replaceTemplate(prose, QStringLiteral("$1- "));
        s = lineEnd.replaceTemplate(s, QString());
        s = afterMark.replaceTemplate(s, QStringLiteral("$1 "));
        s = anyDash.replaceTemplate(s, QStringLiteral(", "));
        s = commaBeforeMark.replaceTemplate(s, QStringLiteral("$1"));
        return s;
    });
}

QString mapProse(const QString &text, const std::function<QString(const QString &)> &transform) {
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

QString clean(const QString &text) { return removeEmDashes(spaceAfterSentence(removeHesitations(text))); }

} // namespace PostProcessor
