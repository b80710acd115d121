#include "DictationKit/StyleFormatter.h"

#include "DictationKit/PostProcessor.h"
#include "Unicode/Regex.h"
#include "Unicode/Text.h"

#include <QList>
#include <QStringView>

namespace StyleFormatter {

const QSet<QString> &greetings() {
    static const QSet<QString> words = {
        QStringLiteral("hey"),   QStringLiteral("hi"),     QStringLiteral("hello"), QStringLiteral("yo"),
        QStringLiteral("hiya"),  QStringLiteral("ok"),     QStringLiteral("okay"),  QStringLiteral("yeah"),
        QStringLiteral("yes"),   QStringLiteral("no"),     QStringLiteral("so"),    QStringLiteral("well"),
        QStringLiteral("oh"),    QStringLiteral("thanks"), QStringLiteral("sure"),  QStringLiteral("cool"),
        QStringLiteral("great"), QStringLiteral("nice"),
    };
    return words;
}

const QSet<QString> &titleAbbreviations() {
    static const QSet<QString> words = {
        QStringLiteral("mr"),  QStringLiteral("mrs"), QStringLiteral("ms"), QStringLiteral("dr"), QStringLiteral("st"),
        QStringLiteral("vs"),  QStringLiteral("etc"), QStringLiteral("jr"), QStringLiteral("sr"), QStringLiteral("inc"),
        QStringLiteral("ltd"), QStringLiteral("co"),  QStringLiteral("no"),
    };
    return words;
}

namespace {

// Characters after which a sentence start is still pending: quotes, brackets and list markers.
bool isOpeningMark(QStringView ch) {
    return ch == u"\"" || ch == u"'" || ch == u"\u201C" || ch == u"\u2018" || ch == u"(" || ch == u"-" || ch == u"*" ||
           ch == u"\u2022";
}

bool isSentenceEnd(QStringView ch) { return ch == u"." || ch == u"!" || ch == u"?" || Unicode::isLineFeed(ch); }

// Lines end at a line feed only; a CR LF is a single character and does not split.
QStringList splitAtLineFeeds(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

QString dropGreetingComma(const QString &line) {
    static const Regex greeting(QStringLiteral("^(\\s*(?:[-*\u2022]\\s+|\\d+\\.\\s+)?)([A-Za-z]+),\\s"));
    const auto match = greeting.find(line);
    if (!match)
        return line;
    const qsizetype end = match->end();
    if (end >= line.size() || !Unicode::isLetter(QStringView(line).mid(end)))
        return line;
    // the word is what is left of the whole matched text, not the captured letters: a digit of
    // another script or a leading line separator or form feed stays part of it, and no greeting
    const QString word =
        Unicode::toLower(Unicode::trimCharacters(Unicode::trimSpacesAndTabs(match->captured()), u",-*\u2022"
                                                                                                u"0123456789. "));
    if (!greetings().contains(word))
        return line;
    QString out = line;
    out.remove(match->end(2), 1); // the comma right after the word
    return out;
}

QString dropFinalPeriod(const QString &line) {
    const QString trimmed = Unicode::trimSpacesAndTabs(line);
    if (!trimmed.endsWith(u'.') || trimmed.endsWith(QStringLiteral("..")) || endsWithAbbreviation(trimmed))
        return line;
    QString out = line;
    out.remove(out.lastIndexOf(u'.'), 1);
    return out;
}

} // namespace

bool endsWithAbbreviation(const QString &text) {
    const QList<QStringView> chars = Unicode::graphemes(text);
    qsizetype end = chars.size();
    while (end > 0 && Unicode::isWhiteSpace(chars[end - 1]))
        --end;
    qsizetype start = end;
    while (start > 0 && !Unicode::isWhiteSpace(chars[start - 1]))
        --start;
    // the last word without its final character
    QString word;
    for (qsizetype i = start; i + 1 < end; ++i)
        word += chars[i];
    return word.contains(u'.') || titleAbbreviations().contains(Unicode::toLower(word));
}

QString lessPunctuation(const QString &text) {
    QStringList lines = splitAtLineFeeds(text);
    for (QString &line : lines)
        line = dropFinalPeriod(dropGreetingComma(line));
    return lines.join(u'\n');
}

QString lowercaseStarts(const QString &text) {
    const QList<QStringView> chars = Unicode::graphemes(text);
    QString out;
    out.reserve(text.size());
    bool sentenceStart = true;
    qsizetype i = 0;
    while (i < chars.size()) {
        const QStringView ch = chars[i];
        if (sentenceStart && Unicode::isLetter(ch)) {
            qsizetype end = i + 1;
            while (end < chars.size() && (Unicode::isLetter(chars[end]) || chars[end] == u"'"))
                ++end;
            QString word;
            bool innerCapital = false;
            for (qsizetype k = i; k < end; ++k) {
                word += chars[k];
                if (k > i && Unicode::isLetter(chars[k]) && Unicode::isUpperCase(chars[k]))
                    innerCapital = true;
            }
            const qsizetype apostrophe = word.indexOf(u'\'');
            const bool isI = QStringView(word).left(apostrophe < 0 ? word.size() : apostrophe) == u"I";
            out += (isI || innerCapital) ? word : Unicode::lowerFirst(word);
            sentenceStart = false;
            i = end;
            continue;
        }
        out += ch;
        if (isSentenceEnd(ch))
            sentenceStart = true;
        else if (Unicode::isWhiteSpace(ch) || isOpeningMark(ch))
            ; // a sentence start is still pending
        else
            sentenceStart = sentenceStart && Unicode::isNumber(ch);
        ++i;
    }
    return out;
}

QString exclaim(const QString &text) {
    const QList<QStringView> chars = Unicode::graphemes(text);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const QStringView ch = chars[i];
        if (ch != u".") {
            out += ch;
            continue;
        }
        const bool endsHere = i + 1 == chars.size() || Unicode::isWhiteSpace(chars[i + 1]);
        const bool afterWord = i > 0 && (Unicode::isLetter(chars[i - 1]) || chars[i - 1] == u")" ||
                                         chars[i - 1] == u"\"" || chars[i - 1] == u"'");
        bool sentenceEnd = endsHere && afterWord;
        if (sentenceEnd) {
            qsizetype start = i;
            while (start > 0 && !Unicode::isWhiteSpace(chars[start - 1]))
                --start;
            QString word;
            for (qsizetype k = start; k < i; ++k)
                word += chars[k];
            sentenceEnd = !word.contains(u'.') && !titleAbbreviations().contains(Unicode::toLower(word));
        }
        out += sentenceEnd ? QStringView(u"!") : ch;
    }
    return out;
}

QString apply(WritingTone tone, const QString &text) {
    switch (tone) {
    case WritingTone::formal:
        return text;
    case WritingTone::casual:
        return PostProcessor::mapProse(text, [](const QString &prose) { return lessPunctuation(prose); });
    case WritingTone::veryCasual:
        return PostProcessor::mapProse(text,
                                       [](const QString &prose) { return lowercaseStarts(lessPunctuation(prose)); });
    case WritingTone::excited:
        return PostProcessor::mapProse(text, [](const QString &prose) { return exclaim(prose); });
    }
    return text;
}

} // namespace StyleFormatter
