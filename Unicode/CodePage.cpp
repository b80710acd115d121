#include "Unicode/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace Unicode {

std::optional<QString> decodeCodePage(const QByteArray &bytes, int codePage) {
    if (codePage <= 0)
        return std::nullopt;
    // ICU names the Windows code pages "windows-NNNN" for the single-byte ones and knows the
    // others (932, 936, 949, 950) by "cpNNN" or "ibm-NNN" aliases.
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name =
        (codePage >= 1250 && codePage <= 1258 ? QByteArrayLiteral("windows-") : QByteArrayLiteral("cp")) +
        QByteArray::number(codePage);
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name.constData(), &status), ucnv_close);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    // A byte with no mapping is an error, not a replacement character.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    if (bytes.isEmpty())
        return QString();
    // Every byte gives at most two UTF-16 units in these code pages.
    QString text(bytes.size() * 2, Qt::Uninitialized);
    auto *target = reinterpret_cast<char16_t *>(text.data());
    char16_t *const start = target;
    const char *source = bytes.constData();
    ucnv_toUnicode(converter.get(), &target, start + text.size(), &source, source + bytes.size(), nullptr, true,
                   &status);
    if (U_FAILURE(status) || source != bytes.constData() + bytes.size())
        return std::nullopt;
    const qsizetype length = target - start;
    text.truncate(length);
    return text;
}

} // namespace Unicode
