#include "Tavlo/Preview/PreviewHarness.h"

#include "Indicators/Api/Morph.h"
#include "Tavlo/Controllers/TransformController.h"
#include "Testing/App/ControllerFixture.h"
#include "TransformKit/Language.h"
#include "TransformKit/Transform.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Qt::StringLiterals;
using Call = Testing::RecordingIndicator::Call;
using Pill = PreviewPlan::Pill;

// A show() as recorded: at, state, hide time, whether a tap came with it.
Call shown(double at, PillState state, std::optional<double> seconds = std::nullopt, bool tap = false) {
    Call call;
    call.at = at;
    call.name = u"show"_s;
    call.state = std::move(state);
    call.seconds = seconds;
    call.tap = tap;
    return call;
}

Call named(double at, const QString &name) {
    Call call;
    call.at = at;
    call.name = name;
    return call;
}

class PreviewHarnessTest : public Testing::ControllerFixture {
protected:
    PreviewHarnessTest() {
        transforms =
            std::make_unique<TransformController>(*store, indicator, changes, *service, desktop, clock, notifications);
        PreviewHarness::Windows windows;
        windows.showWelcome = [this](OnboardingStep step) { opened.append(u"welcome "_s + toString(step)); };
        windows.showWindow = [this](Navigation::Section section) { opened.append(toString(section)); };
        windows.toggleChanges = [this] { transforms->toggleChanges(); };
        windows.hasKeyWindow = [] { return false; };
        harness = std::make_unique<PreviewHarness>(*store, navigation, indicator, desktop, clock, windows);
    }
    ~PreviewHarnessTest() override {
        harness.reset();
        transforms.reset();
    }

    bool stage(const QString &line) {
        return harness->stage(
            PreviewPlan::from(LaunchArgs(QStringList{u"tavlo"_s} + line.split(u' ', Qt::SkipEmptyParts))));
    }

    // The calls of the indicator until `until` virtual seconds.
    QList<Call> callsUntil(double until) const {
        QList<Call> out;
        for (const Call &call : indicator.calls)
            if (call.at < until + 1e-9)
                out.append(call);
        return out;
    }

