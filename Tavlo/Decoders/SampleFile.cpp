#include "Tavlo/Decoders/SampleFile.h"

#include "Tavlo/Decoders/RtfText.h"
#include "Unicode/Text.h"
#include "Unicode/Utf8.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace SampleFile {

namespace {

std::optional<QByteArray> readBytes(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file may have grown since it was measured: never read past the cap.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes) {
    // One call over all the bytes, stateless, so a sequence cut off at the end is an error and
    // not a state kept for more input; the default flags drop a leading byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Where the sample of `text` ends, or none when it is only spaces and line breaks.
std::optional<qsizetype> sampleEnd(QStringView text) {
    qsizetype first = 0;
    while (first < text.size() && Unicode::isWhiteSpace(text[first].unicode()))
        ++first;
    if (first == text.size())
        return std::nullopt;
    qsizetype end = 0;
    for (qsizetype count = 0; count < maxCharacters && end < text.size(); ++count)
        end = Unicode::nextGraphemeBoundary(text, end);
    return end;
}

// Bytes read from the start of a text file before the rest is only checked, not decoded: far
// more than 4,000 characters take in almost any text.
constexpr qsizetype headBytes = 256 * 1024;
// A cluster boundary is found by looking at most this many code units ahead, so a sample that
// ends this far before the end of a decoded head is the same as in the whole text.
constexpr qsizetype lookAhead = 256;

// A text file decodes to a string up to twice its size, of which only the sample is kept: the
// file is read in pieces that are checked as UTF-8, and only its head is decoded.
std::optional<QString> readText(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    constexpr qint64 pieceBytes = 1024 * 1024;
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    QByteArray head;
    Unicode::Utf8Validator utf8;
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(piece.data(), pieceBytes);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        // The file may have grown since it was measured: never read past the cap.
        total += n;
        if (total > maxBytes || !utf8.feed(QByteArrayView(piece.constData(), n)))
            return std::nullopt;
        if (head.size() < headBytes)
            head.append(piece.constData(), std::min<qsizetype>(n, headBytes - head.size()));
    }
    if (!utf8.finish())
        return std::nullopt;
    if (total > head.size()) {
        // Cut the head before its last character, which may go on past it.
        qsizetype cut = head.size();
        while (cut > 0 && (uchar(head[cut - 1]) & 0xc0) == 0x80)
            --cut;
        if (cut > 0 && uchar(head[cut - 1]) >= 0xc0)
            --cut;
        const std::optional<QString> text = decodeUtf8(QByteArrayView(head).first(cut));
        if (!text)
            return std::nullopt;
        const std::optional<qsizetype> end = sampleEnd(*text);
        if (end && *end + lookAhead <= text->size())
            return text->left(*end);
        // A head of only spaces, or of a few very long clusters: decode the whole file.
        const std::optional<QByteArray> bytes = readBytes(path);
        if (!bytes)
            return std::nullopt;
        head = *bytes;
    }
    const std::optional<QString> text = decodeUtf8(head);
    if (!text)
        return std::nullopt;
    return sample(*text);
}

} // namespace

std::optional<QString> sample(const QString &text) {
    const std::optional<qsizetype> end = sampleEnd(text);
    if (!end)
        return std::nullopt;
    if (*end == text.size())
        return text;
    return text.left(*end);
}

std::optional<QString> read(const QString &path) {
    if (QFileInfo(path).suffix().toLower() != u"rtf"_s)
        return readText(path);
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes)
        return std::nullopt;
    const std::optional<QString> text = RtfText::read(*bytes);
    if (!text)
        return std::nullopt;
    return sample(*text);
}

} // namespace SampleFile
