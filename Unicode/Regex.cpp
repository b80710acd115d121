#include "Unicode/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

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
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(reinterpret_cast<const char16_t *>(pattern.utf16()),
                                                      int32_t(pattern.size())),
                                   flags, parseError, status));
    if (U_FAILURE(status)) {
        m_error = QString::fromLatin1(u_errorName(status)) + QStringLiteral(" at offset ") +
                  QString::number(parseError.offset);
        return;
    }
    m_pattern = std::make_shared<const Compiled>(Compiled{std::move(compiled)});
}

bool Regex::matchesWhole(const QString &text) const {
    if (!m_pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(subject, status));
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}

bool Regex::contains(const QString &text) const { return find(text).has_value(); }

std::optional<Regex::Match> Regex::find(const QString &text, qsizetype from) const {
    if (!m_pattern || from > text.size())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(subject, status));
    if (U_FAILURE(status))
        return std::nullopt;
    if (!matcher->find(int64_t(from), status) || U_FAILURE(status))
        return std::nullopt;
    return makeMatch(*matcher, text);
}

QList<Regex::Match> Regex::findAll(const QString &text) const {
    QList<Match> matches;
    if (!m_pattern)
        return matches;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(subject, status));
    if (U_FAILURE(status))
        return matches;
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

QString Regex::replaceTemplate(const QString &text, const QString &constantTemplate) const {
    if (!m_pattern)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = alias(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->pattern->matcher(subject, status));
    if (U_FAILURE(status))
        return text;
    const icu::UnicodeString result = matcher->replaceAll(alias(constantTemplate), status);
    if (U_FAILURE(status))
        return text;
    return toQString(result);
}
