#pragma once

#include "DictationKit/WritingTone.h"

#include <QSet>
#include <QString>

// Gives a dictated text the punctuation and capitalisation of a tone. Pure functions; code spans
// are left alone.
namespace StyleFormatter {

// Words whose comma is dropped when they open a line ("Hey, how are you"), lower case.
const QSet<QString> &greetings();
// Title and business abbreviations whose period is never taken for a sentence end, lower case
// and without the period. Not to be confused with the Abbreviations short forms.
const QSet<QString> &titleAbbreviations();

// The text formatted for `tone`; formal returns it unchanged. Each prose run between code spans
// is formatted as a text of its own.
QString apply(WritingTone tone, const QString &text);

// The building blocks of apply, on one prose run.
// casual: drops a greeting's comma and each line's final period.
QString lessPunctuation(const QString &text);
// veryCasual: sentence starts in lower case, except "I" and words with inner capitals.
QString lowercaseStarts(const QString &text);
// excited: sentence-ending periods become exclamation marks.
QString exclaim(const QString &text);
// Whether the last word of `text` ends in an abbreviation's period ("e.g.", "Dr.", "etc.").
bool endsWithAbbreviation(const QString &text);

} // namespace StyleFormatter
