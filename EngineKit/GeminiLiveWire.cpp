#include "EngineKit/GeminiLiveWire.h"

#include "Base/Json.h"
#include "Unicode/Text.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace GeminiLiveWire {

std::int16_t toPcm16(float sample) {
    if (std::isnan(sample))
        return 0;
    if (sample < 1.0f)
        return static_cast<std::int16_t>(std::max(sample, -1.0f) * 32767.0f);
    return 32767;
}

QString escape(const QString &value) {
    // Unreserved characters stay as they are anyway; these are the sub-delimiters and the
    // marks a query may hold, less '&', '=' and '+'.
    static const QByteArray keep = QByteArrayLiteral("!$'()*,;:@/?");
    return QString::fromLatin1(QUrl::toPercentEncoding(value, keep));
}

std::optional<QString> endpointOrigin(const QString &endpoint) {
    const QUrl url(endpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !(url.path().isEmpty() || url.path() == u"/"))
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    if (scheme == u"ws") {
        const QHostAddress address(host);
        const bool loopback =
            host.compare(u"localhost", Qt::CaseInsensitive) == 0 || (!address.isNull() && address.isLoopback());
        if (!loopback)
            return std::nullopt;
    } else if (scheme != u"wss") {
        return std::nullopt;
    }
    QString origin = scheme + QStringLiteral("://") + (host.contains(u':') ? u'[' + host + u']' : host);
    if (url.port() != -1)
        origin += u':' + QString::number(url.port());
    return origin;
}

