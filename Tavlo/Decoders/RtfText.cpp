#include "Tavlo/Decoders/RtfText.h"

#include "Unicode/CodePage.h"
#include "Unicode/Text.h"

#include <QHash>
#include <QLatin1StringView>

#include <array>
#include <vector>

namespace RtfText {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Destinations whose text is not part of the document's body.
bool isSkippedDestination(QLatin1StringView word) {
    static constexpr std::array<QLatin1StringView, 8> skipped = {
        QLatin1StringView("fonttbl"), QLatin1StringView("colortbl"), QLatin1StringView("stylesheet"),
        QLatin1StringView("info"),    QLatin1StringView("pict"),     QLatin1StringView("object"),
        QLatin1StringView("header"),  QLatin1StringView("footer"),
    };
    for (QLatin1StringView name : skipped)
        if (word == name)
            return true;
    return false;
}

// The Windows code page of a font's character set (\fcharsetN); 0 where the document's own
// code page (\ansicpg) stands: the ANSI and default sets, and those with no converter here.
int charsetCodePage(qint64 charset) {
    static constexpr std::array<std::pair<int, int>, 15> pages = {{
        {128, 932},  // Shift JIS
        {129, 949},  // Hangul
        {134, 936},  // GB 2312
        {136, 950},  // Big5
        {161, 1253}, // Greek
        {162, 1254}, // Turkish
        {163, 1258}, // Vietnamese
        {177, 1255}, // Hebrew
        {178, 1256}, // Arabic
        {186, 1257}, // Baltic
        {204, 1251}, // Cyrillic
        {222, 874},  // Thai
        {238, 1250}, // Central European
        {254, 437},  // PC 437
        {255, 437},  // OEM
    }};
    for (const auto &[set, page] : pages)
        if (set == charset)
            return page;
    return 0;
}

// The characters of the symbol control words.
std::optional<QChar> symbol(QLatin1StringView word) {
    static constexpr std::array<std::pair<QLatin1StringView, char16_t>, 7> symbols = {{
        {QLatin1StringView("emdash"), u'\u2014'},
        {QLatin1StringView("endash"), u'\u2013'},
        {QLatin1StringView("lquote"), u'\u2018'},
        {QLatin1StringView("rquote"), u'\u2019'},
        {QLatin1StringView("ldblquote"), u'\u201c'},
        {QLatin1StringView("rdblquote"), u'\u201d'},
        {QLatin1StringView("bullet"), u'\u2022'},
    }};
    for (const auto &[name, c] : symbols)
        if (word == name)
            return QChar(c);
    return std::nullopt;
}

struct Group {
    bool skipped = false;
    // inside the font table, where \f starts a font's definition
    bool fontTable = false;
    // the font of the text (\fN); -1 for the document's default font
    qint64 font = -1;
    // how many characters stand in for a Unicode escape (\ucN)
    int unicodeSkip = 1;
};

class Reader {
public:
    explicit Reader(const QByteArray &document) : m_data(document.constData()), m_size(document.size()) {}

    std::optional<QString> run() {
        if (!QByteArray::fromRawData(m_data, m_size).startsWith("{\\rtf"))
            return std::nullopt;
        bool closed = false;
        while (m_pos < m_size && !closed) {
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                if (!flush())
                    return std::nullopt;
                m_pendingSkip = 0;
                if (int(m_groups.size()) >= maxDepth)
                    return std::nullopt;
                Group inner = m_groups.empty() ? Group{} : m_groups.back();
                m_groups.push_back(inner);
            } else if (c == '}') {
                ++m_pos;
                if (!flush())
                    return std::nullopt;
                m_pendingSkip = 0;
                if (m_groups.empty())
                    return std::nullopt;
                m_groups.pop_back();
                closed = m_groups.empty();
            } else if (c == '\\') {
                if (!control())
                    return std::nullopt;
            } else if (c == '\r' || c == '\n') {
                // line breaks in the source mean nothing
                ++m_pos;
            } else {
                ++m_pos;
                if (consumeSkip())
                    continue;
                if (static_cast<unsigned char>(c) >= 0x80)
                    byte(c);
                else if (!flush())
                    return std::nullopt;
                else if (c != '\0')
                    plainRun();
            }
        }
        if (!closed)
            return std::nullopt;
        // Only white space (and the NUL some writers end with) may follow the document.
        for (; m_pos < m_size; ++m_pos) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0')
                return std::nullopt;
        }
        return Unicode::replaceLoneSurrogates(std::move(m_out));
    }

