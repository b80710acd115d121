#pragma once

#include "Tavlo/Store/AppStore.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the Home page's header and counters show, apart from any widget.
namespace HomeModel {

// "Good morning" before noon, "Good afternoon" before six, else "Good evening".
QString greeting(int hour);

// The four counters of the Home page, from the stored history.
struct HomeStats {
    qsizetype wordsThisWeek = 0;
    qsizetype wordsDictated = 0;
    qsizetype dictations = 0;
    qsizetype transforms = 0;

    // "This week" is the last 604,800 seconds (not calendar days), the cutoff itself excluded.
    // Only the final text of dictations counts words: never an original, never a transform.
    static HomeStats compute(const QList<AppStore::HistoryItem> &history, const QDateTime &now);

    bool operator==(const HomeStats &) const = default;
};

// The shortcut of the user's copy of Polish; none when it was deleted or has none.
std::optional<Shortcut> polishShortcut(const AppStore &store);

} // namespace HomeModel
