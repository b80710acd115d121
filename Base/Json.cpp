#include "Base/Json.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <cmath>

namespace Json {

Reader::Reader(const QJsonObject &object, QString context) : m_object(object), m_context(std::move(context)) {}

QString Reader::path(const QString &key) const { return m_context.isEmpty() ? key : m_context + u'.' + key; }

QString Reader::path(const QString &key, qsizetype index) const {
    return path(key) + u'[' + QString::number(index) + u']';
}

void Reader::fail(const QString &key, const QString &problem) {
    if (m_error.isEmpty())
        m_error = (key.isEmpty() ? (m_context.isEmpty() ? QStringLiteral("value") : m_context) : path(key)) +
                  QStringLiteral(": ") + problem;
}

bool Reader::has(const QString &key) const {
    const auto it = m_object.constFind(key);
    return it != m_object.constEnd() && !it->isNull() && !it->isUndefined();
}

QJsonValue Reader::present(const QString &key, bool (QJsonValue::*is)() const, const char *expected) {
    if (!has(key))
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue value = m_object.value(key);
    if (!(value.*is)()) {
        fail(key, QStringLiteral("expected ") + QString::fromLatin1(expected));
        return QJsonValue(QJsonValue::Undefined);
    }
    return value;
}

std::optional<QString> Reader::optionalString(const QString &key) {
    const QJsonValue v = present(key, &QJsonValue::isString, "a string");
    return v.isUndefined() ? std::nullopt : std::optional<QString>(v.toString());
}

std::optional<bool> Reader::optionalBoolean(const QString &key) {
    const QJsonValue v = present(key, &QJsonValue::isBool, "true or false");
    return v.isUndefined() ? std::nullopt : std::optional<bool>(v.toBool());
}

std::optional<double> Reader::optionalNumber(const QString &key) {
    const QJsonValue v = present(key, &QJsonValue::isDouble, "a number");
    return v.isUndefined() ? std::nullopt : std::optional<double>(v.toDouble());
}

std::optional<qint64> Reader::optionalInteger(const QString &key) {
    const QJsonValue v = present(key, &QJsonValue::isDouble, "an integer");
    if (v.isUndefined())
        return std::nullopt;
    const std::optional<qint64> i = toInteger(v);
    if (!i)
        fail(key, QStringLiteral("expected an integer"));
    return i;
}

std::optional<QDateTime> Reader::optionalDate(const QString &key) {
    const std::optional<QString> raw = optionalString(key);
    if (!raw)
        return std::nullopt;
    const std::optional<QDateTime> d = parseDate(*raw);
    if (!d)
        fail(key, QStringLiteral("expected an RFC 3339 date"));
    return d;
}

QString Reader::string(const QString &key, const QString &fallback) { return optionalString(key).value_or(fallback); }
bool Reader::boolean(const QString &key, bool fallback) { return optionalBoolean(key).value_or(fallback); }
double Reader::number(const QString &key, double fallback) { return optionalNumber(key).value_or(fallback); }
qint64 Reader::integer(const QString &key, qint64 fallback) { return optionalInteger(key).value_or(fallback); }
QDateTime Reader::date(const QString &key, const QDateTime &fallback) { return optionalDate(key).value_or(fallback); }

QStringList Reader::stringList(const QString &key, const QStringList &fallback) {
    const QJsonValue v = present(key, &QJsonValue::isArray, "an array of strings");
    if (v.isUndefined())
        return fallback;
    QStringList out;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array[i].isString()) {
            if (m_error.isEmpty())
                m_error = path(key, i) + QStringLiteral(": expected a string");
            return fallback;
        }
        out.append(array[i].toString());
    }
    return out;
}

QJsonObject Reader::object(const QString &key) { return present(key, &QJsonValue::isObject, "an object").toObject(); }

QJsonArray Reader::array(const QString &key) { return present(key, &QJsonValue::isArray, "an array").toArray(); }

std::optional<qint64> toInteger(const QJsonValue &value) {
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < -9.007199254740992e15 || d > 9.007199254740992e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<QDateTime> parseDate(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("\\A(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\d{2}):(\\d{2}):(\\d{2})"
                                                           "(?:\\.(\\d+))?(?:([Zz])|([+-])(\\d{2}):(\\d{2}))\\z"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    int ms = 0;
    if (m.hasCaptured(7)) // any number of digits; the instant is kept to the millisecond
        ms = m.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(hour, minute, std::min(second, 59), ms);
    if (!date.isValid() || !time.isValid() || second > 60)
        return std::nullopt;
    int offsetSeconds = 0;
    if (!m.hasCaptured(8)) {
        const int oh = m.captured(10).toInt();
        const int om = m.captured(11).toInt();
        if (oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (m.captured(9) == u"-" ? -1 : 1);
    }
    // The instant from the fields and the offset by hand: Qt refuses offsets beyond 14 hours,
    // which RFC 3339 allows (to 23:59).
    QDateTime result(date, time, Qt::UTC);
    result = result.addSecs(qint64(second == 60) - offsetSeconds); // a leap second reads as the next second
    // only what formatDate can write back as a date this reads
    if (!result.isValid() || result.date().year() < 1 || result.date().year() > 9999)
        return std::nullopt;
    return result;
}

QString formatDate(const QDateTime &date) {
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QByteArray toPrettyBytes(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Indented); }
QByteArray toPrettyBytes(const QJsonArray &array) { return QJsonDocument(array).toJson(QJsonDocument::Indented); }
QByteArray toCompactBytes(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

namespace {
std::optional<QJsonDocument> parseDocument(const QByteArray &bytes, QString *error) {
    // reject invalid UTF-8 rather than let the parser guess; the text itself isn't kept, so a
    // short document is decoded on the stack
    QStringDecoder decoder(QStringDecoder::Utf8);
    QVarLengthArray<QChar, 1024> decoded(decoder.requiredSpace(bytes.size()));
    decoder.appendToBuffer(decoded.data(), bytes);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("not valid UTF-8");
        return std::nullopt;
    }
    QJsonParseError parseError{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset);
        return std::nullopt;
    }
    return doc;
}
} // namespace

std::optional<QJsonObject> parseObject(const QByteArray &bytes, QString *error) {
    const auto doc = parseDocument(bytes, error);
    if (!doc)
        return std::nullopt;
    if (!doc->isObject()) {
        if (error)
            *error = QStringLiteral("expected a JSON object");
        return std::nullopt;
    }
    return doc->object();
}

std::optional<QJsonArray> parseArray(const QByteArray &bytes, QString *error) {
    const auto doc = parseDocument(bytes, error);
    if (!doc)
        return std::nullopt;
    if (!doc->isArray()) {
        if (error)
            *error = QStringLiteral("expected a JSON array");
        return std::nullopt;
    }
    return doc->array();
}

} // namespace Json