    QByteArray fileBytes(const QString &name) const {
        QFile file(store->folder() + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Settings and history written once, so a preview that changed them would show on disk.
    void writeFiles() {
        AppStore::Settings settings = store->settings();
        settings.dictionary = {u"Tavlo"_s};
        store->setSettings(settings);
        advance(1);
        ASSERT_FALSE(fileBytes(u"settings.json"_s).isEmpty());
    }

    Navigation navigation;
    std::unique_ptr<TransformController> transforms;
    std::unique_ptr<PreviewHarness> harness;
    QStringList opened;
};

TEST_F(PreviewHarnessTest, StagesWindowsPagesAndTheChangesPanelInOrder) {
    EXPECT_TRUE(stage(u"-previewWelcome permissions -section transforms -edit polish -previewChanges 1"_s));
    EXPECT_EQ(opened, (QStringList{u"welcome permissions"_s, u"transforms"_s}));
    EXPECT_EQ(navigation.pendingEdit(), std::optional<QString>(u"polish"_s));
    ASSERT_EQ(changes.calls.size(), 1);
    EXPECT_EQ(changes.calls[0].change, harness->sampleChange());
    EXPECT_EQ(store->lastChange(), harness->sampleChange());
    EXPECT_TRUE(indicator.calls.isEmpty());
}

TEST_F(PreviewHarnessTest, APageWithoutAnEditorClearsAPendingOneAndTheChangesPanelAloneIsNotStaged) {
    navigation.setPendingEdit(u"old"_s);
    EXPECT_TRUE(stage(u"-section style"_s));
    EXPECT_EQ(navigation.pendingEdit(), std::nullopt);
    EXPECT_FALSE(stage(u"-previewChanges 1"_s));
    EXPECT_FALSE(stage(u"-section nope -edit polish"_s));
    EXPECT_EQ(opened, QStringList{u"style"_s});
}

TEST_F(PreviewHarnessTest, TheSampleChangeIsPolishDatedOnceAndBelongsToNoApplication) {
    const QDateTime first = clock.wallNow();
    const AppStore::Change change = harness->sampleChange();
    advance(5);
    EXPECT_EQ(harness->sampleChange(), change);
    EXPECT_EQ(change.date, first);
    EXPECT_EQ(change.transformID, Transform::polish().id);
    EXPECT_EQ(change.transform, u"Polish"_s);
    EXPECT_TRUE(change.original.startsWith(u"Hey team, just wanted"_s));
    EXPECT_TRUE(change.result.endsWith(u"Friday, if that's okay with everyone. Let me know your thoughts."_s));
    EXPECT_EQ(change.appPID, std::nullopt);
}

TEST_F(PreviewHarnessTest, TheWordsPreviewShowsTheSampleDictionaryAndLeavesTheFilesAlone) {
    writeFiles();
    const QByteArray settingsBefore = fileBytes(u"settings.json"_s);
    const QByteArray historyBefore = fileBytes(u"history.json"_s);

    EXPECT_TRUE(stage(u"-previewWords 1"_s));
    EXPECT_EQ(opened, QStringList{u"dictionary"_s});
    EXPECT_EQ(store->settings().replacements, PreviewHarness::sampleReplacements());
    EXPECT_EQ(store->settings().snippets, PreviewHarness::sampleSnippets());
    EXPECT_EQ(store->settings().dictionary, QStringList{u"Tavlo"_s});
    EXPECT_TRUE(Testing::logLines().contains(
        u"preview: words: \"The Business unit wants the Q3 board deck, and here's https://example.com/in/alex-doe\" "
        u"cues in vocabulary: true"_s))
        << Testing::logLines().join(u'\n').toStdString();

    advance(1);
    EXPECT_EQ(fileBytes(u"settings.json"_s), settingsBefore);
    EXPECT_EQ(fileBytes(u"history.json"_s), historyBefore);
}

TEST_F(PreviewHarnessTest, KeptStatesAreShownOnceWithoutHideTimeOrTap) {
    const struct {
        Pill pill;
        PillState state;
    } cases[] = {
        {Pill::listening, PillState::listening(false)},
        {Pill::writing, PillState::writing()},
        {Pill::transforming, PillState::transforming(u"Polishing"_s)},
        {Pill::translit, PillState::respelling(u"Writing in English letters"_s, Morph::translit())},
        {Pill::translate, PillState::respelling(u"Translating"_s, Morph::translate(Language::english()))},
        {Pill::done, PillState::done(u"Done"_s, u"See changes"_s)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toString(c.pill).toStdString());
        indicator.calls.clear();
        PreviewHarness kept(*store, navigation, indicator, desktop, clock, {});
        PreviewPlan plan;
        plan.previewingPill = true;
        plan.pill = c.pill;
        const double start = Clock::toSeconds(clock.now());
        EXPECT_TRUE(kept.stage(plan));
        advance(20);
        EXPECT_EQ(indicator.calls, QList<Call>{shown(start, c.state)});
    }
}

TEST_F(PreviewHarnessTest, AnUnknownPillStagesNothingButCountsAsStaged) {
    EXPECT_TRUE(stage(u"-previewPill nope"_s));
    advance(20);
    EXPECT_TRUE(indicator.calls.isEmpty());
    EXPECT_TRUE(indicator.notchControls.calls.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PreviewHarnessTest, TheLevelMovesEvenFarFromTheReferenceDate) {
    // the test clock's wall time is in 2026, about 7.9e8 s after the reference date
    ASSERT_GT(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(clock.wallNow()), 7e8);
    stage(u"-previewPill listening"_s);
    advance(1);
    QSet<float> distinct;
    for (const auto &level : indicator.levels) {
        EXPECT_GE(level.level, 0.0f);
        EXPECT_LE(level.level, 0.28f);
        distinct.insert(level.level);
    }
    EXPECT_EQ(indicator.levels.size(), 20); // every 0.05 s
    EXPECT_GE(distinct.size(), 10);
}

TEST_F(PreviewHarnessTest, TheLevelFollowsItsWave) {
    EXPECT_EQ(PreviewHarness::level(0), 0.0f);
    EXPECT_FLOAT_EQ(PreviewHarness::level(1.0), float(0.22 * std::sin(2.1) + 0.06 * std::sin(7.3)));
    // where the wave dips below zero the level rests at zero
    EXPECT_EQ(PreviewHarness::level(2.0), 0.0f);
}

TEST_F(PreviewHarnessTest, TheDictationLoopListensWritesAndInsertsEverySevenSeconds) {
    stage(u"-previewPill ending"_s);
    advance(14.5);
    EXPECT_EQ(indicator.calls, (QList<Call>{
                                   shown(0, PillState::listening(false)),
                                   shown(3, PillState::writing()),
                                   named(4.4, u"showInserted"_s),
                                   shown(7, PillState::listening(false)),
                                   shown(10, PillState::writing()),
                                   named(11.4, u"showInserted"_s),
                                   shown(14, PillState::listening(false)),
                               }));
    EXPECT_FALSE(indicator.levels.isEmpty());
}

TEST_F(PreviewHarnessTest, TheNothingHeardLoopEndsWithoutTextEveryFiveSeconds) {
    stage(u"-previewPill nothing"_s);
    advance(5.5);
    EXPECT_EQ(indicator.calls, (QList<Call>{
                                   shown(0, PillState::listening(false)),
                                   shown(2, PillState::writing()),
                                   named(3, u"showNothingHeard"_s),
                                   shown(5, PillState::listening(false)),
                               }));
    EXPECT_TRUE(indicator.levels.isEmpty());
}

TEST_F(PreviewHarnessTest, TransformPreviewsAlternateNineSecondsApart) {
    stage(u"-previewPill transform"_s);
    advance(2.6);
    EXPECT_TRUE(indicator.tapLast());
    EXPECT_TRUE(Testing::logLines().contains(u"preview: See changes"_s));
    advance(36 - 2.6);
    const PillState polishing = PillState::transforming(u"Polishing"_s);
    const PillState seeChanges = PillState::done(u"Done"_s, u"See changes"_s);
    const PillState noChanges = PillState::done(u"No changes needed"_s);
    EXPECT_EQ(callsUntil(36), (QList<Call>{
                                  shown(0, polishing),
                                  shown(2.5, seeChanges, 5.0, true),
                                  shown(9, polishing),
                                  shown(11.5, noChanges, 1.5),
                                  shown(18, polishing),
                                  shown(20.5, seeChanges, 5.0, true),
                                  shown(27, polishing),
                                  shown(29.5, noChanges, 1.5),
                                  shown(36, polishing),
                              }));
}

TEST_F(PreviewHarnessTest, TheChangesSequenceOpensAndClosesThePanel) {
    stage(u"-previewPill changes"_s);
    EXPECT_EQ(store->lastChange(), harness->sampleChange());
    advance(10);
    EXPECT_EQ(indicator.calls, (QList<Call>{
                                   shown(0, PillState::transforming(u"Polishing"_s)),
                                   shown(2, PillState::done(u"Done"_s, u"See changes"_s), 5.0, true),
                                   named(3.5, u"hide"_s),
                               }));
    ASSERT_EQ(changes.calls.size(), 2);
    EXPECT_DOUBLE_EQ(changes.calls[0].at, 3.5);
    EXPECT_EQ(changes.calls[0].name, u"show"_s);
    EXPECT_EQ(changes.calls[0].change, harness->sampleChange());
    EXPECT_DOUBLE_EQ(changes.calls[1].at, 9);
    EXPECT_EQ(changes.calls[1].name, u"close"_s);
    const QStringList lines = Testing::logLines();
    EXPECT_TRUE(lines.contains(u"preview: changes open, notch has the keyboard: false"_s));
    EXPECT_TRUE(lines.contains(u"preview: changes closed, notch has the keyboard: false"_s));
}

TEST_F(PreviewHarnessTest, PeekKeepsTheNotchOpen) {
    stage(u"-previewPill peek"_s);
    advance(5);
    QStringList names;
    for (const auto &call : indicator.notchControls.calls)
        names.append(call.name);
    EXPECT_EQ(names, (QStringList{u"setStaysOpen true"_s, u"show peek"_s}));
    EXPECT_TRUE(indicator.calls.isEmpty());
}

TEST_F(PreviewHarnessTest, TheQuickSequenceChangesSettingsInMemoryOnly) {
    writeFiles();
    const QByteArray settingsBefore = fileBytes(u"settings.json"_s);
    AppStore::Settings settings = store->settings();
    settings.zorozodizez = true;
    store->setKeepsChanges(false);
    store->setSettings(settings);
    store->setKeepsChanges(true);
    const double start = Clock::toSeconds(clock.now());

    stage(u"-previewPill quick"_s);
    advance(3.9);
    EXPECT_FALSE(store->settings().translit);
    advance(0.2);
    QList<Testing::RecordingNotch::Call> expected{
        {start, u"setStaysOpen true"_s}, {start, u"show peek"_s}, {start + 1, u"openQuickSettings"_s}};
    EXPECT_EQ(indicator.notchControls.calls, expected);
    EXPECT_TRUE(store->settings().translit);
    EXPECT_FALSE(store->settings().zorozodizez);
    // the editor is the frontmost application; it stands for no chat, channel or mail
    EXPECT_EQ(store->settings().tone(StyleContext::other), WritingTone::casual);
    advance(1);
    EXPECT_EQ(fileBytes(u"settings.json"_s), settingsBefore);
}

TEST_F(PreviewHarnessTest, TimersEndWithTheHarness) {
    stage(u"-previewPill transform"_s);
    advance(1);
    harness.reset();
    advance(30);
    EXPECT_EQ(indicator.calls.size(), 1);
}

} // namespace
