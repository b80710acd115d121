#include <QTest>

#include "Tavlo/UI/Pages/Home/HistoryModel.h"
#include "Unicode/DateFormat.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using HistoryModel::Item;
using HistoryModel::MenuItem;

namespace {

const QLocale usEnglish(u"en_US"_s);
const QTimeZone berlin("Europe/Berlin");

Item item(const QString &text, std::optional<QString> original = std::nullopt, QDateTime date = {}) {
    Item it;
    it.id = QUuid::createUuid();
    it.date = date.isValid() ? date : QDateTime(QDate(2025, 3, 31), QTime(10, 0), berlin);
    it.text = text;
    it.original = std::move(original);
    return it;
}

QStringList texts(const QList<Item> &items) {
    QStringList out;
    for (const Item &it : items)
        out.append(it.text);
    return out;
}

TEST(HistoryFilter, KeepsTheItemsThatContainTheTrimmedSearch) {
    const QList<Item> history = {
        item(u"hi there"_s),  item(u"say\nhi"_s), item(u"cleaned"_s, u"the raw hi words"_s),
        item(u"une école"_s), item(u"nope"_s),
    };
    struct Case {
        QString search;
        QStringList expected;
    } cases[] = {
        {u"  hi\t"_s, {u"hi there"_s, u"say\nhi"_s, u"cleaned"_s}},
        // a line break is part of the search: only the text with the break before "hi"
        {u"\nhi"_s, {u"say\nhi"_s}},
        // found through the original only
        {u"raw"_s, {u"cleaned"_s}},
        {u"ÉCOLE"_s, {u"une école"_s}},
        {u"ecole"_s, {}},
        {u"   "_s, texts(history)},
        {QString(), texts(history)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(texts(HistoryModel::filterHistory(history, c.search)), c.expected) << qPrintable(c.search);
}

TEST(HistoryFilter, ListsNoMoreThanTheFirstThreeHundred) {
    QList<Item> history;
    for (int i = 0; i < 400; ++i)
        history.append(item(u"entry %1"_s.arg(i)));
    const QList<Item> all = HistoryModel::filterHistory(history, {});
    ASSERT_EQ(all.size(), HistoryModel::maxShown);
    EXPECT_EQ(all.last().text, u"entry 299"_s);
    // a match beyond the bound stays hidden
    EXPECT_TRUE(HistoryModel::filterHistory(history, u"entry 350"_s).isEmpty());
    EXPECT_EQ(HistoryModel::filterHistory(history, u"entry 29"_s).size(), 11);
}

QDateTime berlinTime(int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2025, month, day), QTime(hour, minute, second), berlin);
}

TEST(HistoryGroups, TitlesFollowCalendarDaysAcrossTheChangeOfClocks) {
    // the first minute of the day after the change to summer time (a 23-hour day)
    const QDateTime now = berlinTime(3, 31, 0, 0, 30);
    struct Case {
        QDateTime date;
        QString title;
    } cases[] = {
        {now.addSecs(-20), u"Today"_s},
        {berlinTime(3, 30, 23, 59), u"Yesterday"_s},
        {berlinTime(3, 30, 0, 10), u"Yesterday"_s},
        // less than 24 hours ago, but two calendar days back
        {berlinTime(3, 29, 23, 30), u"Saturday, Mar 29"_s},
        // no year, even a year back
        {berlinTime(1, 5, 12, 0).addYears(-1), u"Friday, Jan 5"_s},
    };
    for (const Case &c : cases) {
        const auto groups = HistoryModel::groupByDay({item(u"x"_s, {}, c.date)}, now, berlin, usEnglish);
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0].first, c.title) << qPrintable(c.date.toString(Qt::ISODate));
    }
    // in UTC both instants are still on the 30th
    const auto utc = HistoryModel::groupByDay({item(u"x"_s, {}, now.addSecs(-20))}, now, QTimeZone::utc(), usEnglish);
    EXPECT_EQ(utc[0].first, u"Today"_s);
    // Saturday evening in Berlin is already Sunday, the day before, in Tokyo
    const auto tokyo =
        HistoryModel::groupByDay({item(u"x"_s, {}, berlinTime(3, 29, 20, 0))}, now, QTimeZone("Asia/Tokyo"), usEnglish);
    EXPECT_EQ(tokyo[0].first, u"Yesterday"_s);
}

