#include "TransformKit/Polish.h"
#include "Unicode/Text.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString q(const char *s) { return QString::fromUtf8(s); }

QString words(int n) {
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(QStringLiteral("w%1").arg(i));
    return list.join(u' ');
}

TEST(PolishRule, RawStringsTitlesAndOrder) {
    const auto cases = allCases<Polish::Rule>();
    const QStringList raw{q("concise"), q("clarity"),   q("reorder"), q("structure"),
                          q("tone"),    q("mainPoint"), q("impact")};
    ASSERT_EQ(cases.size(), std::size_t(raw.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(toString(cases[i]), raw[qsizetype(i)]);
        EXPECT_EQ(fromString<Polish::Rule>(raw[qsizetype(i)]), cases[i]);
    }
    EXPECT_EQ(fromString<Polish::Rule>(u"Concise"), std::nullopt);
    EXPECT_EQ(fromString<Polish::Rule>(u"main_point"), std::nullopt);
    EXPECT_EQ(Polish::title(Polish::Rule::structure), q("Add structure for readability"));
    EXPECT_EQ(Polish::title(Polish::Rule::impact), q("Sharpen the wording"));
}

TEST(PolishRule, DefaultRulesLeaveOutMainPointAndImpact) {
    using R = Polish::Rule;
    EXPECT_EQ(Polish::defaultRules(), (QSet<R>{R::concise, R::clarity, R::reorder, R::structure, R::tone}));
}

struct CountCase {
    const char *text;
    qsizetype words;
};

void PrintTo(const CountCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class WordCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(WordCount, CountsRunsOfNonWhiteSpace) { EXPECT_EQ(Polish::wordCount(q(GetParam().text)), GetParam().words); }

INSTANTIATE_TEST_SUITE_P(Polish, WordCount,
                         ::testing::Values(CountCase{"Hello world", 2}, CountCase{" \n Hello\tworld \n", 2},
                                           CountCase{"", 0}, CountCase{" \n ", 0}, CountCase{"one,two", 1},
                                           // no-break space and line separator are white space too
                                           CountCase{"a\u00A0b\u2028c", 3}, CountCase{"a\r\n\r\nb", 2},
                                           CountCase{"👋🏽 hi", 2}));

// Words counted the long way: runs of clusters that are not white space.
qsizetype clusterWordCount(const QString &text) {
    qsizetype words = 0;
    bool inWord = false;
    for (const QStringView cluster : Unicode::graphemes(text)) {
        const bool white = Unicode::isWhiteSpace(cluster);
        if (!white && !inWord)
            ++words;
        inWord = !white;
    }
    return words;
}

// Plain ASCII takes a shortcut; text with anything else walks clusters. Both must agree with the
// cluster definition, including where an ASCII space or letter carries a combining mark.
TEST(PolishWordCount, PlainAsciiAndOtherTextAgreeWithClusterRuns) {
    const CountCase cases[] = {
        {"don't stop, it's 3:45 now", 5},
        {"v1.2.3\t42  100%\r\n\r\nok", 4},
        {"\x0b\x0c\x1f\x7f", 1}, // vertical tab and form feed are white space, the unit separator and DEL are not
        {"caf\u00e9 na\u00efve r\u00e9sum\u00e9", 3},
        {"\u041f\u0440\u0438\u0432\u0435\u0442 world \u4f60\u597d", 3},
        {"a \u0301b", 2},       // a space carrying a combining mark is still white space
        {"x\u0301 y\u0308", 2}, // ASCII letters carrying marks
        {"l\u2019homme d'abord", 2},
        {"1\u00a02\u30003", 3},
        {"\U0001F44B\U0001F3FD, 2 \u0928\u092e\u0938\u094d\u0924\u0947", 3},
    };
    for (const CountCase &c : cases) {
        const QString text = q(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Polish::wordCount(text), c.words);
        EXPECT_EQ(Polish::wordCount(text), clusterWordCount(text));
    }
}

TEST(PolishCheck, EmptyAndTooLongSelections) {
    EXPECT_EQ(Polish::check(QString()), Polish::Problem::empty());
    EXPECT_EQ(Polish::check(q(" \n ")), Polish::Problem::empty());
    EXPECT_EQ(Polish::check(q("hi")), std::nullopt);
    EXPECT_EQ(Polish::check(words(1000)), std::nullopt);
    EXPECT_EQ(Polish::check(words(1001)), Polish::Problem::tooLong(1001));
    EXPECT_NE(Polish::Problem::tooLong(1001), Polish::Problem::tooLong(1002));
}

TEST(PolishCheck, Descriptions) {
    EXPECT_EQ(Polish::Problem::empty().description(), q("Select some text first."));
    EXPECT_EQ(Polish::Problem::tooLong(1001).description(), q("That's 1001 words; transforms work on up to 1000."));
    EXPECT_TRUE(Polish::wordLimit.contains(1));
    EXPECT_TRUE(Polish::wordLimit.contains(1000));
    EXPECT_FALSE(Polish::wordLimit.contains(0));
    EXPECT_FALSE(Polish::wordLimit.contains(1001));
}

struct FinishCase {
    const char *name;
    const char *reply;
    const char *original;
    const char *expected; // nullptr: nothing usable came back
};

void PrintTo(const FinishCase &c, std::ostream *os) { *os << c.name; }

class Finish : public ::testing::TestWithParam<FinishCase> {};

TEST_P(Finish, TurnsTheReplyIntoTheReplacement) {
    const FinishCase &c = GetParam();
    const std::optional<QString> result = Polish::finish(q(c.reply), q(c.original));
    if (c.expected)
        EXPECT_EQ(result, std::optional<QString>(q(c.expected)));
    else
        EXPECT_EQ(result, std::nullopt) << result.value_or(QString()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Polish, Finish,
    ::testing::Values(FinishCase{"trimmed", "  \n Hi there \n", "hello", "Hi there"},
                      FinishCase{"text_tags", "<text>\nHi there\n</text>", "hello", "Hi there"},
                      FinishCase{"bare_tags_stay", "<text></text>", "hello", "<text></text>"},
                      FinishCase{"fence_with_language", "```json\nlet x = 1\n```", "x", "let x = 1"},
                      FinishCase{"fence_kept_when_original_has_one", "```json\nlet x = 1\n```", "  ```x```",
                                 "  ```json\nlet x = 1\n```"},
                      FinishCase{"fence_empty_first_line", "```\nplain\n```", "plain", "plain"},
                      FinishCase{"fence_first_line_with_space_stays", "```note to self\ntext```", "x",
                                 "note to self\ntext"},
                      FinishCase{"fence_without_line_feed", "```code```", "x", "code"},
                      // the mark joins the third backtick: three characters off the front take it along
                      FinishCase{"fence_followed_by_combining_mark", "```\u0301code```", "x", "code"},
                      FinishCase{"fence_with_marked_tag", "```\u0301js\nx()\n```", "x", "x()"},
                      FinishCase{"fence_crlf_language_tag", "```js\r\nx()\r\n```", "x", "x()"},
                      FinishCase{"fence_inside_tags", "<text>\n```\nplain\n```\n</text>", "x", "plain"},
                      FinishCase{"six_backticks_stay", "``````", "x", "``````"},
                      FinishCase{"straight_quotes", "\"Thanks!\"", "thanks", "Thanks!"},
                      FinishCase{"quotes_kept_when_original_quoted", "\"Thanks!\"", " \"thanks\"", " \"Thanks!\""},
                      FinishCase{"curly_quotes", "\u201CThanks!\u201D", "thanks", "Thanks!"},
                      FinishCase{"curly_kept_when_original_curly", "\u201CThanks!\u201D", "\u201Cthanks\u201D",
                                 "\u201CThanks!\u201D"},
                      FinishCase{"both_pairs", "\"\u201CThanks!\u201D\"", "thanks", "Thanks!"},
                      FinishCase{"quotes_not_retrimmed", "\" Thanks! \"", "thanks", " Thanks! "},
                      FinishCase{"one_quote_stays", "\"", "x", "\""},
                      FinishCase{"mismatched_quotes_stay", "\u201DHi\u201C", "x", "\u201DHi\u201C"},
                      FinishCase{"outer_white_space_restored", "Hello.", "  hello\n", "  Hello.\n"},
                      FinishCase{"crlf_restored", "Hello.", "hello\r\n", "Hello.\r\n"},
                      FinishCase{"white_space_original_not_doubled", "Hello.", " \n ", " \n Hello."},
                      FinishCase{"em_dash_rewritten", "Wait \u2014 really?", "x", "Wait, really?"},
                      // an empty reply must never replace the selection
                      FinishCase{"empty_reply", "", "hello", nullptr},
                      FinishCase{"blank_reply", " \n\t ", "hello", nullptr},
                      FinishCase{"empty_inside_tags", "<text> \n </text>", "hello", nullptr},
                      FinishCase{"empty_inside_fence", "```\n\n```", "hello", nullptr},
                      FinishCase{"empty_quotes", "\"\"", "hello", nullptr},
                      FinishCase{"blank_inside_quotes", "\"  \"", "  hello ", nullptr}),
    [](const ::testing::TestParamInfo<FinishCase> &row) { return std::string(row.param.name); });

TEST(PolishFinish, EmptyReplyHasAProblemToShow) { EXPECT_FALSE(Polish::emptyReplyDescription().isEmpty()); }

} // namespace