private:
    bool skipping() const { return !m_groups.empty() && m_groups.back().skipped; }

    // One character after a Unicode escape that only stands in for it.
    bool consumeSkip() {
        if (m_pendingSkip <= 0)
            return false;
        --m_pendingSkip;
        return true;
    }

    void text(QChar c) {
        if (!skipping())
            m_out.append(c);
    }
    // The character just read and the plain ones after it, appended at once: most of a
    // document is such runs.
    void plainRun() {
        const qsizetype start = m_pos - 1;
        while (m_pos < m_size && isPlain(m_data[m_pos]))
            ++m_pos;
        if (!skipping())
            m_out.append(QLatin1StringView(m_data + start, m_pos - start));
    }
    static bool isPlain(char c) {
        return c != '{' && c != '}' && c != '\\' && c != '\r' && c != '\n' && c != '\0' &&
               static_cast<unsigned char>(c) < 0x80;
    }

    // Code-page bytes wait until the run ends, so double-byte pages see their pairs.
    void byte(char c) {
        if (!skipping())
            m_bytes.append(c);
    }
    bool flush() {
        if (m_bytes.isEmpty())
            return true;
        const bool decoded = m_decoder.appendTo(m_out, m_bytes, codePage());
        m_bytes.clear();
        return decoded;
    }

    // The code page of the current font, else the document's.
    int codePage() const {
        const qint64 font = m_groups.empty() || m_groups.back().font < 0 ? m_defaultFont : m_groups.back().font;
        const int page = m_fontCodePages.value(font);
        return page > 0 ? page : m_codePage;
    }

    bool control() {
        ++m_pos; // the backslash
        if (m_pos >= m_size)
            return false;
        const char c = m_data[m_pos];
        if (isLetter(c))
            return word();
        ++m_pos;
        if (c == '\'') {
            if (m_pos + 2 > m_size)
                return false;
            const int high = hexValue(m_data[m_pos]);
            const int low = hexValue(m_data[m_pos + 1]);
            if (high < 0 || low < 0)
                return false;
            m_pos += 2;
            if (!consumeSkip())
                byte(char(high * 16 + low));
            return true;
        }
        if (c == '*') {
            if (!m_groups.empty())
                m_groups.back().skipped = true;
            return true;
        }
        if (consumeSkip())
            return true;
        if (!flush())
            return false;
        switch (c) {
        case '{':
        case '}':
        case '\\':
            text(QChar(char16_t(c)));
            break;
        case '~':
            text(QChar(u'\u00a0'));
            break;
        case '_':
            text(QChar(u'\u2011'));
            break;
        case '\r':
        case '\n':
            // an escaped line break is a paragraph mark
            text(QChar(u'\n'));
            break;
        default:
            // \- (optional hyphen) and the other symbols show nothing
            break;
        }
        return true;
    }

    bool word() {
        const qsizetype start = m_pos;
        while (m_pos < m_size && isLetter(m_data[m_pos]))
            ++m_pos;
        if (m_pos - start > maxWordLength)
            return false;
        const QLatin1StringView name(m_data + start, m_pos - start);
        std::optional<qint64> parameter;
        if (m_pos < m_size && (m_data[m_pos] == '-' || isDigit(m_data[m_pos]))) {
            const bool negative = m_data[m_pos] == '-';
            if (negative)
                ++m_pos;
            const qsizetype digitsStart = m_pos;
            qint64 value = 0;
            while (m_pos < m_size && isDigit(m_data[m_pos])) {
                if (m_pos - digitsStart >= maxParameterDigits)
                    return false;
                value = value * 10 + (m_data[m_pos] - '0');
                ++m_pos;
            }
            if (m_pos == digitsStart)
                return false;
            parameter = negative ? -value : value;
        }
        if (m_pos < m_size && m_data[m_pos] == ' ')
            ++m_pos; // the word's delimiter

        if (name == QLatin1StringView("bin")) {
            const qint64 length = parameter.value_or(0);
            if (length < 0 || length > m_size - m_pos)
                return false;
            m_pos += length;
            consumeSkip();
            return true;
        }
        if (isSkippedDestination(name)) {
            if (!m_groups.empty()) {
                m_groups.back().skipped = true;
                m_groups.back().fontTable = m_groups.back().fontTable || name == QLatin1StringView("fonttbl");
            }
            return true;
        }
        if (!m_groups.empty() && m_groups.back().fontTable) {
            // A font's definition: its number, then its character set or code page.
            if (name == QLatin1StringView("f") && parameter)
                m_definedFont = *parameter;
            else if (name == QLatin1StringView("fcharset") && parameter && m_definedFont &&
                     !m_fontCodePages.contains(*m_definedFont))
                m_fontCodePages.insert(*m_definedFont, charsetCodePage(*parameter));
            else if (name == QLatin1StringView("cpg") && parameter && m_definedFont && *parameter > 0 &&
                     *parameter <= 65535)
                m_fontCodePages.insert(*m_definedFont, int(*parameter)); // an explicit page wins
            return true;
        }
        if (name == QLatin1StringView("deff") && parameter) {
            m_defaultFont = *parameter;
            return true;
        }
        if (name == QLatin1StringView("ansicpg")) {
            if (!parameter || *parameter <= 0 || *parameter > 65535)
                return false;
            m_codePage = int(*parameter);
            return true;
        }
        if (name == QLatin1StringView("uc")) {
            if (!parameter || *parameter < 0 || *parameter > 16)
                return false;
            if (!m_groups.empty())
                m_groups.back().unicodeSkip = int(*parameter);
            return true;
        }
        if (name == QLatin1StringView("u")) {
            if (!parameter || *parameter < -32768 || *parameter > 65535)
                return false;
            if (consumeSkip())
                return true;
            if (!flush())
                return false;
            const qint64 unit = *parameter < 0 ? *parameter + 65536 : *parameter;
            // A pair of surrogate escapes is joined by the string itself; a lone one is replaced
            // when the text is done.
            text(QChar(char16_t(unit)));
            m_pendingSkip = m_groups.empty() ? 1 : m_groups.back().unicodeSkip;
            return true;
        }
        if (consumeSkip())
            return true;
        if (!flush())
            return false;
        if (name == QLatin1StringView("f")) {
            if (parameter && !m_groups.empty())
                m_groups.back().font = *parameter;
        } else if (name == QLatin1StringView("par") || name == QLatin1StringView("line") ||
                   name == QLatin1StringView("page") || name == QLatin1StringView("sect")) {
            text(QChar(u'\n'));
        } else if (name == QLatin1StringView("tab")) {
            text(QChar(u'\t'));
        } else if (name == QLatin1StringView("cell") || name == QLatin1StringView("nestcell")) {
            // cells apart by a tab; the row's end turns the last one into its line break
            text(QChar(u'\t'));
            if (!skipping())
                m_cellEnd = m_out.size();
        } else if (name == QLatin1StringView("row") || name == QLatin1StringView("nestrow")) {
            if (!skipping() && m_cellEnd == m_out.size() && m_out.endsWith(u'\t'))
                m_out.back() = u'\n';
            else
                text(QChar(u'\n'));
        } else if (const std::optional<QChar> c = symbol(name)) {
            text(*c);
        }
        return true;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    std::vector<Group> m_groups;
    int m_codePage = 1252;
    qint64 m_defaultFont = -1;
    std::optional<qint64> m_definedFont;
    QHash<qint64, int> m_fontCodePages; // a font's code page, 0 for the document's
    qsizetype m_cellEnd = -1;
    int m_pendingSkip = 0;
    QByteArray m_bytes;
    Unicode::CodePageDecoder m_decoder;
    QString m_out;
};

} // namespace

std::optional<QString> read(const QByteArray &document) { return Reader(document).run(); }

} // namespace RtfText
