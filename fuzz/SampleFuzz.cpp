// Writing samples from memory: the text of a plain file (strict UTF-8) or of an RTF document, as
// the sample keeps it: a start of the text, at most 4,000 characters, none for blank text.
#include "Tavlo/Decoders/RtfText.h"
#include "Tavlo/Decoders/SampleFile.h"
#include "Unicode/Text.h"
#include "fuzz/FuzzCheck.h"

#include <QStringDecoder>

namespace {

void checkSample(const QString &text) {
    const std::optional<QString> sample = SampleFile::sample(text);
    const bool blank = Unicode::trimWhiteSpace(text).isEmpty();
    fuzzCheck(sample.has_value() != blank, "a sample exactly when the text isn't blank", text);
    if (!sample)
        return;
    fuzzCheck(text.startsWith(*sample), "a sample is the start of the text", *sample);
    qsizetype count = 0;
    for (qsizetype at = 0; at < sample->size(); at = Unicode::nextGraphemeBoundary(*sample, at))
        ++count;
    fuzzCheck(count <= SampleFile::maxCharacters, "a sample keeps at most its characters", *sample);
    if (count < SampleFile::maxCharacters)
        fuzzCheck(*sample == text, "a short text is kept whole", *sample);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    if (bytes.startsWith("{\\rtf")) {
        if (const std::optional<QString> text = RtfText::read(bytes))
            checkSample(*text);
        return 0;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        checkSample(text);
    return 0;
}
