#pragma once

#include <QSet>
#include <QString>

#include <functional>

// The local cleanup every dictated transcript goes through first, and the code-span mapping
// that keeps the text rules out of backtick code.
namespace PostProcessor {

// The ten hesitation words, lower case.
const QSet<QString> &hesitations();

// removeEmDashes(spaceAfterSentence(removeHesitations(text))).
QString clean(const QString &text);
// Drops hesitation words and repairs the commas, spaces and capitals they leave behind.
QString removeHesitations(const QString &text);
// Puts a space after ".", "!" or "?" glued between a lower-case letter and a capitalised word.
QString spaceAfterSentence(const QString &text);
// Rewrites em dashes and spaced en dashes used as punctuation, in prose only.
QString removeEmDashes(const QString &text);
// Applies `transform` to each run of prose between backtick code spans; spans are copied as they are.
QString mapProse(const QString &text, const std::function<QString(const QString &)> &transform);

} // namespace PostProcessor
