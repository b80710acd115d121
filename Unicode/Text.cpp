#include "Unicode/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace {

icu::UnicodeString alias(QStringView text) {
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString &s) {
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// One character break iterator per thread: they are not thread-safe and costly to create.
icu::BreakIterator *characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    return iterator.get();
}

} // namespace

namespace Unicode {

QList<qsizetype> graphemeBoundaries(QStringView text) {
    QList<qsizetype> bounds;
    bounds.reserve(text.size() + 1);
    qsizetype i = 0;
    while (i < text.size()) {
        bounds.append(i);
        i = nextGraphemeBoundary(text, i);
    }
    bounds.append(text.size());
    return bounds;
}

qsizetype detail::nextGraphemeBoundaryIcu(QStringView text, qsizetype offset) {
    const qsizetype n = text.size();
    // No rule joins a BMP character of cluster class Other to an ASCII neighbour (a CR before
    // excepted), on either side, nor to another of its class (every rule that joins two
    // characters needs one of another class: an extending mark, a joiner, a Hangul jamo, a
    // regional indicator, a prepended or a spacing mark): the dashes, quotes and accented letters
    // of everyday text, and whole words of Cyrillic, Greek or Chinese.
    const char16_t a = text[offset].unicode();
    const char16_t b = text[offset + 1].unicode();
    const auto plain = [](char16_t u) {
        return !QChar::isSurrogate(u) && u_getIntPropertyValue(u, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
    };
    if ((a < 0x80 && a != u'\r' && plain(b)) || ((b < 0x80 || plain(b)) && plain(a)))
        return offset + 1;
    // without ICU's data: code points
    const qsizetype codePointEnd = (text[offset].isHighSurrogate() && offset + 2 <= n) ? offset + 2 : offset + 1;
    icu::BreakIterator *it = characterIterator();
    if (!it)
        return codePointEnd;
    // Only the neighbourhood matters; a cluster is short, but take a generous window so long
    // emoji sequences and combining runs stay whole.
    const qsizetype windowEnd = std::min(n, offset + 256);
    // The window is read in place: given as a UnicodeString, it would be copied into the
    // iterator's own character iterator on every call (an allocation and up to 256 units).
    UErrorCode status = U_ZERO_ERROR;
    UText window = UTEXT_INITIALIZER;
    utext_openUChars(&window, reinterpret_cast<const UChar *>(text.utf16()) + offset, windowEnd - offset, &status);
    it->setText(&window, status);
    if (U_FAILURE(status))
        return codePointEnd;
    const int32_t next = it->following(0);
    // the iterator keeps no pointer into the text once this returns
    UErrorCode cleared = U_ZERO_ERROR;
    UText none = UTEXT_INITIALIZER;
    utext_openUChars(&none, nullptr, 0, &cleared);
    it->setText(&none, cleared);
    utext_close(&none);
    utext_close(&window);
    if (next == icu::BreakIterator::DONE)
        return windowEnd;
    return offset + next;
}

QList<QStringView> graphemes(QStringView text) {
    QList<QStringView> out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype next = nextGraphemeBoundary(text, i);
        out.append(text.mid(i, next - i));
        i = next;
    }
    return out;
}

qsizetype graphemeCount(QStringView text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i = nextGraphemeBoundary(text, i))
        ++count;
    return count;
}

bool detail::isLetterIcu(char32_t c) { return u_isalpha(UChar32(c)); }
bool detail::isWhiteSpaceIcu(char32_t c) { return u_isUWhiteSpace(UChar32(c)); }
bool isNumber(char32_t c) { return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }
bool isUpperCase(char32_t c) { return u_isUUppercase(UChar32(c)); }
bool isLowerCase(char32_t c) { return u_isULowercase(UChar32(c)); }
bool isCased(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_CASED); }
bool isSpaceOrTab(char32_t c) { return c == U'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR; }
bool isEmoji(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI); }
bool isEmojiPresentation(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION); }

bool isNumber(QStringView cluster) { return !cluster.isEmpty() && isNumber(firstCodePoint(cluster)); }
bool isUpperCase(QStringView cluster) { return !cluster.isEmpty() && isUpperCase(firstCodePoint(cluster)); }
bool isLowerCase(QStringView cluster) { return !cluster.isEmpty() && isLowerCase(firstCodePoint(cluster)); }
bool isSpaceOrTab(QStringView cluster) { return !cluster.isEmpty() && isSpaceOrTab(firstCodePoint(cluster)); }
bool isLineFeed(QStringView cluster) { return cluster.size() == 1 && cluster[0] == u'\n'; }

