#include "Tavlo/UI/Pages/Home/HistoryModel.h"

#include "Unicode/DateFormat.h"
#include "Unicode/Text.h"

using namespace Qt::StringLiterals;

namespace HistoryModel {

QList<Item> filterHistory(const QList<Item> &history, const QString &search) {
    const QString needle = Unicode::fold(Unicode::trimSpacesAndTabs(QStringView(search)), Unicode::CaseFold);
    const qsizetype count = std::min(history.size(), maxShown);
    if (needle.isEmpty())
        return history.first(count);
    QList<Item> kept;
    for (qsizetype i = 0; i < count; ++i) {
        const Item &item = history[i];
        if (Unicode::fold(item.text, Unicode::CaseFold).contains(needle) ||
            (item.original && Unicode::fold(*item.original, Unicode::CaseFold).contains(needle)))
            kept.append(item);
    }
    return kept;
}

QList<DayGroup> groupByDay(const QList<Item> &items, const QDateTime &now, const QTimeZone &zone,
                           const QLocale &locale) {
    // Calendar dates in the user's zone, not 24-hour windows: around a change of the clocks a day
    // is 23 or 25 hours long.
    const QDate today = now.toTimeZone(zone).date();
    const QDate yesterday = today.addDays(-1);
    QList<DayGroup> groups;
    // Formatting a date builds ICU formatters; neighbours mostly share their day.
    QDate lastDay;
    QString lastTitle;
    for (const Item &item : items) {
        const QDate day = item.date.toTimeZone(zone).date();
        if (day != lastDay || lastTitle.isEmpty()) {
            if (day == today)
                lastTitle = u"Today"_s;
            else if (day == yesterday)
                lastTitle = u"Yesterday"_s;
            else
                lastTitle = Unicode::formatDate(item.date, u"EEEEMMMd", locale, zone);
            lastDay = day;
        }
        const QString &title = lastTitle;
        if (!groups.isEmpty() && groups.last().first == title)
            groups.last().second.append(item);
        else
            groups.append({title, {item}});
    }
    return groups;
}

QString timeLabel(const QDateTime &when, const QTimeZone &zone, const QLocale &locale) {
    return Unicode::formatShortTime(when, locale, zone);
}

QList<MenuItem> menuItems(const Item &item) {
    QList<MenuItem> menu{{MenuItem::Action::copy, u"Copy"_s, false}};
    if (item.original)
        menu.append({MenuItem::Action::copyOriginal, u"Copy Original"_s, false});
    menu.append({MenuItem::Action::separator, {}, false});
    menu.append({MenuItem::Action::remove, u"Delete"_s, true});
    return menu;
}

} // namespace HistoryModel
