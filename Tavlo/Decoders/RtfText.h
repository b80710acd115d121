#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The plain text of an RTF document, for writing samples: paragraphs and line breaks as "\n",
// tabs, the document's 8-bit code page and Unicode escapes; tables of fonts, colours and styles,
// document information, pictures, objects, headers, footers and every optional destination are
// left out, as is all formatting.
//
// Strict: a document that doesn't start with "{\rtf", whose groups don't balance, with text after
// its last group, nesting deeper than `maxDepth`, an over-long control word or parameter, a bad
// hex escape or binary data past its end gives none. It never recurses.
namespace RtfText {

constexpr int maxDepth = 256;
constexpr int maxWordLength = 32;
constexpr int maxParameterDigits = 10;

std::optional<QString> read(const QByteArray &document);

} // namespace RtfText
