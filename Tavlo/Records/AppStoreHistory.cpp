#include "Tavlo/Records/AppStoreRecords.h"

#include "Base/Json.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// The keys in the file's (alphabetical) order.
constexpr QLatin1StringView appKey("app");
constexpr QLatin1StringView dateKey("date");
constexpr QLatin1StringView idKey("id");
constexpr QLatin1StringView kindKey("kind");
constexpr QLatin1StringView originalKey("original");
constexpr QLatin1StringView secondsKey("seconds");
constexpr QLatin1StringView textKey("text");
constexpr QLatin1StringView transformKey("transform");

bool isHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// The 36-character hyphenated form, either case; QUuid alone would also take braces.
std::optional<QUuid> parseUuid(const QString &text) {
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHex(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// Exactly the form we write, "2026-03-01T09:30:00Z": no fraction, no offset. RFC 3339 allows more,
// but an item written any other way was not written by us. Read by hand: a history holds
// thousands of these and a pattern match per date is slow.
std::optional<QDateTime> parseWholeSecondUtc(const QString &text) {
    static constexpr char16_t shape[] = u"dddd-dd-ddTdd:dd:ddZ";
    constexpr qsizetype length = std::size(shape) - 1;
    if (text.size() != length)
        return std::nullopt;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (shape[i] == u'd' ? (c < u'0' || c > u'9') : c != shape[i])
            return std::nullopt;
    }
    auto number = [&](qsizetype from, qsizetype count) {
        int n = 0;
        for (qsizetype i = from; i < from + count; ++i)
            n = n * 10 + (text[i].unicode() - u'0');
        return n;
    };
    const QDate day(number(0, 4), number(5, 2), number(8, 2));
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!day.isValid() || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    QDateTime date(day, QTime(hour, minute, std::min(second, 59)), Qt::UTC);
    if (second == 60)
        date = date.addSecs(1); // a leap second reads as the next second
    // 9999-12-31T23:59:60Z would be year 10000, which has no four digits to be written in
    if (date.date().year() > 9999)
        return std::nullopt;
    return date;
}

// UTC, whole seconds: the same text as Json::formatDate, without its format parsing per call.
QString dateText(const QDateTime &date) {
    if (!date.isValid())
        return {};
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    char buffer[40];
    const int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(),
                                t.hour(), t.minute(), t.second());
    return QString::fromLatin1(buffer, n);
}

QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// ---- the file writer ----
// The same bytes as Json::toPrettyBytes(historyToJson(...)), written straight from the items:
// Qt's own writer builds and re-copies its output and is several times slower on a long history.

void appendHex4(std::string &out, char16_t unit) {
    static constexpr char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(unit >> shift) & 0xf];
}

void appendString(std::string &out, const QString &text) {
    out += '"';
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            switch (c) {
            case u'"':
                out += "\\\"";
                break;
            case u'\\':
                out += "\\\\";
                break;
            case u'\b':
                out += "\\b";
                break;
            case u'\f':
                out += "\\f";
                break;
            case u'\n':
                out += "\\n";
                break;
            case u'\r':
                out += "\\r";
                break;
            case u'\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20)
                    appendHex4(out, c);
                else
                    out += char(c);
            }
        } else if (c < 0x800) {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            out += char(0xf0 | (u >> 18));
            out += char(0x80 | ((u >> 12) & 0x3f));
            out += char(0x80 | ((u >> 6) & 0x3f));
            out += char(0x80 | (u & 0x3f));
        } else if (QChar::isSurrogate(c)) {
            appendHex4(out, c); // a lone half, escaped as Qt does
        } else {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
    out += '"';
}

void appendNumber(std::string &out, double value) {
    // Qt keeps an integral double as an integer (and writes its digits) only where every integer
    // is a double, up to 2^53; beyond, it writes the double's shortest form ("2e+16").
    constexpr double exactIntegers = 9007199254740992.0;
    if (!std::isfinite(value)) {
        out += "null";
    } else if (value >= -exactIntegers && value <= exactIntegers && value == std::trunc(value)) {
        out += std::to_string(qint64(value));
    } else {
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest).toStdString();
    }
}

} // namespace

QJsonObject AppStoreRecords::HistoryItem::toJson() const {
    QJsonObject o{
        {idKey, uuidText(id)},
        {dateKey, dateText(date)},
        {kindKey, ::toString(kind)},
        {textKey, text},
    };
    if (original)
        o.insert(originalKey, *original);
    if (transform)
        o.insert(transformKey, *transform);
    if (app)
        o.insert(appKey, *app);
    if (seconds)
        o.insert(secondsKey, *seconds);
    return o;
}

