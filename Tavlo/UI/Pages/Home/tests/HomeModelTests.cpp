#include <QTest>

#include "Tavlo/UI/Pages/Home/HomeModel.h"
#include "Testing/ManualClock.h"
#include "Testing/TempHome.h"
#include "TransformKit/Transform.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using HomeModel::HomeStats;
using Item = AppStore::HistoryItem;
using Kind = Item::Kind;

namespace {

TEST(HomeGreeting, FollowsTheHour) {
    const std::pair<int, QString> cases[] = {
        {0, u"Good morning"_s},    {11, u"Good morning"_s}, {12, u"Good afternoon"_s},
        {17, u"Good afternoon"_s}, {18, u"Good evening"_s}, {23, u"Good evening"_s},
    };
    for (const auto &[hour, text] : cases)
        EXPECT_EQ(HomeModel::greeting(hour), text) << hour;
}

const QDateTime now(QDate(2026, 3, 10), QTime(9, 30), Qt::UTC);

Item entry(Kind kind, qint64 secondsAgo, const QString &text, std::optional<QString> original = std::nullopt) {
    Item it;
    it.id = QUuid::createUuid();
    it.kind = kind;
    it.date = now.addSecs(-secondsAgo);
    it.text = text;
    it.original = std::move(original);
    return it;
}

TEST(HomeStatsCompute, CountsTheWordsOfDictationsOnly) {
    const QList<Item> history = {
        entry(Kind::dictation, 604'799, u"a\nb c"_s),
        // exactly a week ago is no longer this week
        entry(Kind::dictation, 604'800, u"one two"_s),
        entry(Kind::dictation, 3'600, u"   "_s),
        entry(Kind::transform, 3'600, u"x y z"_s, u"a long original of many many words here"_s),
        entry(Kind::dictation, 10 * 86'400, u"done"_s, u"one two three four five six seven eight nine ten"_s),
    };
    EXPECT_EQ(HomeStats::compute(history, now), (HomeStats{3, 6, 4, 1}));
}

TEST(HomeStatsCompute, EmptyAndTransformOnlyHistories) {
    EXPECT_EQ(HomeStats::compute({}, now), (HomeStats{0, 0, 0, 0}));
    const QList<Item> transforms = {entry(Kind::transform, 10, u"rewritten words"_s, u"old"_s),
                                    entry(Kind::transform, 20, u"more words"_s)};
    EXPECT_EQ(HomeStats::compute(transforms, now), (HomeStats{0, 0, 0, 2}));
    // an item dated after now (a clock set back) still counts as this week
    EXPECT_EQ(HomeStats::compute({entry(Kind::dictation, -60, u"from the future"_s)}, now), (HomeStats{3, 3, 1, 0}));
}

class HomePolishShortcut : public Testing::TempHomeTest {
protected:
    ManualClock clock;
    AppStore store{clock};
};

TEST_F(HomePolishShortcut, FollowsTheUsersCopyOfPolish) {
    EXPECT_EQ(HomeModel::polishShortcut(store), Transform::polish().shortcut);

    Transform rebound = *store.transform(Transform::polish().id);
    rebound.shortcut = Shortcut{23, Shortcut::option, u"5"_s};
    store.update(rebound);
    EXPECT_EQ(HomeModel::polishShortcut(store), rebound.shortcut);

    rebound.shortcut.reset();
    store.update(rebound);
    EXPECT_EQ(HomeModel::polishShortcut(store), std::nullopt);

    store.update(*store.transform(Transform::polish().id));
    store.deleteTransform(rebound);
    EXPECT_FALSE(store.transform(Transform::polish().id));
    EXPECT_EQ(HomeModel::polishShortcut(store), std::nullopt);
}

} // namespace
