#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTimeZone>

// Dates and times written the way the user's locale writes them, through ICU (Qt's own formats
// know no skeletons and differ from the desktop's). Pure and thread-safe.
namespace Unicode {

// `when` in `zone`, with the locale's best pattern for an ICU skeleton ("EEEEMMMd": the weekday
// in full, the month abbreviated and the day, e.g. "Monday, Jan 5" in US English).
QString formatDate(const QDateTime &when, QStringView skeleton, const QLocale &locale, const QTimeZone &zone);
// The time of day alone in the locale's short style ("3:41 PM" in US English).
QString formatShortTime(const QDateTime &when, const QLocale &locale, const QTimeZone &zone);

} // namespace Unicode
