// The RTF reader of writing samples: whole text (no lone surrogate), never longer than the
// document (every character costs at least one byte), the same on a second read, and the text it
// reads written back as RTF (by the plainest writer, below) reads as that text again.
#include "Tavlo/Decoders/RtfText.h"
#include "fuzz/FuzzCheck.h"

namespace {

// `text` as an RTF document: printable ASCII as it is (the three special characters escaped),
// line breaks as \par, tabs as \tab, everything else as \uN with "?" for readers without Unicode.
QByteArray written(const QString &text) {
    QByteArray out = QByteArrayLiteral("{\\rtf1\\ansi ");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            out += "\\par ";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7f) {
            out += char(u);
        } else {
            // a signed 16-bit number, as the format has it
            out += "\\u" + QByteArray::number(u < 0x8000 ? int(u) : int(u) - 0x10000) + '?';
        }
    }
    out += '}';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray document = fuzzBytes(data, size);
    const std::optional<QString> text = RtfText::read(document);
    if (!text)
        return 0;
    fuzzCheck(!hasLoneSurrogate(*text), "RTF text is whole text", *text);
    fuzzCheck(text->size() <= document.size(), "RTF text is no longer than its document", *text);
    fuzzCheck(RtfText::read(document) == text, "RTF reads the same twice", *text);
    const QByteArray again = written(*text);
    fuzzCheck(RtfText::read(again) == text, "RTF text written back reads the same",
              QString::fromLatin1(again.left(2000)));
    return 0;
}
