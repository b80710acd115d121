#include "Unicode/DateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <unordered_map>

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

QString format(const icu::DateFormat &formatter, const QDateTime &when) {
    icu::UnicodeString out;
    formatter.format(UDate(when.toMSecsSinceEpoch()), out);
    return toQString(out);
}

// Making a formatter costs far more than using one (a pattern generator loads the locale's data,
// and a list shows a time on every row): each thread keeps the few it made, by what they were
// made for, with the zone already set. Formatters are never shared between threads.
template <typename Make>
const icu::DateFormat *cached(const char *kind, QStringView pattern, const QLocale &locale, const QTimeZone &zone,
                              Make make) {
    constexpr std::size_t limit = 32;
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::DateFormat>> formatters;
    const QByteArray zoneID = zone.isValid() ? zone.id() : QTimeZone::systemTimeZoneId();
    std::string key = kind;
    key += '\n';
    key += pattern.toString().toStdString();
    key += '\n';
    key += locale.name().toStdString();
    key += '\n';
    key += zoneID.toStdString();
    if (const auto found = formatters.find(key); found != formatters.end())
        return found->second.get();
    std::unique_ptr<icu::DateFormat> formatter = make(icuLocale(locale));
    if (!formatter)
        return nullptr;
    formatter->adoptTimeZone(icuZone(zone).release());
    if (formatters.size() >= limit)
        formatters.clear();
    return formatters.emplace(std::move(key), std::move(formatter)).first->second.get();
}

} // namespace

namespace Unicode {

QString formatDate(const QDateTime &when, QStringView skeleton, const QLocale &locale, const QTimeZone &zone) {
    if (!when.isValid())
        return {};
    const icu::DateFormat *formatter =
        cached("skeleton", skeleton, locale, zone, [&](const icu::Locale &loc) -> std::unique_ptr<icu::DateFormat> {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::DateTimePatternGenerator> generator(
                icu::DateTimePatternGenerator::createInstance(loc, status));
            if (U_FAILURE(status))
                return nullptr;
            const icu::UnicodeString pattern = generator->getBestPattern(alias(skeleton), status);
            if (U_FAILURE(status))
                return nullptr;
            auto made = std::make_unique<icu::SimpleDateFormat>(pattern, loc, status);
            if (U_FAILURE(status))
                return nullptr;
            return made;
        });
    return formatter ? format(*formatter, when) : QString();
}

QString formatShortTime(const QDateTime &when, const QLocale &locale, const QTimeZone &zone) {
    if (!when.isValid())
        return {};
    const icu::DateFormat *formatter = cached("short time", {}, locale, zone, [](const icu::Locale &loc) {
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, loc));
    });
    return formatter ? format(*formatter, when) : QString();
}

} // namespace Unicode
