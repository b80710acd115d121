// The RTF reader of writing samples: whole text (no lone surrogate), never longer than the
// document (every character costs at least one byte), the same on a second read.
#include "Tavlo/RtfText.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray document = fuzzBytes(data, size);
    const std::optional<QString> text = RtfText::read(document);
    if (!text)
        return 0;
    fuzzCheck(!hasLoneSurrogate(*text), "RTF text is whole text", *text);
    fuzzCheck(text->size() <= document.size(), "RTF text is no longer than its document", *text);
    fuzzCheck(RtfText::read(document) == text, "RTF reads the same twice", *text);
    return 0;
}
