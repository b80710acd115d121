#include "Tavlo/AppStore.h"

#include "Base/Json.h"

namespace {

const QString idKey = QStringLiteral("id");
const QString dateKey = QStringLiteral("date");
const QString kindKey = QStringLiteral("kind");
const QString textKey = QStringLiteral("text");
const QString originalKey = QStringLiteral("original");
const QString transformKey = QStringLiteral("transform");
const QString appKey = QStringLiteral("app");
const QString secondsKey = QStringLiteral("seconds");

bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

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
// but an item written any other way was not written by us.
std::optional<QDateTime> parseWholeSecondUtc(const QString &text) {
    static const QString shape = QStringLiteral("dddd-dd-ddTdd:dd:ddZ");
    if (text.size() != shape.size())
        return std::nullopt;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        const bool ok = shape[i] == u'd' ? (text[i] >= u'0' && text[i] <= u'9') : text[i] == shape[i];
        if (!ok)
            return std::nullopt;
    }
    return Json::parseDate(text);
}

QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

QJsonObject AppStore::HistoryItem::toJson() const {
    QJsonObject o{
        {idKey, uuidText(id)},
        {dateKey, Json::formatDate(date)},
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

std::optional<AppStore::HistoryItem> AppStore::HistoryItem::fromJson(const QJsonValue &value, QString *error,
                                                                     const QString &context) {
    auto failed = [&](const QString &problem) -> std::optional<HistoryItem> {
        if (error)
            *error = problem;
        return std::nullopt;
    };
    if (!value.isObject())
        return failed((context.isEmpty() ? QStringLiteral("item") : context) + QStringLiteral(": expected an object"));
    const QJsonObject object = value.toObject();
    Json::Reader r(object, context);
    for (const QString &key : {idKey, dateKey, kindKey, textKey})
        if (!r.has(key))
            r.fail(key, QStringLiteral("missing"));

    HistoryItem item;
    const QString idText = r.string(idKey);
    const QString dateText = r.string(dateKey);
    item.kind = r.enumeration(kindKey, Kind::dictation);
    item.text = r.string(textKey);
    item.original = r.optionalString(originalKey);
    item.transform = r.optionalString(transformKey);
    item.app = r.optionalString(appKey);
    item.seconds = r.optionalNumber(secondsKey);
    if (!r.ok())
        return failed(r.error());

    const std::optional<QUuid> id = parseUuid(idText);
    if (!id)
        return failed(r.path(idKey) + QStringLiteral(": expected a UUID"));
    item.id = *id;
    const std::optional<QDateTime> date = parseWholeSecondUtc(dateText);
    if (!date)
        return failed(r.path(dateKey) + QStringLiteral(": expected a date like 2026-03-01T09:30:00Z"));
    item.date = *date;
    return item;
}

QJsonArray AppStore::historyToJson(const QList<HistoryItem> &history) {
    QJsonArray array;
    for (const HistoryItem &item : history)
        array.append(item.toJson());
    return array;
}

std::optional<QList<AppStore::HistoryItem>> AppStore::historyFromJson(const QJsonValue &value, QString *error) {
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