namespace {

// The shortest run of a secret's characters that counts as a piece of it.
constexpr qsizetype shortestPiece = 12;

int hexValue(char16_t u) {
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// One character of a text, percent-decoded (a "%" and two hex digits of either case are that
// character) and case-folded (simple folding, so one code point stays one), with the range of
// the original text it came from. Comparing these keeps every position on the original text and
// every match on whole code points.
struct Folded {
    char32_t point;
    qsizetype begin, end;
};

// The character of `units` at `i`, percent-decoded and folded, and where the next one starts. A
// decoded escape is at most U+00FF, never half of a pair, so a pair is always two units of the
// text itself; a lone surrogate stays itself.
struct Decoded {
    char32_t point;
    qsizetype next;
};

Decoded decodeAt(const char16_t *units, qsizetype n, qsizetype i) {
    const char16_t unit = units[i];
    // (most of a text: ASCII, folded here without a table)
    if (unit < 0x80 && unit != u'%')
        return {unit >= u'A' && unit <= u'Z' ? char32_t(unit + 32) : char32_t(unit), i + 1};
    const int high = i + 2 < n && units[i] == u'%' ? hexValue(units[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(units[i + 2]) : -1;
    if (low >= 0)
        return {QChar::toCaseFolded(char32_t(high * 16 + low)), i + 3};
    if (QChar::isHighSurrogate(units[i]) && i + 1 < n && QChar::isLowSurrogate(units[i + 1]))
        return {QChar::toCaseFolded(QChar::surrogateToUcs4(units[i], units[i + 1])), i + 2};
    return {QChar::toCaseFolded(char32_t(units[i])), i + 1};
}

std::vector<Folded> foldedPoints(const QString &text) {
    std::vector<Folded> points;
    points.reserve(std::size_t(text.size()));
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const Decoded d = decodeAt(units, n, i);
        points.push_back({d.point, i, d.next});
        i = d.next;
    }
    return points;
}

std::vector<char32_t> pointsOf(const std::vector<Folded> &folded) {
    std::vector<char32_t> points;
    points.reserve(folded.size());
    for (const Folded &f : folded)
        points.push_back(f.point);
    return points;
}

// A hash of `shortestPiece` points from `at`, and how to roll it one point along: the candidates
// it finds are compared point by point, so a collision costs a comparison, never a wrong answer.
constexpr quint64 hashBase = 0x100000001b3;
constexpr quint64 hashDrop = [] {
    quint64 power = 1;
    for (qsizetype i = 1; i < shortestPiece; ++i)
        power *= hashBase;
    return power;
}();

quint64 windowHash(const char32_t *points) {
    quint64 hash = 0;
    for (qsizetype k = 0; k < shortestPiece; ++k)
        hash = hash * hashBase + points[k];
    return hash;
}

quint64 rolled(quint64 hash, char32_t out, char32_t in) { return (hash - out * hashDrop) * hashBase + in; }

// A secret decoded and folded, with the hash of every run of `shortestPiece` of its points, sorted
// with the run's start: a text is searched in one pass instead of against every start.
struct Piece {
    std::vector<char32_t> points;
    std::vector<std::pair<quint64, qsizetype>> windows;

    explicit Piece(std::vector<char32_t> p) : points(std::move(p)) {
        const qsizetype n = qsizetype(points.size());
        windows.reserve(std::size_t(n - shortestPiece + 1));
        quint64 hash = windowHash(points.data());
        for (qsizetype j = 0;; ++j) {
            windows.emplace_back(hash, j);
            if (j + shortestPiece >= n)
                break;
            hash = rolled(hash, points[j], points[j + shortestPiece]);
        }
        std::sort(windows.begin(), windows.end());
    }

    // The longest run of the text found anywhere in the secret that starts with `window` (the
    // text's last `shortestPiece` points, hashing to `hash`, ending at unit `windowEnd`), if it is
    // `shortestPiece` or longer: its length in points and the unit it ends at; none otherwise.
    std::optional<std::pair<qsizetype, qsizetype>>
    longestFrom(const char16_t *units, qsizetype n, const char32_t *window, qsizetype windowEnd, quint64 hash) const {
        const qsizetype m = qsizetype(points.size());
        std::optional<std::pair<qsizetype, qsizetype>> longest;
        auto found = std::lower_bound(windows.begin(), windows.end(), std::pair(hash, qsizetype(0)));
        for (; found != windows.end() && found->first == hash; ++found) {
            const qsizetype j = found->second;
            if (!std::equal(window, window + shortestPiece, points.begin() + j))
                continue;
            qsizetype k = shortestPiece;
            qsizetype at = windowEnd;
            while (at < n && j + k < m) {
                const Decoded d = decodeAt(units, n, at);
                if (d.point != points[std::size_t(j + k)])
                    break;
                ++k;
                at = d.next;
            }
            if (!longest || k > longest->first)
                longest = std::pair(k, at);
        }
        return longest;
    }
};

// Replaces every run of `shortestPiece` or more characters that, percent-decoded and compared
// case-insensitively, is a piece of a secret: a reason cut mid-token, a shortened echo or an
// encoding in other case still names the secret. From each position the longest such run is
// hidden, and the search goes on after it.
QString hidePieces(const QString &text, const QStringList &secrets, const QString &hidden) {
    std::vector<Piece> pieces;
    for (const QString &secret : secrets) {
        std::vector<char32_t> points = pointsOf(foldedPoints(secret));
        if (qsizetype(points.size()) >= shortestPiece &&
            std::none_of(pieces.begin(), pieces.end(), [&](const Piece &p) { return p.points == points; }))
            pieces.emplace_back(std::move(points));
    }
    if (pieces.empty())
        return text;
    // Only a window of `shortestPiece` characters of the secret can start a piece: the text is
    // decoded as it is read, and a window is looked up only where that many of them follow each
    // other (no copy of a long text, whose fresh pages would cost more than the search).
    std::vector<char32_t> alphabet;
    for (const Piece &piece : pieces)
        alphabet.insert(alphabet.end(), piece.points.begin(), piece.points.end());
    std::sort(alphabet.begin(), alphabet.end());
    alphabet.erase(std::unique(alphabet.begin(), alphabet.end()), alphabet.end());
    std::array<bool, 128> ascii{};
    for (const char32_t point : alphabet)
        if (point < 128)
            ascii[point] = true;
    const auto inSecret = [&](char32_t point) {
        return point < 128 ? ascii[point] : std::binary_search(alphabet.begin(), alphabet.end(), point);
    };

    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    QList<std::pair<qsizetype, qsizetype>> runs; // in units of `text`
    // the last `shortestPiece` characters read, oldest first once full, and where each starts
    std::array<char32_t, shortestPiece> window{};
    std::array<qsizetype, shortestPiece> starts{};
    qsizetype filled = 0;
    for (qsizetype i = 0; i < n;) {
        // (ASCII outside the secret, most of a long text, skipped without decoding)
        if (const char16_t unit = units[i];
            unit < 0x80 && unit != u'%' && !ascii[unit | (unit >= u'A' && unit <= u'Z' ? 0x20 : 0)]) {
            filled = 0;
            ++i;
            continue;
        }
        const char16_t unit = units[i];
        const Decoded d = unit < 0x80 && unit != u'%'
                              ? Decoded{unit >= u'A' && unit <= u'Z' ? char32_t(unit + 32) : char32_t(unit), i + 1}
                              : decodeAt(units, n, i);
        if (!inSecret(d.point)) {
            filled = 0;
            i = d.next;
            continue;
        }
        if (filled == shortestPiece) {
            std::move(window.begin() + 1, window.end(), window.begin());
            std::move(starts.begin() + 1, starts.end(), starts.begin());
            --filled;
        }
        window[std::size_t(filled)] = d.point;
        starts[std::size_t(filled)] = i;
        ++filled;
        i = d.next;
        if (filled < shortestPiece)
            continue;
        const quint64 hash = windowHash(window.data());
        std::optional<std::pair<qsizetype, qsizetype>> longest;
        for (const Piece &piece : pieces) {
            const auto found = piece.longestFrom(units, n, window.data(), i, hash);
            if (found && (!longest || found->first > longest->first))
                longest = found;
        }
        if (!longest)
            continue;
        runs.append({starts[0], longest->second});
        i = longest->second;
        filled = 0; // past a run the window starts afresh
    }
    if (runs.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (const auto &[start, end] : runs) {
        out += QStringView(text).mid(copied, start - copied);
        out += hidden;
        copied = end;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// Replaces each exact occurrence of `secret` that starts and ends between whole characters. The
// result is built in one pass: replacing in place moves the rest of the text each time.
void replaceWhole(QString &text, const QString &secret, const QString &hidden) {
    const auto splitsPair = [&text](qsizetype at) {
        return at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate();
    };
    QString out;
    qsizetype copied = 0;
    for (qsizetype from = text.indexOf(secret); from >= 0;) {
        if (splitsPair(from) || splitsPair(from + secret.size())) {
            from = text.indexOf(secret, from + 1);
            continue;
        }
        if (out.isNull())
            out.reserve(text.size());
        out += QStringView(text).mid(copied, from - copied);
        out += hidden;
        copied = from + secret.size();
        from = text.indexOf(secret, copied);
    }
    if (out.isNull())
        return;
    out += QStringView(text).mid(copied);
    text = std::move(out);
}

// Where `key` (lower-case ASCII, ending in "=") next starts at or after `from`, in any case (each
// unit folded as Qt's case-insensitive search does, so the Kelvin sign is a "k"), or -1. One loop
// looks for the equals sign and checks the key before it: a search call per occurrence cost more
// than the rest of a text with many of them.
qsizetype findKey(const QString &text, QStringView key, qsizetype from) {
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const auto folded = [](char16_t u) {
        if (u < 0x80)
            return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
        return char16_t(QChar::toCaseFolded(char32_t(u)));
    };
    const char16_t sign = key.back().unicode();
    const qsizetype before = key.size() - 1;
    for (qsizetype at = from + before; at < text.size(); ++at) {
        if (units[at] != sign)
            continue;
        qsizetype k = 0;
        while (k < before && folded(units[at - before + k]) == key[k].unicode())
            ++k;
        if (k == before)
            return at - before;
    }
    return -1;
}

// Whether `c` ends a query value in an error text: a space or a delimiter around it.
bool endsValue(QChar c) {
    switch (c.unicode()) {
    case u'&':
    case u'"':
    case u'\'':
    case u'<':
    case u'>':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'{':
    case u'}':
    case u',':
        return true;
    default:
        return c.isSpace();
    }
}

// A text put together from pieces, copied into one buffer that grows by doubling: an append per
// piece cost more than the search when a text has many short ones.
class Pieces {
public:
    explicit Pieces(qsizetype capacity) : m_out(capacity, Qt::Uninitialized) {}
    // Makes room for `total` units at once, when more than there is.
    void expect(qsizetype total) {
        if (total > m_out.size())
            m_out.resize(total);
    }
    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_out.size(); }
    void add(QStringView piece) {
        if (m_size + piece.size() > m_out.size())
            m_out.resize(std::max(2 * m_out.size(), m_size + piece.size()));
        std::copy_n(piece.utf16(), piece.size(), reinterpret_cast<char16_t *>(m_out.data()) + m_size);
        m_size += piece.size();
    }
    QString take() {
        m_out.truncate(m_size);
        return std::move(m_out);
    }

private:
    QString m_out;
    qsizetype m_size = 0;
};

// Hides the value after each `key` (up to a space or a delimiter) that isn't hidden already, in
// one pass like replaceWhole.
void hideValuesOf(QString &text, QStringView key, const QString &hidden) {
    std::optional<Pieces> out;
    qsizetype copied = 0;
    for (qsizetype from = findKey(text, key, 0); from >= 0;) {
        const qsizetype start = from + key.size();
        if (start < text.size() && text[start] == hidden[0] && QStringView(text).mid(start).startsWith(hidden)) {
            from = findKey(text, key, start + hidden.size());
            continue;
        }
        qsizetype end = start;
        while (end < text.size() && !endsValue(text[end]))
            ++end;
        if (!out)
            out.emplace(text.size() + text.size() / 2 + hidden.size());
        // (full before the end: room for the rest at the rate so far, instead of doubling)
        if (out->size() + (start - copied) + hidden.size() > out->capacity())
            out->expect(
                qsizetype(double(out->size()) * double(text.size()) / double(std::max<qsizetype>(copied, 1)) * 1.1) +
                hidden.size() + (start - copied));
        out->add(QStringView(text).mid(copied, start - copied));
        out->add(hidden);
        copied = end;
        from = findKey(text, key, end);
    }
    if (!out)
        return;
    out->add(QStringView(text).mid(copied));
    text = out->take();
}

} // namespace

QString redact(QString text, const QStringList &secrets) {
    static const QString hidden = QStringLiteral("<redacted>");
    QStringList ordered = secrets;
    // longer first, so a secret that contains another is replaced whole
    std::sort(ordered.begin(), ordered.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : ordered)
        if (!secret.isEmpty())
            replaceWhole(text, secret, hidden);
    text = hidePieces(text, ordered, hidden);
    for (const QStringView key : {QStringView(u"access_token="), QStringView(u"key=")})
        hideValuesOf(text, key, hidden);
    return text;
}

QString describeSocketError(const QString &qtText, const QStringList &secrets) {
    // Qt words a refused handshake as "QWebSocketPrivate::processHandshake: Unhandled http status
    // code: 401 (Unauthorized)."; only the status is worth showing.
    static const QString marker = QStringLiteral("Unhandled http status code: ");
    const qsizetype at = qtText.indexOf(marker);
    if (at >= 0) {
        const qsizetype start = at + marker.size();
        qsizetype end = start;
        while (end < qtText.size() && end - start < 3 && qtText[end] >= u'0' && qtText[end] <= u'9')
            ++end;
        if (end - start == 3 && (end == qtText.size() || !qtText[end].isDigit()))
            return redact(QStringLiteral("the speech service refused the connection (HTTP ") + qtText.mid(start, 3) +
                              u')',
                          secrets);
    }
    return redact(qtText, secrets);
}

QString traceLine(const QByteArray &frame, std::optional<double> secondsAfterEnd) {
    const QString tag =
        secondsAfterEnd ? QString::asprintf("+%.2fs after end", *secondsAfterEnd) : QStringLiteral("while speaking");
    // fromUtf8 turns invalid and cut sequences into U+FFFD
    return QStringLiteral("[gemini ") + tag + QStringLiteral("] ") + QString::fromUtf8(frame.left(400)) + u'\n';
}

bool traceFlag(const std::optional<QByteArray> &value) { return value && *value == "1"; }

std::optional<ServerMessage> decodeServerMessage(const QByteArray &frame) {
    const std::optional<QJsonObject> parsed = Json::parseObject(frame);
    if (!parsed)
        return std::nullopt;
    const QJsonObject &message = *parsed;
    ServerMessage out;
    out.setupComplete = message.contains(u"setupComplete");

    const QJsonValue activity = message.value(u"voiceActivity");
    if (activity.isObject()) {
        const QJsonValue type = activity.toObject().value(u"type");
        if (type == QJsonValue(QStringLiteral("ACTIVITY_START")))
            out.voiceActive = true;
        else if (type == QJsonValue(QStringLiteral("ACTIVITY_END")))
            out.voiceActive = false;
    }

    const QJsonValue error = message.value(u"error");
    if (error.isObject()) {
        const QJsonObject object = error.toObject();
        const QJsonValue text = object.value(u"message");
        out.errorHasMessage = text.isString();
        const QString reason = text.isString() ? text.toString() : QString::fromUtf8(Json::toCompactBytes(object));
        out.error = Unicode::replaceLoneSurrogates(reason);
    }

    const QJsonValue content = message.value(u"serverContent");
    if (content.isObject()) {
        const QJsonObject object = content.toObject();
        const QJsonValue complete = object.value(u"generationComplete");
        out.generationComplete = complete.isBool() && complete.toBool();
        const QJsonValue interim = object.value(u"interimInputTranscription");
        if (interim.isObject()) {
            const QJsonValue text = interim.toObject().value(u"text");
            if (text.isString())
                out.interim = Unicode::replaceLoneSurrogates(text.toString());
        }
        const QJsonValue final = object.value(u"inputTranscription");
        if (final.isObject()) {
            const QJsonValue text = final.toObject().value(u"text");
            // a JSON escape can carry half a surrogate pair: never let it reach the paste
            if (text.isString())
                out.final = Unicode::replaceLoneSurrogates(text.toString()).trimmed();
        }
    }
    return out;
}

} // namespace GeminiLiveWire
