#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace Unicode {

// Bytes in a Windows code page (1252, 1251, 932, ...) as text, through ICU's converters. None for
// a code page ICU doesn't know or bytes that are no valid sequence in it: nothing is guessed or
// replaced.
std::optional<QString> decodeCodePage(const QByteArray &bytes, int codePage);

// The same for many short runs, one after another: the converter of the last page stays open
// between them, since opening one costs far more than decoding a word.
class CodePageDecoder {
public:
    CodePageDecoder();
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder &) = delete;
    CodePageDecoder &operator=(const CodePageDecoder &) = delete;

    // Appends the text of `bytes` to `out`; false, with `out` as it was, where decodeCodePage
    // gives none.
    bool appendTo(QString &out, const QByteArray &bytes, int codePage);

private:
    struct Converter;
    std::unique_ptr<Converter> m_converter;
};

} // namespace Unicode
