#include "DictationKit/PostProcessor.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *input;
    const char *expected;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.input; }

QString q(const char *s) { return QString::fromUtf8(s); }

class Clean : public ::testing::TestWithParam<Case> {};

TEST_P(Clean, GivesTheCleanedTranscript) {
    EXPECT_EQ(PostProcessor::clean(q(GetParam().input)), q(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Hesitations, Clean, ::testing::Values(
    Case{"Um, I think we should go.", "I think we should go."},
    Case{"So, uh, we could try.", "So we could try."},
    Case{"We went, uh, home. Uh, then we slept.", "We went home. Then we slept."},
    Case{"Uh-huh, that's right.", "Uh-huh, that's right."},
    Case{"An umbrella for Emma.", "An umbrella for Emma."},
    Case{"UM I see. Hmm okay.", "I see. Okay."},
    Case{"Uh. Yes.", ". Yes."},
    Case{"um um um we start", "We start"},
    Case{"call me at uh5 maybe", "call me at uh5 maybe"},
    Case{"\"um hello\" she said", "\"Hello\" she said"},
    Case{"Well, um\nuh, next line", "Well \nNext line"}));

INSTANTIATE_TEST_SUITE_P(Spacing, Clean, ::testing::Values(
    Case{"Hello , world  !", "Hello, world!"},
    Case{"  padded  \n", "padded \n"},
    Case{"this works.Next step", "this works. Next step"},
    Case{"e.g.Hello", "e.g. Hello"},
    Case{"U.S.A stays and 3.Five stays", "U.S.A stays and 3.Five stays"},
    Case{"Wait!What? no.OK", "Wait! What? no. OK"},
    Case{"done?Yes", "done? Yes"}));

INSTANTIATE_TEST_SUITE_P(Dashes, Clean, ::testing::Values(
    Case{"Item one\n\u2014 Item two", "Item one\n- Item two"},
    Case{"We did it \u2014", "We did it"},
    Case{"Done. \u2014 Next", "Done. Next"},
    Case{"It was great \u2014 really great", "It was great, really great"},
    Case{"It was great\u2014really great", "It was great, really great"},
    Case{"wait \u2014.", "wait."},
    Case{"Pages 1\u20132", "Pages 1\u20132"},
    Case{"Pages 1\u20132 \u2014 see below", "Pages 1\u20132, see below"},
    Case{"The `a\u2014b` flag is set \u2014 done", "The `a\u2014b` flag is set, done"},
    Case{"Use `x` \u2014 now", "Use `x` - now"},
    Case{"```\nlet a = b \u2014 c\n```\nok \u2014 fine", "```\nlet a = b \u2014 c\n```\nok, fine"}));

TEST(Clean, TouchesCodeSpansInItsFirstTwoSteps) {
    EXPECT_EQ(PostProcessor::clean(q("Run `um ls` now")), q("Run `ls` now"));
    EXPECT_EQ(PostProcessor::clean(q("Run `a  b` now")), q("Run `a b` now"));
}

TEST(Clean, TreatsCrLfAsOneWhiteSpaceCharacter) {
    // CR LF is one character that is white space but no line feed: no sentence start after it
    // unless a mark came before; the hesitation rules still work across it.
    EXPECT_EQ(PostProcessor::clean(q("Hello.\r\num yes")), q("Hello.\r\nYes"));
    EXPECT_EQ(PostProcessor::clean(q("hello\r\num yes")), q("hello\r\nyes"));
}

TEST(Clean, CapitalisesInTheRootLocaleWhateverTheProcessLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(PostProcessor::clean(q("um, istanbul it is.")), q("Istanbul it is."));
    QLocale::setDefault(saved);
}

TEST(RemoveEmDashes, KeepsTheIndentationOfALineOpeningDash) {
    EXPECT_EQ(PostProcessor::removeEmDashes(q("\u2013 first\n  \u2013 second\n\t\u2014third")),
              q("- first\n  - second\n\t- third"));
}

TEST(RemoveEmDashes, LeavesTextWithoutTheGateUntouched) {
    const QString input = q("a\u2013b, no spaced dash here  ");
    EXPECT_EQ(PostProcessor::removeEmDashes(input), input);
}

TEST(MapProse, CallsTheFunctionOncePerProseRun) {
    QStringList seen;
    auto record = [&seen](const QString &s) {
        seen << s;
        return s.toUpper();
    };
    EXPECT_EQ(PostProcessor::mapProse(QString(), record), QString());
    EXPECT_EQ(seen, QStringList{QString()});

    seen.clear();
    EXPECT_EQ(PostProcessor::mapProse(q("```code"), record), q("```CODE"));
    EXPECT_EQ(seen, (QStringList{q("`"), q("code")}));

    seen.clear();
    EXPECT_EQ(PostProcessor::mapProse(q("a `b` c ```d`e``` f"), record), q("A `b` C ```d`e``` F"));
    EXPECT_EQ(seen, (QStringList{q("a "), q(" c "), q(" f")}));
}

TEST(MapProse, AnUnclosedBacktickIsProse) {
    QStringList seen;
    PostProcessor::mapProse(q("it`s fine"), [&seen](const QString &s) {
        seen << s;
        return s;
    });
    EXPECT_EQ(seen, QStringList{q("it`s fine")});
}

} // namespace
