#include "Tavlo/SampleFile.h"

#include "Tavlo/RtfText.h"
#include "Unicode/Text.h"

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

std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    // One call over the whole file, stateless, so a sequence cut off at the end is an error and
    // not a state kept for more input; the default flags drop a leading byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> sample(const QString &text) {
    const QStringView view(text);
    qsizetype first = 0;
    while (first < view.size() && Unicode::isWhiteSpace(view[first].unicode()))
        ++first;
    if (first == view.size())
        return std::nullopt;
    qsizetype end = 0;
    for (qsizetype count = 0; count < maxCharacters && end < view.size(); ++count)
        end = Unicode::nextGraphemeBoundary(view, end);
    if (end == view.size())
        return text;
    return text.left(end);
}

std::optional<QString> read(const QString &path) {
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes)
        return std::nullopt;
    const bool rtf = QFileInfo(path).suffix().toLower() == u"rtf"_s;
    const std::optional<QString> text = rtf ? RtfText::read(*bytes) : decodeUtf8(*bytes);
    if (!text)
        return std::nullopt;
    return sample(*text);
}

} // namespace SampleFile
