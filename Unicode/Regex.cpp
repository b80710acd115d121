#include "Unicode/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <utility>

namespace {

// ICU reads the QString's UTF-16 buffer in place; no copy.
icu::UnicodeString alias(const QString &text) {
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString &s) {
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

Regex::Match makeMatch(const icu::RegexMatcher &matcher, const QString &text) {
    Regex::Match match;
    match.subject = text;
    UErrorCode status = U_ZERO_ERROR;
    const int count = matcher.groupCount();
    match.groups.reserve(count + 1);
    for (int g = 0; g <= count; ++g) {
        status = U_ZERO_ERROR;
        const int32_t s = matcher.start(g, status);
        const int32_t e = matcher.end(g, status);
        match.groups.append({s, e});
    }
    return match;
}

} // namespace

struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;

    // A matcher over `subject`, which must outlive it; none when ICU refused.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString &subject) const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> made(pattern->matcher(subject, status));
        if (U_FAILURE(status))
            return nullptr;
        return made;
    }
};

QString Regex::Match::captured(int group) const {
    if (!hasGroup(group))
        return {};
    return subject.mid(start(group), end(group) - start(group));
}

Regex::Regex(const QString &pattern, int options) : m_source(pattern) {
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Multiline)
        flags |= UREGEX_MULTILINE;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString(reinterpret_cast<const char16_t *>(pattern.utf16()), int32_t(pattern.size())), flags,
        parseError, status));
    if (U_FAILURE(status)) {
        m_error = QString::fromLatin1(u_errorName(status)) + QStringLiteral(" at offset ") +
                  QString::number(parseError.offset);
        return;
    }
    m_pattern = std::make_shared<const Compiled>(Compiled{std::move(compiled)});
}

bool Regex::matchesWhole(const QString &text) const {
    const icu::UnicodeString subject = alias(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = m_pattern ? m_pattern->matcher(subject) : nullptr;
    UErrorCode status = U_ZERO_ERROR;
    return matcher && matcher->matches(status) && U_SUCCESS(status);
}

bool Regex::contains(const QString &text) const { return find(text).has_value(); }

std::optional<Regex::Match> Regex::find(const QString &text, qsizetype from) const {
    if (from > text.size())
        return std::nullopt;
    const icu::UnicodeString subject = alias(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = m_pattern ? m_pattern->matcher(subject) : nullptr;
    if (!matcher)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->find(int64_t(from), status) || U_FAILURE(status))
        return std::nullopt;
    return makeMatch(*matcher, text);
}

QList<Regex::Match> Regex::findAll(const QString &text) const {
    QList<Match> matches;
    const icu::UnicodeString subject = alias(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = m_pattern ? m_pattern->matcher(subject) : nullptr;
    if (!matcher)
        return matches;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status))
        matches.append(makeMatch(*matcher, text));
    return matches;
}

QString Regex::replace(const QString &text, const std::function<QString(const Match &)> &replacement) const {
    const QList<Match> matches = findAll(text);
    if (matches.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    for (const Match &m : matches) {
        out += QStringView(text).mid(last, m.start() - last);
        out += replacement(m);
        last = m.end();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString Regex::replaceLiteral(const QString &text, const QString &literal) const {
    return replace(text, [&literal](const Match &) { return literal; });
}

QString Regex::replaceLiteralAtCandidates(const QString &text, const QString &literal,
                                          const std::function<qsizetype(QStringView, qsizetype)> &candidate) const {
    const icu::UnicodeString subject = alias(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = m_pattern ? m_pattern->matcher(subject) : nullptr;
    if (!matcher)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const QStringView view(text);
    QString out;
    bool replaced = false;
    qsizetype copied = 0; // text before this offset is in `out` already
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype at = candidate(view, from);
        if (at < 0 || at > text.size())
            break;
        at = std::max(at, from);
        status = U_ZERO_ERROR;
        // lookingAt() resets the region to the whole text, so the match is anchored at `at` and
        // sees everything around it
        if (matcher->lookingAt(int64_t(at), status) && U_SUCCESS(status)) {
            const qsizetype end = matcher->end(status);
            if (U_SUCCESS(status) && end > at) {
                if (!replaced) {
                    out.reserve(text.size());
                    replaced = true;
                }
                out += view.mid(copied, at - copied);
                out += literal;
                copied = end;
                from = end;
                continue;
            }
        }
        from = at + 1;
    }
    if (!replaced)
        return text;
    out += view.mid(copied);
    return out;
}

namespace {

// A replacement template cut into literal text and group references, read as ICU reads one:
// "$n" takes as many digits as the pattern's group count has. Escapes and named groups are
// left to ICU.
struct TemplatePiece {
    QString literal;
    int group = -1; // -1 for a literal piece
};

std::optional<QList<TemplatePiece>> parseTemplate(QStringView tmpl, int groupCount) {
    int maxDigits = 1;
    for (int g = groupCount; g >= 10; g /= 10)
        ++maxDigits;
    QList<TemplatePiece> pieces;
    QString literal;
    for (qsizetype i = 0; i < tmpl.size(); ++i) {
        const QChar c = tmpl[i];
        if (c == u'\\')
            return std::nullopt;
        if (c != u'$') {
            literal += c;
            continue;
        }
        int group = 0;
        int digits = 0;
        while (digits < maxDigits && i + 1 < tmpl.size() && tmpl[i + 1] >= u'0' && tmpl[i + 1] <= u'9') {
            group = group * 10 + (tmpl[++i].unicode() - u'0');
            ++digits;
        }
        if (digits == 0 || group > groupCount)
            return std::nullopt; // "${name}" or a group that is not there: let ICU judge it
        if (!literal.isEmpty())
            pieces.append({std::exchange(literal, QString()), -1});
        pieces.append({QString(), group});
    }
    if (!literal.isEmpty())
        pieces.append({literal, -1});
    return pieces;
}

} // namespace

QString Regex::replaceTemplate(const QString &text, const QString &constantTemplate) const {
    const icu::UnicodeString subject = alias(text);
    const std::unique_ptr<icu::RegexMatcher> matcher = m_pattern ? m_pattern->matcher(subject) : nullptr;
    if (!matcher)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const std::optional<QList<TemplatePiece>> pieces = parseTemplate(constantTemplate, matcher->groupCount());
    if (!pieces) {
        const icu::UnicodeString result = matcher->replaceAll(alias(constantTemplate), status);
        return U_FAILURE(status) ? text : toQString(result);
    }
    // Built straight into one QString, and the text itself handed back when nothing matched:
    // on long texts the copies cost more than the matching.
    const QStringView view(text);
    QString out;
    qsizetype copied = 0;
    bool replaced = false;
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (!replaced) {
            out.reserve(text.size() + constantTemplate.size());
            replaced = true;
        }
        const qsizetype start = matcher->start(status);
        out += view.mid(copied, start - copied);
        for (const TemplatePiece &piece : *pieces) {
            if (piece.group < 0) {
                out += piece.literal;
                continue;
            }
            const int32_t gs = matcher->start(piece.group, status);
            const int32_t ge = matcher->end(piece.group, status);
            if (gs >= 0)
                out += view.mid(gs, ge - gs);
        }
        copied = matcher->end(status);
    }
    if (U_FAILURE(status) || !replaced)
        return text;
    out += view.mid(copied);
    return out;
}