QString toUpper(QStringView text) {
    icu::UnicodeString s(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
    s.toUpper(icu::Locale::getRoot());
    return toQString(s);
}

QString toLower(QStringView text) {
    icu::UnicodeString s(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
    s.toLower(icu::Locale::getRoot());
    return toQString(s);
}

bool isCased(QStringView cluster) {
    if (cluster.isEmpty())
        return false;
    const char32_t first = firstCodePoint(cluster);
    if (cluster.size() == QChar::requiresSurrogates(first) + 1)
        return isCased(first);
    return toUpper(cluster) != cluster || toLower(cluster) != cluster;
}

QString upperFirst(QStringView text) {
    if (text.isEmpty())
        return {};
    const qsizetype first = nextGraphemeBoundary(text, 0);
    return toUpper(text.left(first)) + text.mid(first).toString();
}

QString lowerFirst(QStringView text) {
    if (text.isEmpty())
        return {};
    const qsizetype first = nextGraphemeBoundary(text, 0);
    return toLower(text.left(first)) + text.mid(first).toString();
}

QString fold(QStringView text, int options) {
    // ASCII alone has nothing to decompose or strip, and full case folding only lowers A to Z:
    // most dictated text, folded on every pass of the text rules.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        QString out = text.toString();
        if (options & CaseFold) {
            QChar *const chars = out.data();
            for (qsizetype i = 0; i < out.size(); ++i)
                if (chars[i].unicode() >= u'A' && chars[i].unicode() <= u'Z')
                    chars[i] = QChar(char16_t(chars[i].unicode() + (u'a' - u'A')));
        }
        return out;
    }
    icu::UnicodeString s(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
    if (options & DiacriticFold) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString decomposed = nfd->normalize(s, status);
            if (U_SUCCESS(status)) {
                icu::UnicodeString stripped;
                for (int32_t i = 0; i < decomposed.length();) {
                    const UChar32 c = decomposed.char32At(i);
                    if (u_charType(c) != U_NON_SPACING_MARK)
                        stripped.append(c);
                    i += U16_LENGTH(c);
                }
                s = stripped;
            }
        }
    }
    if (options & CaseFold)
        s.foldCase(U_FOLD_CASE_DEFAULT);
    if (options & DiacriticFold) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2 *nfcInstance = icu::Normalizer2::getNFCInstance(status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString composed = nfcInstance->normalize(s, status);
            if (U_SUCCESS(status))
                s = composed;
        }
    }
    return toQString(s);
}

QString nfc(QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.toString();
    const icu::UnicodeString out = n->normalize(alias(text), status);
    return U_SUCCESS(status) ? toQString(out) : text.toString();
}

namespace {
// The (start, end) of `text` without the code points `pred` takes at either end.
template <typename Pred> std::pair<qsizetype, qsizetype> trimBounds(QStringView text, Pred pred) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto codePointAt = [&](qsizetype i, qsizetype &len) -> char32_t {
        if (i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            len = 2;
            return QChar::surrogateToUcs4(text[i], text[i + 1]);
        }
        len = 1;
        return text[i].unicode();
    };
    while (start < end) {
        qsizetype len = 1;
        if (!pred(codePointAt(start, len)))
            break;
        start += len;
    }
    while (end > start) {
        qsizetype len = 1;
        qsizetype i = end - 1;
        if (i > start && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --i;
        if (!pred(codePointAt(i, len)))
            break;
        end = i;
    }
    return {start, end};
}

template <typename Pred> QString trimBy(QStringView text, Pred pred) {
    const auto [start, end] = trimBounds(text, pred);
    return text.mid(start, end - start).toString();
}

// The same for a whole string: handed back shared when nothing is trimmed, trimmed in the
// memory it has when nobody else holds it.
template <typename Pred> QString trimBy(QString text, Pred pred) {
    const auto [start, end] = trimBounds(QStringView(text), pred);
    if (start == 0 && end == text.size())
        return text;
    if (!text.isDetached())
        return text.mid(start, end - start);
    text.truncate(end);
    text.remove(0, start);
    return text;
}

bool spaceOrTab(char32_t c) { return isSpaceOrTab(c); }
bool whiteSpace(char32_t c) { return isWhiteSpace(c); }

} // namespace

QString trimSpacesAndTabs(QStringView text) { return trimBy(text, spaceOrTab); }
QString trimSpacesAndTabs(QString text) { return trimBy(std::move(text), spaceOrTab); }
QString trimWhiteSpace(QStringView text) { return trimBy(text, whiteSpace); }
QString trimWhiteSpace(QString text) { return trimBy(std::move(text), whiteSpace); }
QString trimCharacters(QStringView text, QStringView characters) {
    // Compared as code points: a string made from one code point would lose U+FEFF as a
    // byte-order mark and then match everything. A lone surrogate in the set stands for itself,
    // as it does in the text (toUcs4 would make it U+FFFD).
    QList<char32_t> set;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (characters[i].isHighSurrogate() && i + 1 < characters.size() && characters[i + 1].isLowSurrogate()) {
            set.append(QChar::surrogateToUcs4(characters[i], characters[i + 1]));
            ++i;
        } else {
            set.append(characters[i].unicode());
        }
    }
    return trimBy(text, [&set](char32_t c) { return set.contains(c); });
}

QString replaceLoneSurrogates(QString text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto lone = [&](qsizetype at) {
        const QChar c = text.at(at);
        if (c.isHighSurrogate())
            return at + 1 >= n || !text.at(at + 1).isLowSurrogate();
        return c.isLowSurrogate() && (at == 0 || !text.at(at - 1).isHighSurrogate());
    };
    while (i < n && !lone(i))
        ++i;
    if (i == n)
        return text; // well formed: handed back as it came
    for (; i < n; ++i) {
        if (lone(i))
            text[i] = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

QString escapePattern(QStringView literal) {
    QString out;
    out.reserve(literal.size() * 2);
    for (qsizetype i = 0; i < literal.size(); ++i) {
        const QChar ch = literal[i];
        const char16_t u = ch.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) {
            out += ch;
        } else if (u >= 0x20 && u < 0x7f) {
            out += u'\\';
            out += ch;
        } else {
            char32_t cp = u;
            if (ch.isHighSurrogate() && i + 1 < literal.size() && literal[i + 1].isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(ch, literal[i + 1]);
                ++i;
            }
            out += QStringLiteral("\\x{") + QString::number(quint32(cp), 16) + u'}';
        }
    }
    return out;
}

} // namespace Unicode
