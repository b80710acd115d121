#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Unicode {

// Bytes in a Windows code page (1252, 1251, 932, ...) as text, through ICU's converters. None for
// a code page ICU doesn't know or bytes that are no valid sequence in it: nothing is guessed or
// replaced.
std::optional<QString> decodeCodePage(const QByteArray &bytes, int codePage);

} // namespace Unicode