std::optional<AppStoreRecords::HistoryItem>
AppStoreRecords::HistoryItem::fromJson(const QJsonValue &value, QString *error, const QString &context) {
    auto failed = [&](QLatin1StringView key, const char *problem) -> std::optional<HistoryItem> {
        if (error) {
            const QString where = context.isEmpty() ? QStringLiteral("item") : context;
            *error = (key.isEmpty() ? where : where + u'.' + key) + QStringLiteral(": ") + QString::fromLatin1(problem);
        }
        return std::nullopt;
    };
    if (!value.isObject())
        return failed({}, "expected an object");
    const QJsonObject object = value.toObject();
    // missing and null are the same: absent
    auto member = [&](QLatin1StringView key) {
        const auto it = object.constFind(key);
        return it == object.constEnd() ? QJsonValue(QJsonValue::Undefined) : it.value();
    };
    auto absent = [](const QJsonValue &v) { return v.isUndefined() || v.isNull(); };

    HistoryItem item;
    const QJsonValue id = member(idKey);
    if (absent(id))
        return failed(idKey, "missing");
    const std::optional<QUuid> uuid = id.isString() ? parseUuid(id.toString()) : std::nullopt;
    if (!uuid)
        return failed(idKey, "expected a UUID");
    item.id = *uuid;

    const QJsonValue date = member(dateKey);
    if (absent(date))
        return failed(dateKey, "missing");
    const std::optional<QDateTime> when = date.isString() ? parseWholeSecondUtc(date.toString()) : std::nullopt;
    if (!when)
        return failed(dateKey, "expected a date like 2026-03-01T09:30:00Z");
    item.date = *when;

    const QJsonValue kind = member(kindKey);
    if (absent(kind))
        return failed(kindKey, "missing");
    const std::optional<Kind> k = kind.isString() ? fromString<Kind>(kind.toString()) : std::nullopt;
    if (!k)
        return failed(kindKey, "expected \"dictation\" or \"transform\"");
    item.kind = *k;

    const QJsonValue text = member(textKey);
    if (absent(text))
        return failed(textKey, "missing");
    if (!text.isString())
        return failed(textKey, "expected a string");
    item.text = text.toString();

    for (auto [key, field] : {std::pair{originalKey, &HistoryItem::original},
                              std::pair{transformKey, &HistoryItem::transform}, std::pair{appKey, &HistoryItem::app}}) {
        const QJsonValue v = member(key);
        if (absent(v))
            continue;
        if (!v.isString())
            return failed(key, "expected a string");
        item.*field = v.toString();
    }

    const QJsonValue seconds = member(secondsKey);
    if (!absent(seconds)) {
        if (!seconds.isDouble())
            return failed(secondsKey, "expected a number");
        item.seconds = seconds.toDouble();
    }
    return item;
}

QByteArray AppStoreRecords::historyFileBytes(const QList<HistoryItem> &history) {
    // plain std::string appends: QByteArray's are several times slower here
    std::string out;
    out.reserve(64 + history.size() * 512);
    out += "[\n";
    for (qsizetype i = 0; i < history.size(); ++i) {
        const HistoryItem &item = history[i];
        auto key = [&](QLatin1StringView name, bool first = false) {
            out += first ? "        \"" : ",\n        \"";
            out.append(name.data(), name.size());
            out += "\": ";
        };
        out += i == 0 ? "    {\n" : ",\n    {\n";
        bool first = true;
        if (item.app) {
            key(appKey, true);
            appendString(out, *item.app);
            first = false;
        }
        key(dateKey, first);
        appendString(out, dateText(item.date));
        key(idKey);
        appendString(out, uuidText(item.id));
        key(kindKey);
        appendString(out, ::toString(item.kind));
        if (item.original) {
            key(originalKey);
            appendString(out, *item.original);
        }
        if (item.seconds) {
            key(secondsKey);
            appendNumber(out, *item.seconds);
        }
        key(textKey);
        appendString(out, item.text);
        if (item.transform) {
            key(transformKey);
            appendString(out, *item.transform);
        }
        out += "\n    }";
    }
    out += history.isEmpty() ? "]\n" : "\n]\n";
    return QByteArray(out.data(), qsizetype(out.size()));
}

QJsonArray AppStoreRecords::historyToJson(const QList<HistoryItem> &history) {
    QJsonArray array;
    for (const HistoryItem &item : history)
        array.append(item.toJson());
    return array;
}

std::optional<QList<AppStoreRecords::HistoryItem>> AppStoreRecords::historyFromJson(const QJsonValue &value,
                                                                                    QString *error) {
    if (!value.isArray()) {
        if (error)
            *error = QStringLiteral("history: expected an array");
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    QList<HistoryItem> history;
    history.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        std::optional<HistoryItem> item =
            HistoryItem::fromJson(array[i], error, QStringLiteral("history[") + QString::number(i) + u']');
        if (!item)
            return std::nullopt;
        history.append(std::move(*item));
    }
    return history;
}
