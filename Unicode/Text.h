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
qsizetype nextGraphemeBoundary(QStringView text, qsizetype offset);

// ---- character properties of a cluster, taken from its first code point ----

char32_t firstCodePoint(QStringView cluster);
bool isLetter(QStringView cluster);     // general category L
bool isWhiteSpace(QStringView cluster); // White_Space, line breaks included
bool isNumber(QStringView cluster);     // any numeric type
bool isUpperCase(QStringView cluster);  // Uppercase property
bool isSpaceOrTab(QStringView cluster); // space separators (Zs) and the tab, no line breaks
bool isLineFeed(QStringView cluster);   // exactly U+000A (a CRLF cluster is not)

bool isLetter(char32_t c);
bool isWhiteSpace(char32_t c);
bool isNumber(char32_t c);
bool isUpperCase(char32_t c);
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

QString trimSpacesAndTabs(QStringView text);   // line breaks stay
QString trimWhiteSpace(QStringView text);      // all Unicode white space, line breaks included
QString trimCharacters(QStringView text, QStringView characters); // any of `characters`, both ends

// ---- regular expressions ----

// Literal text as an ICU pattern that matches exactly that text: every character that is not a
// letter or digit is escaped (\x{...} for non-ASCII), so no user text can change the pattern.
QString escapePattern(QStringView literal);

} // namespace Unicode
