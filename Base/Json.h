#pragma once

#include "Base/EnumTable.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Strict JSON reading and the file format of our JSON.
//
// Qt's getters convert silently (a string read with toBool() is false, 2.5 read with toInt() is
// 2), which would make strict decoding lax. Json::Reader checks every type by hand: a missing or
// null key gives the default (tolerant at the top level), a present value of the wrong type
// records an error (strict inside). Callers read all fields, then check ok().
namespace Json {

class Reader {
public:
    explicit Reader(const QJsonObject &object, QString context = {});

    bool ok() const { return m_error.isEmpty(); }
    // The first problem, e.g. "transforms[2].kind: expected a string".
    QString error() const { return m_error; }
    void fail(const QString &key, const QString &problem);

    bool has(const QString &key) const; // present and not null

    QString string(const QString &key, const QString &fallback = {});
    bool boolean(const QString &key, bool fallback = false);
    double number(const QString &key, double fallback = 0);
    // A number with no fractional part that fits in 64 bits.
    qint64 integer(const QString &key, qint64 fallback = 0);
    QStringList stringList(const QString &key, const QStringList &fallback = {});
    QJsonObject object(const QString &key);
    QJsonArray array(const QString &key);
    // An RFC 3339 date-time string.
    QDateTime date(const QString &key, const QDateTime &fallback = {});

    std::optional<QString> optionalString(const QString &key);
    std::optional<bool> optionalBoolean(const QString &key);
    std::optional<double> optionalNumber(const QString &key);
    std::optional<qint64> optionalInteger(const QString &key);
    std::optional<QDateTime> optionalDate(const QString &key);

    // An enumeration stored by its raw string; an unknown string is an error.
    template <typename E> E enumeration(const QString &key, E fallback) {
        return optionalEnumeration<E>(key).value_or(fallback);
    }
    template <typename E> std::optional<E> optionalEnumeration(const QString &key) {
        const std::optional<QString> raw = optionalString(key);
        if (!raw)
            return std::nullopt;
        const std::optional<E> value = fromString<E>(*raw);
        if (!value)
            fail(key, QStringLiteral("unknown value \"") + *raw + u'"');
        return value;
    }

    // Context for nested records: "settings.transforms[3]".
    QString path(const QString &key) const;
    QString path(const QString &key, qsizetype index) const;

private:
    QJsonValue present(const QString &key, bool (QJsonValue::*is)() const, const char *expected);

    QJsonObject m_object;
    QString m_context;
    QString m_error;
};

// Integral check for a number value (Qt keeps every JSON number as a double).
std::optional<qint64> toInteger(const QJsonValue &value);

// RFC 3339 internet date-time: "2026-03-01T09:30:00Z", "2026-03-01T09:30:00.250+01:00".
// A zone is required (offsets up to +-23:59); a fraction of any length is kept to the millisecond.
// Nothing for anything else, and nothing for an instant outside the years 1 to 9999, which
// formatDate could not write back.
std::optional<QDateTime> parseDate(const QString &text);
// UTC with whole seconds: "2026-03-01T08:30:00Z".
QString formatDate(const QDateTime &date);

// Our files: pretty-printed, keys sorted, UTF-8.
QByteArray toPrettyBytes(const QJsonObject &object);
QByteArray toPrettyBytes(const QJsonArray &array);
// Compact JSON for requests.
QByteArray toCompactBytes(const QJsonObject &object);

// Parses bytes that must be valid UTF-8 holding a JSON object. On failure, `error` says why.
std::optional<QJsonObject> parseObject(const QByteArray &bytes, QString *error = nullptr);
std::optional<QJsonArray> parseArray(const QByteArray &bytes, QString *error = nullptr);

} // namespace Json
