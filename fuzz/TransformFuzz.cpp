// The transform record: whatever fromJson accepts, toJson writes and fromJson reads back unchanged.
#include "Base/Json.h"
#include "TransformKit/Transform.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<QJsonObject> object = Json::parseObject(fuzzBytes(data, size));
    if (!object)
        return 0;
    QString error;
    const std::optional<Transform> transform = Transform::fromJson(*object, &error, QStringLiteral("transform"));
    if (!transform) {
        fuzzCheck(!error.isEmpty(), "a refused transform says why");
        return 0;
    }
    const QByteArray written = Json::toPrettyBytes(transform->toJson());
    const std::optional<QJsonObject> reread = Json::parseObject(written);
    fuzzCheck(reread.has_value(), "a written transform is a JSON object", QString::fromUtf8(written));
    const std::optional<Transform> again = Transform::fromJson(*reread, &error);
    fuzzCheck(again.has_value(), "a written transform reads back", error);
    fuzzCheck(*again == *transform, "a written transform reads back unchanged", QString::fromUtf8(written));
    return 0;
}
