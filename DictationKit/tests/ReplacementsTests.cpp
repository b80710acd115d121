#include "DictationKit/Replacements.h"

#include <gtest/gtest.h>

namespace {

using Replacements::Rule;

QString q(const char *s) { return QString::fromUtf8(s); }

struct NormalizedCase {
    const char *input;
    const char *expected;
};

void PrintTo(const NormalizedCase &c, std::ostream *os) { *os << c.input; }

class Normalized : public ::testing::TestWithParam<NormalizedCase> {};

TEST_P(Normalized, LowerCasesStraightensApostrophesAndSquashesBlanks) {
    EXPECT_EQ(Replacements::normalized(q(GetParam().input)), q(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, Normalized, ::testing::Values(
    NormalizedCase{"My Address", "my address"},
    NormalizedCase{"  MY \t  ADDRESS \n", "my address"},
    NormalizedCase{"my\r\naddress\u2028now", "my address now"},
    NormalizedCase{"Don\u2019t", "don't"},
    NormalizedCase{"   ", ""},
    NormalizedCase{"", ""}));

const QString address = q("12 Main Street\nSpringfield");

// a snippet and a replacement with the same cue, in the order the settings build them
QList<Rule> addressRules() { return {Rule{q("my address"), address}, Rule{q("my address"), q("home")}}; }

struct ApplyCase {
    const char *name;
    QList<Rule> rules;
    const char *input;
    QString expected;
};

void PrintTo(const ApplyCase &c, std::ostream *os) { *os << c.name; }

class Apply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(Apply, GivesTheWrittenForms) {
    EXPECT_EQ(Replacements::apply(q(GetParam().input), GetParam().rules), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Apply, ::testing::Values(
    ApplyCase{"WholeUtteranceGivesTheSnippetAlone", addressRules(), "My address.", address},
    ApplyCase{"WholeUtteranceDropsFramingPunctuation", addressRules(), "\n\u00BF\u00ABmy address!\u00BB\u2026 ", address},
    ApplyCase{"FirstRuleWinsInsideText", addressRules(), "Send it to my address please",
              q("Send it to ") + address + q(" please")},
    ApplyCase{"CaseAndBlanksIgnored", {Rule{q("my address"), q("Home Sweet Home")}}, "go to MY   ADDRESS now",
              q("go to Home Sweet Home now")},
    ApplyCase{"LineBreakBetweenWords", {Rule{q("my address"), q("X")}}, "go to my\naddress now", q("go to X now")},
    ApplyCase{"SpokenFormNormalizedToo", {Rule{q("  My \t Address "), q("X")}}, "see my address.", q("see X.")},
    ApplyCase{"StraightRuleCurlyText", {Rule{q("don't"), q("do not")}}, "I don\u2019t know", q("I do not know")},
    ApplyCase{"CurlyRuleStraightText", {Rule{q("don\u2019t"), q("do not")}}, "I DON'T know", q("I do not know")},
    ApplyCase{"LongestWins", {Rule{q("new york"), q("NY")}, Rule{q("new york city"), q("NYC")}},
              "I love New York City and New York", q("I love NYC and NY")},
    ApplyCase{"NotInsideWords", {Rule{q("art"), q("ART")}}, "party art's smart", q("party art's smart")},
    ApplyCase{"NotNextToDigits", {Rule{q("art"), q("ART")}}, "art2 2art", q("art2 2art")},
    ApplyCase{"BesidePunctuation", {Rule{q("art"), q("ART")}}, "art, music; see (art) here",
              q("ART, music; see (ART) here")},
    ApplyCase{"WrittenFormIsLiteral", {Rule{q("price"), q("$1 \\0 \\")}}, "the price today", q("the $1 \\0 \\ today")},
    ApplyCase{"RegexCharactersInSpokenFormAreLiteral", {Rule{q("c++ (fast)"), q("C++")}}, "I like c++ (fast) a lot",
              q("I like C++ a lot")},
    ApplyCase{"SpokenFormDoesNotMatchAsPattern", {Rule{q("a.c"), q("X")}}, "abc a.c", q("abc X")},
    ApplyCase{"InsideBackticksToo", {Rule{q("foo"), q("bar")}}, "run `foo` now", q("run `bar` now")},
    ApplyCase{"BlankRuleIgnored", {Rule{q("  \n "), q("X")}}, "a b", q("a b")},
    ApplyCase{"NoRules", {}, "  keep me. ", q("  keep me. ")},
    ApplyCase{"NoMatchKeepsText", {Rule{q("zebra"), q("X")}}, "  keep me. ", q("  keep me. ")},
    ApplyCase{"UnicodeWords", {Rule{q("café"), q("Café Noir")}}, "au CAFÉ, merci", q("au Café Noir, merci")},
    // the expression matches with full case folding; the lookup must agree
    ApplyCase{"FullCaseFolding", {Rule{q("straße"), q("Street")}}, "die STRASSE hier", q("die Street hier")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
