#include "EngineKit/GeminiLiveWire.h"

#include <QHostAddress>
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

QString redact(QString text, const QStringList &secrets) {
    static const QString hidden = QStringLiteral("<redacted>");
    QStringList ordered = secrets;
    // longer first, so a secret that contains another is replaced whole
    std::sort(ordered.begin(), ordered.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : ordered)
        if (!secret.isEmpty())
            text.replace(secret, hidden);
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

} // namespace GeminiLiveWire
