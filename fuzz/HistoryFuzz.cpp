// The "history.json" decoder: whatever it accepts, the file writer writes and it reads back
// unchanged, so a save can never make the history unreadable.
#include "Base/Json.h"
#include "Tavlo/Records/AppStoreRecords.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<QJsonArray> array = Json::parseArray(fuzzBytes(data, size));
    if (!array)
        return 0;
    QString error;
    const std::optional<QList<AppStoreRecords::HistoryItem>> history = AppStoreRecords::historyFromJson(*array, &error);
    if (!history) {
        fuzzCheck(!error.isEmpty(), "a refused history says why");
        return 0;
    }
    const QByteArray written = AppStoreRecords::historyFileBytes(*history);
    fuzzCheck(written == Json::toPrettyBytes(AppStoreRecords::historyToJson(*history)),
              "the file writer writes what Qt's writer would", QString::fromUtf8(written));
    const std::optional<QJsonArray> reread = Json::parseArray(written);
    fuzzCheck(reread.has_value(), "a written history is a JSON array", QString::fromUtf8(written));
    const std::optional<QList<AppStoreRecords::HistoryItem>> again = AppStoreRecords::historyFromJson(*reread, &error);
    fuzzCheck(again.has_value(), "a written history reads back", error);
    fuzzCheck(*again == *history, "a written history reads back unchanged", QString::fromUtf8(written));
    return 0;
}
