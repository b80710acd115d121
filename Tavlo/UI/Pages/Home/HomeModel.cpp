#include "Tavlo/UI/Pages/Home/HomeModel.h"

#include "TransformKit/Polish.h"
#include "TransformKit/Transform.h"

using namespace Qt::StringLiterals;

namespace HomeModel {

QString greeting(int hour) {
    if (hour < 12)
        return u"Good morning"_s;
    if (hour < 18)
        return u"Good afternoon"_s;
    return u"Good evening"_s;
}

HomeStats HomeStats::compute(const QList<AppStore::HistoryItem> &history, const QDateTime &now) {
    constexpr qint64 week = 7 * 24 * 60 * 60;
    const QDateTime cutoff = now.addSecs(-week);
    HomeStats stats;
    for (const AppStore::HistoryItem &item : history) {
        if (item.kind == AppStore::HistoryItem::Kind::transform) {
            ++stats.transforms;
            continue;
        }
        ++stats.dictations;
        const qsizetype words = Polish::wordCount(item.text);
        stats.wordsDictated += words;
        if (item.date > cutoff)
            stats.wordsThisWeek += words;
    }
    return stats;
}

std::optional<Shortcut> polishShortcut(const AppStore &store) {
    const std::optional<Transform> polish = store.transform(Transform::polish().id);
    if (!polish)
        return std::nullopt;
    return polish->shortcut;
}

} // namespace HomeModel
