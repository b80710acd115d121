#pragma once

#include "Tavlo/Store/AppStore.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <utility>

// What the Home page's history shows, apart from any widget: the search, the day groups, the
// time labels and the context menu of an entry.
namespace HistoryModel {

using Item = AppStore::HistoryItem;
using DayGroup = std::pair<QString, QList<Item>>;

// Never more items than this are listed, however many the history holds.
inline constexpr qsizetype maxShown = 300;

// The first `maxShown` items whose text or original contains the search (spaces and tabs trimmed
// from its ends; full case folding, diacritics still count). An empty search keeps them all.
QList<Item> filterHistory(const QList<Item> &history, const QString &search);

// Consecutive items of one calendar day in `zone`, titled "Today", "Yesterday" or the date
// without its year; in the items' own order (newest first).
QList<DayGroup> groupByDay(const QList<Item> &items, const QDateTime &now, const QTimeZone &zone,
                           const QLocale &locale);

// The time of day of an entry, in the locale's short style.
QString timeLabel(const QDateTime &when, const QTimeZone &zone, const QLocale &locale);

struct MenuItem {
    enum class Action { copy, copyOriginal, separator, remove };
    Action action = Action::separator;
    // empty for the separator
    QString title;
    bool destructive = false;

    bool operator==(const MenuItem &) const = default;
};

// The context menu of an entry: "Copy", "Copy Original" when it has an original, a separator,
// then "Delete".
QList<MenuItem> menuItems(const Item &item);

} // namespace HistoryModel
