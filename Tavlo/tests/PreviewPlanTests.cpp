#include "Tavlo/Preview/PreviewPlan.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using Section = Navigation::Section;
using Pill = PreviewPlan::Pill;

PreviewPlan plan(const QString &line) {
    return PreviewPlan::from(LaunchArgs(QStringList{u"tavlo"_s} + line.split(u' ', Qt::SkipEmptyParts)));
}

// A plan with the fields `set` gives it, the rest as a plan of no arguments.
PreviewPlan with(void (*set)(PreviewPlan &)) {
    PreviewPlan plan;
    set(plan);
    return plan;
}

TEST(PreviewPlan, ReadsTheStagingsFromTheLaunchArguments) {
    struct Case {
        QString arguments;
        PreviewPlan expected;
        bool staged;
    };
    const Case cases[] = {
        {u""_s, {}, false},
        {u"--desktop=sim"_s, {}, false},
        {u"-previewWelcome permissions"_s, with([](PreviewPlan &p) { p.welcome = OnboardingStep::permissions; }), true},
        {u"-previewWelcome tryIt"_s, with([](PreviewPlan &p) { p.welcome = OnboardingStep::tryIt; }), true},
        // step names are exact
        {u"-previewWelcome Permissions"_s, with([](PreviewPlan &p) { p.welcome = OnboardingStep::welcome; }), true},
        {u"-previewWelcome nope"_s, with([](PreviewPlan &p) { p.welcome = OnboardingStep::welcome; }), true},
        {u"-previewWords 1"_s, with([](PreviewPlan &p) { p.words = true; }), true},
        {u"-section transforms -edit polish"_s, with([](PreviewPlan &p) {
             p.section = Section::transforms;
             p.pendingEdit = u"polish"_s;
         }),
         true},
        {u"-section style"_s, with([](PreviewPlan &p) { p.section = Section::style; }), true},
        // an editor needs its page, and a page must be named exactly
        {u"-edit polish"_s, {}, false},
        {u"-section nope -edit polish"_s, {}, false},
        {u"-section Home"_s, {}, false},
        {u"-previewChanges 1"_s, with([](PreviewPlan &p) { p.changes = true; }), false},
        {u"-previewPill ending"_s, with([](PreviewPlan &p) {
             p.previewingPill = true;
             p.pill = Pill::ending;
         }),
         true},
        {u"-previewPill translit"_s, with([](PreviewPlan &p) {
             p.previewingPill = true;
             p.pill = Pill::translit;
         }),
         true},
        // an unknown state stages nothing but still keeps the start off the keyboard
        {u"-previewPill nope"_s, with([](PreviewPlan &p) { p.previewingPill = true; }), true},
        // a key without a value is not given at all
        {u"-previewPill"_s, {}, false},
        {u"-previewPill -section home"_s, with([](PreviewPlan &p) { p.section = Section::home; }), true},
        {u"-previewWords 1 -section home -previewChanges yes -previewPill quick"_s, with([](PreviewPlan &p) {
             p.words = true;
             p.section = Section::home;
             p.changes = true;
             p.previewingPill = true;
             p.pill = Pill::quick;
         }),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.toStdString());
        const PreviewPlan read = plan(c.arguments);
        EXPECT_EQ(read, c.expected);
        EXPECT_EQ(read.staged(), c.staged);
        EXPECT_EQ(LaunchArgs(QStringList{u"tavlo"_s} + c.arguments.split(u' ', Qt::SkipEmptyParts)).isPreviewingPill(),
                  c.expected.previewingPill);
    }
}

TEST(PreviewPlan, EveryIndicatorStagingHasItsName) {
    const char *names[] = {"listening", "writing", "transforming", "translit", "translate", "done",
                           "ending",    "nothing", "transform",    "changes",  "peek",      "quick"};
    const auto cases = allCases<Pill>();
    ASSERT_EQ(cases.size(), std::size(names));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(plan(u"-previewPill "_s + QString::fromUtf8(names[i])).pill, cases[i]) << names[i];
}

} // namespace
