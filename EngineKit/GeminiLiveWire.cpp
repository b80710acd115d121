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

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The text percent-decoded (a "%" and two hex digits of either case become that character), each
// character with the range of the text it came from.
QString percentDecoded(const QString &text, QList<std::pair<qsizetype, qsizetype>> *origin = nullptr) {
    QString decoded;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            decoded += QChar(char16_t(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            if (origin)
                origin->append({i, i + 3});
            i += 3;
        } else {
            decoded += text[i];
            if (origin)
                origin->append({i, i + 1});
            ++i;
        }
    }
    return decoded;
}

// One character of a text: its code point case-folded (simple folding, so one code point stays
// one), with the range of the original text it came from. Comparing these keeps every position
// on the original text and every match on whole code points.
struct Folded {
    char32_t point;
    qsizetype begin, end;
};

// The text percent-decoded and split into folded code points; a lone surrogate stays itself.
QList<Folded> foldedPoints(const QString &text) {
    QList<std::pair<qsizetype, qsizetype>> origin;
    const QString decoded = percentDecoded(text, &origin);
    QList<Folded> points;
    points.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded[i];
        if (c.isHighSurrogate() && i + 1 < decoded.size() && decoded[i + 1].isLowSurrogate()) {
            const char32_t point = QChar::surrogateToUcs4(c, decoded[i + 1]);
            points.append({QChar::toCaseFolded(point), origin[i].first, origin[i + 1].second});
            ++i;
        } else {
            points.append({QChar::toCaseFolded(char32_t(c.unicode())), origin[i].first, origin[i].second});
        }
    }
    return points;
}

// Replaces every run of `shortestPiece` or more characters that, percent-decoded and compared
// case-insensitively, is a piece of a secret: a reason cut mid-token, a shortened echo or an
// encoding in other case still names the secret.
QString hidePieces(const QString &text, const QStringList &secrets, const QString &hidden) {
    QList<QList<char32_t>> pieces; // each secret decoded and folded
    for (const QString &secret : secrets) {
        QList<char32_t> piece;
        for (const Folded &f : foldedPoints(secret))
            piece.append(f.point);
        if (piece.size() >= shortestPiece && !pieces.contains(piece))
            pieces.append(piece);
    }
    if (pieces.isEmpty())
        return text;
    const QList<Folded> decoded = foldedPoints(text);

    QList<std::pair<qsizetype, qsizetype>> runs; // in positions of `decoded`
    for (qsizetype i = 0; i < decoded.size();) {
        qsizetype longest = 0;
        for (const QList<char32_t> &piece : pieces) {
            for (qsizetype j = 0; j < piece.size(); ++j) {
                qsizetype k = 0;
                while (i + k < decoded.size() && j + k < piece.size() && decoded[i + k].point == piece[j + k])
                    ++k;
                longest = std::max(longest, k);
            }
        }
        if (longest >= shortestPiece) {
            runs.append({i, i + longest});
            i += longest;
        } else {
            ++i;
        }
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

// Replaces each exact occurrence of `secret` that starts and ends between whole characters.
void replaceWhole(QString &text, const QString &secret, const QString &hidden) {
    const auto splitsPair = [&text](qsizetype at) {
        return at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate();
    };
    qsizetype from = 0;
    while ((from = text.indexOf(secret, from)) >= 0) {
        if (splitsPair(from) || splitsPair(from + secret.size())) {
            ++from;
            continue;
        }
        text.replace(from, secret.size(), hidden);
        from += hidden.size();
    }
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
    for (const QStringView key : {QStringView(u"access_token="), QStringView(u"key=")}) {
        qsizetype from = 0;
        while ((from = text.indexOf(key, from, Qt::CaseInsensitive)) >= 0) {
            const qsizetype start = from + key.size();
            qsizetype end = start;
            while (end < text.size() && !text[end].isSpace() && !QStringView(u"&\"'<>()[]{},").contains(text[end]))
                ++end;
            if (!QStringView(text).mid(start).startsWith(hidden))
                text.replace(start, end - start, hidden);
            from = start + hidden.size();
        }
    }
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