TEST(HistoryGroups, JoinsOnlyConsecutiveItemsOfTheSameDay) {
    const QDateTime now = berlinTime(3, 31, 18, 0);
    const QList<Item> items = {
        item(u"a"_s, {}, berlinTime(3, 31, 17, 0)), item(u"b"_s, {}, berlinTime(3, 31, 9, 0)),
        item(u"c"_s, {}, berlinTime(3, 30, 9, 0)),  item(u"d"_s, {}, berlinTime(3, 31, 8, 0)),
        item(u"e"_s, {}, berlinTime(3, 28, 8, 0)),  item(u"f"_s, {}, berlinTime(3, 28, 7, 0)),
    };
    const auto groups = HistoryModel::groupByDay(items, now, berlin, usEnglish);
    QStringList titles;
    QList<QStringList> members;
    for (const auto &[title, groupItems] : groups) {
        titles.append(title);
        members.append(texts(groupItems));
    }
    EXPECT_EQ(titles, (QStringList{u"Today"_s, u"Yesterday"_s, u"Today"_s, u"Friday, Mar 28"_s}));
    EXPECT_EQ(members, (QList<QStringList>{{u"a"_s, u"b"_s}, {u"c"_s}, {u"d"_s}, {u"e"_s, u"f"_s}}));
    EXPECT_TRUE(HistoryModel::groupByDay({}, now, berlin, usEnglish).isEmpty());
}

TEST(HistoryTimeLabel, IsTheShortTimeInTheGivenZone) {
    const QString label = HistoryModel::timeLabel(berlinTime(6, 2, 15, 41), berlin, usEnglish);
    EXPECT_TRUE(label == u"3:41 PM"_s || label == u"3:41\u202FPM"_s) << qPrintable(label);
    // the same instant from another zone reads that zone's time
    const QString utc = HistoryModel::timeLabel(berlinTime(6, 2, 15, 41), QTimeZone::utc(), usEnglish);
    EXPECT_TRUE(utc.startsWith(u"1:41"_s) && utc.endsWith(u"PM"_s)) << qPrintable(utc);
    // another locale, another style
    EXPECT_EQ(HistoryModel::timeLabel(berlinTime(6, 2, 15, 41), berlin, QLocale(u"de_DE"_s)), u"15:41"_s);
}

TEST(HistoryDates, FormatsThroughTheLocalesOwnPattern) {
    const QDateTime when = berlinTime(1, 5, 12, 0).addYears(1); // a Monday in 2026
    EXPECT_EQ(Unicode::formatDate(when, u"EEEEMMMd", usEnglish, berlin), u"Monday, Jan 5"_s);
    EXPECT_EQ(Unicode::formatDate(when, u"EEEEMMMd", QLocale(u"de_DE"_s), berlin), u"Montag, 5. Jan."_s);
    EXPECT_TRUE(Unicode::formatDate(QDateTime(), u"EEEEMMMd", usEnglish, berlin).isEmpty());
    EXPECT_TRUE(Unicode::formatShortTime(QDateTime(), usEnglish, berlin).isEmpty());
}

TEST(HistoryMenu, OffersCopyOriginalOnlyWhenThereIsOne) {
    using Action = MenuItem::Action;
    const QList<MenuItem> plain = {
        {Action::copy, u"Copy"_s, false}, {Action::separator, {}, false}, {Action::remove, u"Delete"_s, true}};
    EXPECT_EQ(HistoryModel::menuItems(item(u"x"_s)), plain);
    QList<MenuItem> withOriginal = plain;
    withOriginal.insert(1, {Action::copyOriginal, u"Copy Original"_s, false});
    EXPECT_EQ(HistoryModel::menuItems(item(u"x"_s, u""_s)), withOriginal);
}

} // namespace
