#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Unicode helpers on QString, with ICU semantics: grapheme clusters, character properties,
// root-locale case mapping, folding and trimming. Everything is pure and thread-safe.
namespace Unicode {

// ---- grapheme clusters ----

// Offsets (UTF-16 units) at which each extended grapheme cluster starts, plus text.size() at the end.
QList<qsizetype> graphemeBoundaries(QStringView text);
// The clusters themselves, as views into `text`.
QList<QStringView> graphemes(QStringView text);
// Number of user-perceived characters.
qsizetype graphemeCount(QStringView text);
// Offset of the cluster boundary after `offset` (text.size() at the end).
inline qsizetype nextGraphemeBoundary(QStringView text, qsizetype offset);

// ---- character properties of a cluster, taken from its first code point ----

inline char32_t firstCodePoint(QStringView cluster);
inline bool isLetter(QStringView cluster);     // general category L
inline bool isWhiteSpace(QStringView cluster); // White_Space, line breaks included
bool isNumber(QStringView cluster);            // any numeric type
bool isUpperCase(QStringView cluster);         // Uppercase property
bool isLowerCase(QStringView cluster);         // Lowercase property
// Changes under upper- or lower-casing: the Cased property for one code point, else a case
// mapping of the whole cluster that differs from it.
bool isCased(QStringView cluster);
bool isSpaceOrTab(QStringView cluster); // space separators (Zs) and the tab, no line breaks
bool isLineFeed(QStringView cluster);   // exactly U+000A (a CRLF cluster is not)

inline bool isLetter(char32_t c);
inline bool isWhiteSpace(char32_t c);
bool isNumber(char32_t c);
bool isUpperCase(char32_t c);
bool isLowerCase(char32_t c);
bool isCased(char32_t c);
bool isSpaceOrTab(char32_t c);
bool isEmoji(char32_t c);             // Emoji property
bool isEmojiPresentation(char32_t c); // Emoji_Presentation property

// ---- case mapping, always in the root locale (never the process locale) ----

QString toUpper(QStringView text);
QString toLower(QStringView text);
// The first grapheme upper- or lower-cased, the rest unchanged.
QString upperFirst(QStringView text);
QString lowerFirst(QStringView text);

// ---- folding and normalisation ----

enum FoldOption { CaseFold = 1, DiacriticFold = 2 };
// Case folding (full) and/or removal of combining marks after canonical decomposition.
QString fold(QStringView text, int options = CaseFold | DiacriticFold);
QString nfc(QStringView text);

// ---- trimming ----

QString trimSpacesAndTabs(QStringView text); // line breaks stay
QString trimWhiteSpace(QStringView text);    // all Unicode white space, line breaks included
// The same for a whole string: it comes back shared, without a copy, when nothing is trimmed,
// and a string nobody else holds (one moved in) is trimmed in place.
QString trimSpacesAndTabs(QString text);
QString trimWhiteSpace(QString text);
QString trimCharacters(QStringView text, QStringView characters); // any of `characters`, both ends

// ---- well-formed text ----

// Every unpaired surrogate code unit as U+FFFD, for text from outside (a JSON escape can carry
// one) that must be valid UTF-16 before it is pasted or kept. Handed back unchanged otherwise.
QString replaceLoneSurrogates(QString text);

// ---- regular expressions ----

// Literal text as an ICU pattern that matches exactly that text: every character that is not a
// letter or digit is escaped (\x{...} for non-ASCII), so no user text can change the pattern.
QString escapePattern(QStringView literal);

// ---- inline fast paths ----

namespace detail {
qsizetype nextGraphemeBoundaryIcu(QStringView text, qsizetype offset);
bool isLetterIcu(char32_t c);
bool isWhiteSpaceIcu(char32_t c);
} // namespace detail

inline qsizetype nextGraphemeBoundary(QStringView text, qsizetype offset) {
    const qsizetype n = text.size();
    if (offset + 1 >= n)
        return n;
    // Between two ASCII units there is always a cluster boundary, except inside CR LF; this
    // spares the break iterator for the common case.
    const char16_t a = text[offset].unicode();
    const char16_t b = text[offset + 1].unicode();
    if (a < 0x80 && b < 0x80 && !(a == u'\r' && b == u'\n'))
        return offset + 1;
    return detail::nextGraphemeBoundaryIcu(text, offset);
}

inline bool isLetter(char32_t c) {
    if (c < 0x80)
        return char32_t((c | 0x20) - U'a') < 26;
    return detail::isLetterIcu(c);
}

inline bool isWhiteSpace(char32_t c) {
    if (c < 0x80)
        return c == U' ' || (c >= U'\t' && c <= U'\r');
    return detail::isWhiteSpaceIcu(c);
}

inline char32_t firstCodePoint(QStringView cluster) {
    if (cluster.isEmpty())
        return 0;
    if (cluster.size() >= 2 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate())
        return QChar::surrogateToUcs4(cluster[0], cluster[1]);
    return cluster[0].unicode();
}

inline bool isLetter(QStringView cluster) { return !cluster.isEmpty() && isLetter(firstCodePoint(cluster)); }
inline bool isWhiteSpace(QStringView cluster) { return !cluster.isEmpty() && isWhiteSpace(firstCodePoint(cluster)); }

} // namespace Unicode
