#pragma once

#include <QString>

#include <optional>

// A writing sample taken from a file the user picked: plain text or Markdown as strict UTF-8
// (a leading byte-order mark dropped), or the plain text of an RTF document.
namespace SampleFile {

// Larger files, and anything that is not a regular file (a device, a pipe), are not read.
constexpr qint64 maxBytes = 16 * 1024 * 1024;
// User-perceived characters kept of one file.
constexpr qsizetype maxCharacters = 4000;

// The sample: the first maxCharacters of the text as read (not trimmed). None when the file
// can't be read or decoded, or holds only spaces and line breaks.
std::optional<QString> read(const QString &path);

// The same for text already read.
std::optional<QString> sample(const QString &text);

} // namespace SampleFile
