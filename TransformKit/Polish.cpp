#include "TransformKit/Polish.h"

#include "DictationKit/PostProcessor.h"
#include "Unicode/Text.h"

namespace Polish {

QString title(Rule rule) {
    switch (rule) {
    case Rule::concise:
        return QStringLiteral("Make it more concise");
    case Rule::clarity:
        return QStringLiteral("Reword for clarity");
    case Rule::reorder:
        return QStringLiteral("Reorder for readability");
    case Rule::structure:
        return QStringLiteral("Add structure for readability");
    case Rule::tone:
        return QStringLiteral("Keep my tone");
    case Rule::mainPoint:
        return QStringLiteral("Lead with the main point");
    case Rule::impact:
        return QStringLiteral("Sharpen the wording");
    }
    return {};
}

const QSet<Rule> &defaultRules() {
    static const QSet<Rule> rules{Rule::concise, Rule::clarity, Rule::reorder, Rule::structure, Rule::tone};
    return rules;
}

QString Problem::description() const {
    switch (kind) {
    case Kind::empty:
        return QStringLiteral("Select some text first.");
    case Kind::tooLong:
        return QStringLiteral("That's ") + QString::number(words) +
               QStringLiteral(" words; transforms work on up to ") + QString::number(wordLimit.upperBound) + u'.';
    }
    return {};
}

qsizetype wordCount(const QString &text) {
    // Plain ASCII has no clusters longer than one unit except CR LF, which is white space like
    // its parts: units give the same runs, without the cluster walk.
    const QChar *units = text.constData();
    const qsizetype size = text.size();
    char16_t any = 0;
    for (qsizetype i = 0; i < size; ++i)
        any |= units[i].unicode();
    qsizetype words = 0;
    bool inWord = false;
    if (any < 0x80) {
        for (qsizetype i = 0; i < size; ++i) {
            const bool white = Unicode::isWhiteSpace(char32_t(units[i].unicode()));
            words += !white && !inWord;
            inWord = !white;
        }
        return words;
    }
    for (qsizetype i = 0; i < size;) {
        const qsizetype next = Unicode::nextGraphemeBoundary(text, i);
        const bool white = Unicode::isWhiteSpace(QStringView(text).sliced(i, next - i));
        words += !white && !inWord;
        inWord = !white;
        i = next;
    }
    return words;
}

std::optional<Problem> check(const QString &text) {
    const qsizetype n = wordCount(text);
    if (n == 0)
        return Problem::empty();
    if (n > wordLimit.upperBound)
        return Problem::tooLong(n);
    return std::nullopt;
}

namespace {

const QString fence = QStringLiteral("```");

// Unwraps <text>...</text> when something lies between the tags.
QString unwrapTextTags(const QString &t) {
    static const QString open = QStringLiteral("<text>");
    static const QString close = QStringLiteral("</text>");
    if (t.startsWith(open) && t.endsWith(close) && Unicode::graphemeCount(t) > open.size() + close.size())
        return Unicode::trimWhiteSpace(QStringView(t).mid(open.size(), t.size() - open.size() - close.size()));
    return t;
}

// Unwraps a code fence the model added, with its language tag or empty first line. A fence the
// original itself starts with is the user's and stays.
QString unwrapFence(const QString &t, const QString &trimmedOriginal) {
    if (!t.startsWith(fence) || !t.endsWith(fence) || trimmedOriginal.startsWith(fence))
        return t;
    // Three characters off each end, not three code units: a combining mark right after the
    // opening fence belongs to its last backtick and goes with it.
    const QList<qsizetype> bounds = Unicode::graphemeBoundaries(t);
    const qsizetype count = bounds.size() - 1;
    if (count <= 2 * fence.size())
        return t;
    const qsizetype from = bounds[fence.size()];
    const qsizetype to = bounds[count - fence.size()];
    QStringView inner = QStringView(t).mid(from, to - from);
    const qsizetype lineFeed = inner.indexOf(u'\n');
    if (lineFeed >= 0 && !inner.first(lineFeed).contains(u' '))
        inner = inner.mid(lineFeed + 1);
    return Unicode::trimWhiteSpace(inner);
}

// Removes one pair of wrapping quotes, unless the original starts with the same opening quote.
QString stripQuotes(const QString &t, QStringView open, QStringView close, const QString &trimmedOriginal) {
    if (t.isEmpty())
        return t;
    const QList<qsizetype> bounds = Unicode::graphemeBoundaries(t);
    const qsizetype count = bounds.size() - 1;
    if (count < 2)
        return t;
    const QStringView first = QStringView(t).mid(bounds[0], bounds[1] - bounds[0]);
    const QStringView last = QStringView(t).mid(bounds[count - 1], bounds[count] - bounds[count - 1]);
    if (first != open || last != close)
        return t;
    if (!trimmedOriginal.isEmpty() && trimmedOriginal.startsWith(open))
        return t;
    return t.mid(bounds[1], bounds[count - 1] - bounds[1]);
}

} // namespace

std::optional<QString> finish(const QString &reply, const QString &original) {
    const QString trimmedOriginal = Unicode::trimWhiteSpace(original);

    QString t = Unicode::trimWhiteSpace(reply);
    t = unwrapTextTags(t);
    t = unwrapFence(t, trimmedOriginal);
    t = stripQuotes(t, u"\"", u"\"", trimmedOriginal);
    t = stripQuotes(t, u"\u201C", u"\u201D", trimmedOriginal);
    t = PostProcessor::removeEmDashes(t);

    if (Unicode::trimWhiteSpace(t).isEmpty())
        return std::nullopt;

    // The selection's outer white space goes back around the result, so a selection that ended in
    // a line break still does. The trailing run never reaches back into the leading one.
    const QList<QStringView> chars = Unicode::graphemes(original);
    qsizetype lead = 0;
    while (lead < chars.size() && Unicode::isWhiteSpace(chars[lead]))
        ++lead;
    qsizetype trail = chars.size();
    while (trail > lead && Unicode::isWhiteSpace(chars[trail - 1]))
        --trail;
    QString leading;
    for (qsizetype i = 0; i < lead; ++i)
        leading += chars[i];
    QString trailing;
    for (qsizetype i = trail; i < chars.size(); ++i)
        trailing += chars[i];
    return leading + t + trailing;
}

QString emptyReplyDescription() { return QStringLiteral("The rewrite came back empty; your text is unchanged."); }

} // namespace Polish
