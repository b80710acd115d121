#include "Tavlo/RtfText.h"

#include "Unicode/CodePage.h"
#include "Unicode/Text.h"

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

struct Group {
    bool skipped = false;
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
                    text(QChar(char16_t(c)));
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
    void text(QStringView s) {
        if (!skipping())
            m_out.append(s);
    }

    // Code-page bytes wait until the run ends, so double-byte pages see their pairs.
    void byte(char c) {
        if (!skipping())
            m_bytes.append(c);
    }
    bool flush() {
        if (m_bytes.isEmpty())
            return true;
        const std::optional<QString> decoded = Unicode::decodeCodePage(m_bytes, m_codePage);
        m_bytes.clear();
        if (!decoded)
            return false;
        m_out.append(*decoded);
        return true;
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
            if (!m_groups.empty())
                m_groups.back().skipped = true;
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
        if (name == QLatin1StringView("par") || name == QLatin1StringView("line"))
            text(QChar(u'\n'));
        else if (name == QLatin1StringView("tab"))
            text(QChar(u'\t'));
        return true;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    std::vector<Group> m_groups;
    int m_codePage = 1252;
    int m_pendingSkip = 0;
    QByteArray m_bytes;
    QString m_out;
};

} // namespace

std::optional<QString> read(const QByteArray &document) { return Reader(document).run(); }

} // namespace RtfText
