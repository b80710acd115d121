#include "Unicode/DateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

icu::UnicodeString alias(QStringView text) {
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString &s) {
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

icu::Locale icuLocale(const QLocale &locale) { return icu::Locale(locale.name().toLatin1().constData()); }

// Qt and ICU share the IANA ids; a zone Qt could not resolve stands for the system zone.
std::unique_ptr<icu::TimeZone> icuZone(const QTimeZone &zone) {
    const QByteArray id = zone.isValid() ? zone.id() : QTimeZone::systemTimeZoneId();
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
}

QString format(icu::DateFormat &formatter, const QDateTime &when, const QTimeZone &zone) {
    formatter.adoptTimeZone(icuZone(zone).release());
    icu::UnicodeString out;
    formatter.format(UDate(when.toMSecsSinceEpoch()), out);
    return toQString(out);
}

} // namespace

namespace Unicode {

QString formatDate(const QDateTime &when, QStringView skeleton, const QLocale &locale, const QTimeZone &zone) {
    if (!when.isValid())
        return {};
    const icu::Locale loc = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(loc, status));
    if (U_FAILURE(status))
        return {};
    const icu::UnicodeString pattern = generator->getBestPattern(alias(skeleton), status);
    if (U_FAILURE(status))
        return {};
    icu::SimpleDateFormat formatter(pattern, loc, status);
    if (U_FAILURE(status))
        return {};
    return format(formatter, when, zone);
}

QString formatShortTime(const QDateTime &when, const QLocale &locale, const QTimeZone &zone) {
    if (!when.isValid())
        return {};
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale(locale)));
    if (!formatter)
        return {};
    return format(*formatter, when, zone);
}

} // namespace Unicode
