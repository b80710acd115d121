// The JSON reader, the strict field reader and the date parser on any bytes.
#include "Base/Json.h"
#include "fuzz/FuzzCheck.h"

#include <QStringDecoder>

namespace {

void readEveryField(const QJsonObject &object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        Json::Reader r(object, QStringLiteral("fuzz"));
        (void)r.optionalString(key);
        (void)r.optionalBoolean(key);
        (void)r.optionalNumber(key);
        (void)r.optionalInteger(key);
        (void)r.optionalDate(key);
        (void)r.stringList(key);
        (void)r.object(key);
        (void)r.array(key);
        fuzzCheck(r.ok() == r.error().isEmpty(), "ok() and error() agree");
    }
}

// What parseDate accepts, formatDate writes and parseDate reads back as the same whole second.
void checkDate(const QString &text) {
    const std::optional<QDateTime> date = Json::parseDate(text);
    if (!date)
        return;
    fuzzCheck(date->isValid(), "an accepted date is valid", text);
    const QString written = Json::formatDate(*date);
    const std::optional<QDateTime> again = Json::parseDate(written);
    fuzzCheck(again.has_value(), "a written date reads back", text + QStringLiteral(" -> ") + written);
    fuzzCheck(*again == date->addMSecs(-date->time().msec()), "a written date keeps its second",
              text + QStringLiteral(" -> ") + written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    QString error;
    if (const std::optional<QJsonObject> object = Json::parseObject(bytes, &error)) {
        readEveryField(*object);
        const std::optional<QJsonObject> again = Json::parseObject(Json::toCompactBytes(*object));
        fuzzCheck(again == object, "compact output reads back as the same object");
        fuzzCheck(Json::parseObject(Json::toPrettyBytes(*object)) == object,
                  "pretty output reads back as the same object");
    } else {
        fuzzCheck(!error.isEmpty(), "a refused object says why");
    }
    (void)Json::parseArray(bytes);

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (!decoder.hasError() && text.size() <= 256)
        checkDate(text);
    return 0;
}
