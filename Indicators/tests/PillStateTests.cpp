#include "Indicators/Api/PillState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Every case, then variants that differ from an earlier entry in one payload field only.
std::vector<PillState> distinctStates() {
    return {
        PillState::listening(false),
        PillState::listening(true),
        PillState::transforming(u"Polishing"_s),
        PillState::transforming(u"Rewriting"_s),
        PillState::respelling(u"Translating"_s, {}),
        PillState::respelling(u"Translating"_s, {{u"Hallo"_s, u"Hello"_s}}),
        PillState::respelling(u"Translating"_s, {{u"Hallo"_s, u"Hullo"_s}}),
        PillState::respelling(u"Writing in English letters"_s, {{u"Hallo"_s, u"Hello"_s}}),
        PillState::done(u"Done"_s),
        PillState::done(u"Done"_s, u"See changes"_s),
        PillState::done(u"Done"_s, u""_s),
        PillState::done(u"No changes needed"_s),
        PillState::problem(u"Cancelled"_s),
        PillState::problem(u"Done"_s),
        PillState::notice(u"Done"_s, u"sparkles"_s),
        PillState::notice(u"Done"_s, u"sparkles"_s, u"Open"_s),
        PillState::notice(u"Done"_s, u"mic"_s),
        PillState::writing(),
    };
}

} // namespace

TEST(PillState, EqualOnlyBySameCaseAndPayload) {
    const std::vector<PillState> a = distinctStates();
    const std::vector<PillState> b = distinctStates();
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            EXPECT_EQ(a[i] == b[j], i == j) << a[i].describe().toStdString() << " vs " << b[j].describe().toStdString();
}

TEST(PillState, DefaultIsWritingAndPayloadsReadBack) {
    EXPECT_EQ(PillState(), PillState::writing());
    EXPECT_EQ(PillState().kind(), PillState::Case::writing);

    const PillState notice = PillState::notice(u"Updated"_s, u"arrow.down"_s, u"Restart"_s);
    ASSERT_NE(notice.as<PillState::Notice>(), nullptr);
    EXPECT_EQ(notice.kind(), PillState::Case::notice);
    EXPECT_EQ(notice.as<PillState::Notice>()->icon, u"arrow.down"_s);
    EXPECT_EQ(notice.as<PillState::Notice>()->action, u"Restart"_s);
    EXPECT_EQ(notice.as<PillState::Problem>(), nullptr);

    const PillState respelling = PillState::respelling(u"Translating"_s, {{u"a"_s, u"b"_s}});
    EXPECT_EQ(respelling.kind(), PillState::Case::respelling);
    EXPECT_EQ(respelling.as<PillState::Respelling>()->morphs, (QList<Morph>{{u"a"_s, u"b"_s}}));
    EXPECT_EQ(PillState::listening(true).kind(), PillState::Case::listening);
    EXPECT_EQ(PillState::done(u"x"_s).kind(), PillState::Case::done);
}

TEST(PillModel, SignalsOnlyOnRealChanges) {
    PillModel model;
    EXPECT_EQ(model.state(), PillState::writing());
    EXPECT_EQ(model.level(), 0.0f);
    EXPECT_FALSE(model.hovering());

    QSignalSpy state(&model, &PillModel::stateChanged);
    QSignalSpy level(&model, &PillModel::levelChanged);
    QSignalSpy hovering(&model, &PillModel::hoveringChanged);

    model.setState(PillState::writing());
    model.setLevel(0);
    model.setHovering(false);
    EXPECT_EQ(state.count() + level.count() + hovering.count(), 0);

    model.setState(PillState::done(u"Done"_s, u"See changes"_s));
    model.setState(PillState::done(u"Done"_s, u"See changes"_s));
    EXPECT_EQ(state.count(), 1);
    model.setState(PillState::done(u"Done"_s));
    EXPECT_EQ(state.count(), 2);
    EXPECT_EQ(model.state(), PillState::done(u"Done"_s));

    model.setLevel(0.25f);
    model.setLevel(0.25f);
    EXPECT_EQ(level.count(), 1);
    EXPECT_EQ(model.level(), 0.25f);

    model.setHovering(true);
    model.setHovering(true);
    model.setHovering(false);
    EXPECT_EQ(hovering.count(), 2);
    EXPECT_EQ(state.count(), 2);
    EXPECT_EQ(level.count(), 1);
}
