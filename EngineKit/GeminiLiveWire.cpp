#include "EngineKit/GeminiLiveWire.h"

#include "Base/Json.h"
#include "Unicode/Text.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUrl>

#include <algorithm>
#include <cmath>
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

// A decoded escape is at most U+00FF, never half of a pair, so a pair is always two units of the
// text itself; a lone surrogate stays itself.
std::vector<Folded> foldedPoints(const QString &text) {
    std::vector<Folded> points;
    points.reserve(std::size_t(text.size()));
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const int high = i + 2 < n && units[i] == u'%' ? hexValue(units[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(units[i + 2]) : -1;
        if (low >= 0) {
            points.push_back({QChar::toCaseFolded(char32_t(high * 16 + low)), i, i + 3});
            i += 3;
        } else if (QChar::isHighSurrogate(units[i]) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
            points.push_back({QChar::toCaseFolded(QChar::surrogateToUcs4(units[i], units[i + 1])), i, i + 2});
            i += 2;
        } else {
            points.push_back({QChar::toCaseFolded(char32_t(units[i])), i, i + 1});
            ++i;
        }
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

quint64 windowHash(const std::vector<char32_t> &points, qsizetype at) {
    quint64 hash = 0;
    for (qsizetype k = 0; k < shortestPiece; ++k)
        hash = hash * hashBase + points[at + k];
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
        quint64 hash = windowHash(points, 0);
        for (qsizetype j = 0;; ++j) {
            windows.emplace_back(hash, j);
            if (j + shortestPiece >= n)
                break;
            hash = rolled(hash, points[j], points[j + shortestPiece]);
        }
        std::sort(windows.begin(), windows.end());
    }

    // The longest run of `text` from `at` found anywhere in the secret, if it is `shortestPiece`
    // or longer (the text's window there hashes to `hash`); 0 otherwise.
    qsizetype longestFrom(const std::vector<char32_t> &text, qsizetype at, quint64 hash) const {
        const qsizetype n = qsizetype(text.size());
        const qsizetype m = qsizetype(points.size());
        qsizetype longest = 0;
        auto found = std::lower_bound(windows.begin(), windows.end(), std::pair(hash, qsizetype(0)));
        for (; found != windows.end() && found->first == hash; ++found) {
            const qsizetype j = found->second;
            qsizetype k = 0;
            while (at + k < n && j + k < m && text[at + k] == points[j + k])
                ++k;
            longest = std::max(longest, k);
        }
        return longest >= shortestPiece ? longest : 0;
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
    const std::vector<Folded> decoded = foldedPoints(text);
    const std::vector<char32_t> points = pointsOf(decoded);
    const qsizetype n = qsizetype(points.size());

    QList<std::pair<qsizetype, qsizetype>> runs; // in positions of `decoded`
    qsizetype i = 0;
    quint64 hash = n >= shortestPiece ? windowHash(points, 0) : 0;
    while (i + shortestPiece <= n) {
        qsizetype longest = 0;
        for (const Piece &piece : pieces)
            longest = std::max(longest, piece.longestFrom(points, i, hash));
        if (longest == 0) {
            if (i + shortestPiece < n)
                hash = rolled(hash, points[i], points[i + shortestPiece]);
            ++i;
            continue;
        }
        runs.append({i, i + longest});
        i += longest;
        if (i + shortestPiece <= n)
            hash = windowHash(points, i); // past a run the window starts afresh
    }
    if (runs.isEmpty())
        return text;
    QString out;
    qsizetype copied = 0;
    for (const auto &[start, end] : runs) {
        out += QStringView(text).mid(copied, decoded[start].begin - copied);
        out += hidden;
        copied = decoded[end - 1].end;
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

// Hides the value after each `key` (up to a space or a delimiter) that isn't hidden already, in
// one pass like replaceWhole.
void hideValuesOf(QString &text, QStringView key, const QString &hidden) {
    QString out;
    qsizetype copied = 0;
    for (qsizetype from = text.indexOf(key, 0, Qt::CaseInsensitive); from >= 0;) {
        const qsizetype start = from + key.size();
        if (QStringView(text).mid(start).startsWith(hidden)) {
            from = text.indexOf(key, start + hidden.size(), Qt::CaseInsensitive);
            continue;
        }
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace() && !QStringView(u"&\"'<>()[]{},").contains(text[end]))
            ++end;
        if (out.isNull())
            out.reserve(text.size());
        out += QStringView(text).mid(copied, start - copied);
        out += hidden;
        copied = end;
        from = text.indexOf(key, end, Qt::CaseInsensitive);
    }
    if (out.isNull())
        return;
    out += QStringView(text).mid(copied);
    text = std::move(out);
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
