#include "DictationKit/Replacements.h"
#include "Unicode/Regex.h"
#include "Unicode/Text.h"

#include <QHash>

#include <algorithm>
#include <random>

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

INSTANTIATE_TEST_SUITE_P(
    Cases, Normalized,
    ::testing::Values(NormalizedCase{"My Address", "my address"}, NormalizedCase{"  MY \t  ADDRESS \n", "my address"},
                      NormalizedCase{"my\r\naddress\u2028now", "my address now"}, NormalizedCase{"Don\u2019t", "don't"},
                      NormalizedCase{"   ", ""}, NormalizedCase{"", ""},
                      // only A-Z change case; every ASCII blank splits, the
                      // separators below it don't
                      NormalizedCase{"@AZ[`az{ 09", "@az[`az{ 09"}, NormalizedCase{"A\vB\fC", "a b c"},
                      NormalizedCase{"X\x1fY\x1cZ", "x\x1fy\x1cz"},
                      // a letter beyond ASCII lowers as the root locale has it
                      NormalizedCase{"\xC4\xB0STANBUL Now", "i\xCC\x87stanbul now"}));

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

INSTANTIATE_TEST_SUITE_P(
    Cases, Apply,
    ::testing::Values(
        ApplyCase{"WholeUtteranceGivesTheSnippetAlone", addressRules(), "My address.", address},
        ApplyCase{"WholeUtteranceDropsFramingPunctuation", addressRules(), "\n\u00BF\u00ABmy address!\u00BB\u2026 ",
                  address},
        ApplyCase{"FirstRuleWinsInsideText", addressRules(), "Send it to my address please",
                  q("Send it to ") + address + q(" please")},
        ApplyCase{"CaseAndBlanksIgnored",
                  {Rule{q("my address"), q("Home Sweet Home")}},
                  "go to MY   ADDRESS now",
                  q("go to Home Sweet Home now")},
        ApplyCase{"LineBreakBetweenWords", {Rule{q("my address"), q("X")}}, "go to my\naddress now", q("go to X now")},
        ApplyCase{"SpokenFormNormalizedToo", {Rule{q("  My \t Address "), q("X")}}, "see my address.", q("see X.")},
        ApplyCase{"StraightRuleCurlyText", {Rule{q("don't"), q("do not")}}, "I don\u2019t know", q("I do not know")},
        ApplyCase{"CurlyRuleStraightText", {Rule{q("don\u2019t"), q("do not")}}, "I DON'T know", q("I do not know")},
        ApplyCase{"LongestWins",
                  {Rule{q("new york"), q("NY")}, Rule{q("new york city"), q("NYC")}},
                  "I love New York City and New York",
                  q("I love NYC and NY")},
        ApplyCase{"NotInsideWords", {Rule{q("art"), q("ART")}}, "party art's smart", q("party art's smart")},
        ApplyCase{"NotNextToDigits", {Rule{q("art"), q("ART")}}, "art2 2art", q("art2 2art")},
        ApplyCase{"BesidePunctuation",
                  {Rule{q("art"), q("ART")}},
                  "art, music; see (art) here",
                  q("ART, music; see (ART) here")},
        ApplyCase{
            "WrittenFormIsLiteral", {Rule{q("price"), q("$1 \\0 \\")}}, "the price today", q("the $1 \\0 \\ today")},
        ApplyCase{"RegexCharactersInSpokenFormAreLiteral",
                  {Rule{q("c++ (fast)"), q("C++")}},
                  "I like c++ (fast) a lot",
                  q("I like C++ a lot")},
        ApplyCase{"SpokenFormDoesNotMatchAsPattern", {Rule{q("a.c"), q("X")}}, "abc a.c", q("abc X")},
        ApplyCase{"InsideBackticksToo", {Rule{q("foo"), q("bar")}}, "run `foo` now", q("run `bar` now")},
        ApplyCase{"BlankRuleIgnored", {Rule{q("  \n "), q("X")}}, "a b", q("a b")},
        ApplyCase{"NoRules", {}, "  keep me. ", q("  keep me. ")},
        ApplyCase{"NoMatchKeepsText", {Rule{q("zebra"), q("X")}}, "  keep me. ", q("  keep me. ")},
        ApplyCase{"UnicodeWords", {Rule{q("café"), q("Café Noir")}}, "au CAFÉ, merci", q("au Café Noir, merci")},
        // U+0345 (the iota subscript of a decomposed "ᾳ") case-folds to a letter, so the
        // case-insensitive word boundary counts it as part of the word on either side
        ApplyCase{"IotaSubscriptIsPartOfTheWord",
                  {Rule{q("\u03b1"), q("alpha")}},
                  "\u03b1\u0345 \u0345\u03b1 \u03b1.",
                  q("\u03b1\u0345 \u0345\u03b1 alpha.")},
        // the expression matches with full case folding; the lookup must agree
        ApplyCase{"FullCaseFolding", {Rule{q("straße"), q("Street")}}, "die STRASSE hier", q("die Street hier")},
        // keys that differ but fold alike stay two rules: the lower-cased form decides first
        ApplyCase{"KeysThatFoldAlikeBothFire",
                  {Rule{q("straße"), q("Street")}, Rule{q("strasse"), q("Road")}},
                  "STRAßE, strasse, STRASSE",
                  q("Street, Road, Road")},
        ApplyCase{"KeysThatFoldAlikeWholeUtterance",
                  {Rule{q("straße"), q("Street")}, Rule{q("strasse"), q("Road")}},
                  "Strasse.",
                  q("Road")}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(ReplacementsApply, WordBoundaryClassesAreTheirOwnCaseClosure) {
    // apply() checks its word boundaries case-sensitively; that is only the same as the
    // case-insensitive classes while their closure adds nothing beyond what they name
    QString everyCodePoint;
    for (char32_t c = 1; c < 0x110000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            everyCodePoint += QString::fromUcs4(&c, 1);
    const auto starts = [&everyCodePoint](const Regex &regex) {
        QList<qsizetype> out;
        for (const Regex::Match &m : regex.findAll(everyCodePoint))
            out.append(m.start());
        return out;
    };
    const Regex closed(QStringLiteral("[\\p{L}\\p{N}'\\x{2019}]"), Regex::CaseInsensitive);
    const Regex named(QStringLiteral("[\\p{L}\\p{N}'\\x{2019}\\x{345}]"));
    EXPECT_EQ(starts(closed), starts(named));
}

TEST(ReplacementsApply, ChangedRulesTakeEffectAtOnce) {
    // the compiled rules are kept between calls; a changed rule list must never see the old ones
    QList<Rule> rules = {Rule{q("alpha"), q("A")}, Rule{q("beta"), q("B")}};
    EXPECT_EQ(Replacements::apply(q("alpha beta"), rules), q("A B"));
    rules[1].written = q("Bee");
    EXPECT_EQ(Replacements::apply(q("alpha beta"), rules), q("A Bee"));
    rules[0].spoken = q("gamma");
    EXPECT_EQ(Replacements::apply(q("alpha beta gamma"), rules), q("alpha Bee A"));
    EXPECT_EQ(Replacements::apply(q("alpha beta"), {Rule{q("alpha"), q("A")}}), q("A beta"));
}

// apply() written plainly: one case-insensitive expression with its look-arounds, the lookup by
// the normalized form.
QString applyPlainly(const QString &text, const QList<Rule> &rules) {
    QHash<QString, QString> table;
    QStringList keys;
    for (const Rule &rule : rules) {
        const QString key = Replacements::normalized(rule.spoken);
        if (key.isEmpty() || table.contains(key))
            continue;
        table.insert(key, rule.written);
        keys.append(key);
    }
    if (table.isEmpty())
        return text;
    static const Regex frame(q("^[\\p{White_Space}\\p{P}]+|[\\p{White_Space}\\p{P}]+$"));
    const QString whole = Replacements::normalized(frame.replaceLiteral(text, QString()));
    if (table.contains(whole))
        return table.value(whole);
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        return Unicode::graphemeCount(a) > Unicode::graphemeCount(b);
    });
    QStringList alternatives;
    for (const QString &key : keys) {
        QStringList words;
        for (const QString &word : key.split(u' ')) {
            QString escaped = Unicode::escapePattern(word);
            escaped.replace(q("\\'"), q("['\u2019]"));
            words.append(escaped);
        }
        alternatives.append(words.join(q("\\s+")));
    }
    const Regex expression(q("(?i)(?<![\\p{L}\\p{N}'\u2019])(?:") + alternatives.join(u'|') +
                           q(")(?![\\p{L}\\p{N}'\u2019])"));
    QString out;
    qsizetype copied = 0;
    for (const Regex::Match &m : expression.findAll(text)) {
        const auto found = table.constFind(Replacements::normalized(m.captured()));
        if (found == table.constEnd())
            continue;
        out += QStringView(text).mid(copied, m.start() - copied);
        out += *found;
        copied = m.end();
    }
    out += QStringView(text).mid(copied);
    return out;
}

TEST(ReplacementsApply, MatchesThePlainExpressionOnRandomTexts) {
    const QStringList pieces = {q("my"),       q("address"), q("MY"),     q(" "),      q(" "),       q("\n"),
                                q(","),        q("."),       q("'"),      q("\u2019"), q("don't"),   q("DON\u2019T"),
                                q("new york"), q(" city"),   q("art"),    q("s"),      q("`"),       q("\u0345"),
                                q("2"),        q("("),       q(")"),      q("\t"),     q("\u00e9"),  q("\U0001D400"),
                                q("x"),        q("!"),       q("\u00bf"), q("\r\n"),   q("e\u0301"), q("\u00a0")};
    const QList<Rule> rules = {{q("my address"), q("ADDR")},
                               {q("don't"), q("do not")},
                               {q("new york"), q("NY")},
                               {q("new york city"), q("NYC")},
                               {q("art"), q("ART")},
                               {q("my address"), q("home")},
                               {q("x"), q("$1")}};
    std::mt19937 rng(5);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = int(rng() % 12);
        for (int k = 0; k < length; ++k)
            text += pieces[rng() % pieces.size()];
        ASSERT_EQ(Replacements::apply(text, rules), applyPlainly(text, rules)) << "input: " << text.toStdString();
    }
}

} // namespace
