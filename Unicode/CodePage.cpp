#include "Unicode/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace Unicode {

struct CodePageDecoder::Converter {
    int codePage = 0;
    // none when ICU doesn't know the page
    UConverter *converter = nullptr;

    ~Converter() {
        if (converter)
            ucnv_close(converter);
    }

    void open(int page) {
        if (converter)
            ucnv_close(converter);
        converter = nullptr;
        codePage = page;
        // ICU names the Windows code pages "windows-NNNN" for the single-byte ones and knows the
        // others (932, 936, 949, 950) by "cpNNN" or "ibm-NNN" aliases.
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray name =
            (page >= 1250 && page <= 1258 ? QByteArrayLiteral("windows-") : QByteArrayLiteral("cp")) +
            QByteArray::number(page);
        UConverter *opened = ucnv_open(name.constData(), &status);
        if (U_FAILURE(status) || !opened)
            return;
        // A byte with no mapping is an error, not a replacement character.
        ucnv_setToUCallBack(opened, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) {
            ucnv_close(opened);
            return;
        }
        converter = opened;
    }
};

CodePageDecoder::CodePageDecoder() : m_converter(std::make_unique<Converter>()) {}

CodePageDecoder::~CodePageDecoder() = default;

bool CodePageDecoder::appendTo(QString &out, const QByteArray &bytes, int codePage) {
    if (codePage <= 0)
        return false;
    if (m_converter->codePage != codePage)
        m_converter->open(codePage);
    UConverter *converter = m_converter->converter;
    if (!converter)
        return false;
    if (bytes.isEmpty())
        return true;
    // Every byte gives at most two UTF-16 units in these code pages.
    const qsizetype before = out.size();
    out.resize(before + bytes.size() * 2);
    auto *target = reinterpret_cast<char16_t *>(out.data()) + before;
    char16_t *const start = target;
    const char *source = bytes.constData();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, start + bytes.size() * 2, &source, source + bytes.size(), nullptr, true,
                   &status);
    // each run starts afresh, whatever the last one left (a lead byte without its trail)
    ucnv_resetToUnicode(converter);
    if (U_FAILURE(status) || source != bytes.constData() + bytes.size()) {
        out.truncate(before);
        return false;
    }
    out.truncate(before + (target - start));
    return true;
}

std::optional<QString> decodeCodePage(const QByteArray &bytes, int codePage) {
    QString text;
    if (!CodePageDecoder().appendTo(text, bytes, codePage))
        return std::nullopt;
    return text;
}

} // namespace Unicode
