// The "settings.json" decoder: whatever it accepts, it writes and reads back unchanged.
#include "Base/Json.h"
#include "Tavlo/Records/AppStoreRecords.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<QJsonObject> object = Json::parseObject(fuzzBytes(data, size));
    if (!object)
        return 0;
    QString error;
    const std::optional<AppStoreRecords::Settings> settings = AppStoreRecords::Settings::fromJson(*object, &error);
    if (!settings) {
        fuzzCheck(!error.isEmpty(), "a refused record says why");
        return 0;
    }
    const QByteArray written = Json::toPrettyBytes(settings->toJson());
    const std::optional<QJsonObject> reread = Json::parseObject(written);
    fuzzCheck(reread.has_value(), "written settings are a JSON object", QString::fromUtf8(written));
    const std::optional<AppStoreRecords::Settings> again = AppStoreRecords::Settings::fromJson(*reread, &error);
    fuzzCheck(again.has_value(), "written settings read back", error);
    fuzzCheck(*again == *settings, "written settings read back unchanged", QString::fromUtf8(written));
    return 0;
}
