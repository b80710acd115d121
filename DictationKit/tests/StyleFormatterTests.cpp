#include "DictationKit/CleanupLevel.h"
#include "DictationKit/StyleContext.h"
#include "DictationKit/StyleFormatter.h"
#include "DictationKit/WritingTone.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString q(const char *s) { return QString::fromUtf8(s); }

template <typename E> QStringList rawStrings() {
    QStringList out;
    for (E e : allCases<E>())
        out.append(toString(e));
    return out;
}

TEST(StyleVocabulary, ListsEveryCaseInOrderByItsRawString) {
    EXPECT_EQ(rawStrings<StyleContext>(), (QStringList{u"personal"_s, u"work"_s, u"email"_s, u"other"_s}));
    EXPECT_EQ(rawStrings<WritingTone>(), (QStringList{u"formal"_s, u"casual"_s, u"veryCasual"_s, u"excited"_s}));
    EXPECT_EQ(rawStrings<CleanupLevel>(), (QStringList{u"none"_s, u"light"_s, u"medium"_s}));
}

TEST(StyleVocabulary, ReadsOnlyTheExactRawStrings) {
    for (const QString &raw : rawStrings<WritingTone>())
        EXPECT_EQ(toString(*fromString<WritingTone>(raw)), raw);
    EXPECT_EQ(fromString<StyleContext>(u"email"), StyleContext::email);
    EXPECT_EQ(fromString<CleanupLevel>(u"medium"), CleanupLevel::medium);
    for (const char16_t *bad : {u"Casual", u"very_casual", u"veryCasual ", u""})
        EXPECT_FALSE(fromString<WritingTone>(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    EXPECT_FALSE(fromString<StyleContext>(u"Work").has_value());
    EXPECT_FALSE(fromString<CleanupLevel>(u"None").has_value());
}

TEST(StyleVocabulary, OffersAllFourTonesForEveryContext) {
    const QList<WritingTone> expected{WritingTone::formal, WritingTone::casual, WritingTone::veryCasual,
                                      WritingTone::excited};
    for (StyleContext context : allCases<StyleContext>())
        EXPECT_EQ(WritingTones::options(context), expected) << toString(context).toStdString();
}

struct Case {
    WritingTone tone;
    const char *input;
    const char *expected;
};

void PrintTo(const Case &c, std::ostream *os) { *os << toString(c.tone).toStdString() << ": " << c.input; }

class StyleFormatterApply : public ::testing::TestWithParam<Case> {};

TEST_P(StyleFormatterApply, FormatsForTheTone) {
    EXPECT_EQ(StyleFormatter::apply(GetParam().tone, q(GetParam().input)), q(GetParam().expected));
}

constexpr auto casual = WritingTone::casual;
constexpr auto veryCasual = WritingTone::veryCasual;
constexpr auto excited = WritingTone::excited;

INSTANTIATE_TEST_SUITE_P(
    Casual, StyleFormatterApply,
    ::testing::Values(
        Case{casual, "Hey, how are you", "Hey how are you"}, Case{casual, "- Thanks, team", "- Thanks team"},
        Case{casual, "  * Hi, all", "  * Hi all"}, Case{casual, "1. Hi, there.", "1. Hi there"},
        // the word is the matched text trimmed of blanks, then of ",-*•", digits, "." and spaces:
        // a tab after the marker, a digit of another script, a leading line separator or form feed
        // stays in it, so it is no greeting
        Case{casual, "-\tThanks, team", "-\tThanks, team"}, Case{casual, "\xD9\xA1. Hi, there", "\xD9\xA1. Hi, there"},
        Case{casual, "\xE2\x80\xA8Hi, there", "\xE2\x80\xA8Hi, there"},
        Case{casual, "\xE2\x80\xA9Hi, there", "\xE2\x80\xA9Hi, there"}, Case{casual, "\fHi, there", "\fHi, there"},
        Case{casual, "Hi,\xE2\x80\xA8there", "Hi,\xE2\x80\xA8there"}, Case{casual, "Hi,\fthere", "Hi,\fthere"},
        Case{casual, "12. Hi, there", "12. Hi there"}, Case{casual, "Hi, 5 people", "Hi, 5 people"},
        Case{casual, "Hi,  John", "Hi,  John"}, Case{casual, "Well,\tthen", "Well\tthen"}, Case{casual, "Hey,", "Hey,"},
        Case{casual, "Dear John, hello", "Dear John, hello"}, Case{casual, "Because, well", "Because, well"},
        Case{casual, "Okay, sounds good.", "Okay sounds good"},
        Case{casual, "Hello, John.\nSee you.", "Hello John\nSee you"}, Case{casual, "Done.  \t", "Done  \t"},
        Case{casual, "We need milk, eggs, etc.", "We need milk, eggs, etc."}, Case{casual, "Room No.", "Room No."},
        Case{casual, "Ask Dr.", "Ask Dr."}, Case{casual, "Made in the U.S.", "Made in the U.S."},
        Case{casual, "Wait...", "Wait..."}, Case{casual, "Really?", "Really?"}, Case{casual, "Stop!", "Stop!"},
        // a CR LF is one character and no line feed: the text is a single line
        Case{casual, "Hello, John.\r\nSee you.", "Hello John.\r\nSee you"}, Case{casual, "Run `ls`.", "Run `ls`"},
        // each prose run stands alone: nothing follows the greeting inside its run
        Case{casual, "Hi, `a.` done.", "Hi, `a.` done"}, Case{casual, "", ""}));

INSTANTIATE_TEST_SUITE_P(
    VeryCasual, StyleFormatterApply,
    ::testing::Values(Case{veryCasual, "Great. See you at 5. Thanks!", "great. see you at 5. thanks!"},
                      Case{veryCasual, "I think so. NASA agrees.", "I think so. NASA agrees"},
                      Case{veryCasual, "I'm in. I'll go. Isn't it?", "I'm in. I'll go. isn't it?"},
                      Case{veryCasual, "McDonald opens. OK then", "McDonald opens. OK then"},
                      Case{veryCasual,
                           "\xE2\x80\x9C"
                           "Great\xE2\x80\x9D he said",
                           "\xE2\x80\x9C"
                           "great\xE2\x80\x9D he said"},
                      Case{veryCasual, "(Sure) - Fine * Yes \xE2\x80\xA2 Go", "(sure) - Fine * Yes \xE2\x80\xA2 Go"},
                      Case{veryCasual, "A list:\n1. Great\n2024 Was good", "a list:\n1. great\n2024 was good"},
                      Case{veryCasual, "x2 Great", "x2 Great"}, Case{veryCasual, "Hello, World.", "hello World"},
                      Case{veryCasual, "\xC3\x89t\xC3\xA9 fini. \xC3\x93timo", "\xC3\xA9t\xC3\xA9 fini. \xC3\xB3timo"},
                      Case{veryCasual, "Hi,\nThere", "hi,\nthere"}, Case{veryCasual, "Hi,\r\nThere", "hi,\r\nThere"},
                      Case{veryCasual, "Run `ls` Then go", "run `ls` then go"},
                      Case{veryCasual, "See `Foo`.", "see `Foo`"}, Case{veryCasual, "", ""}));

INSTANTIATE_TEST_SUITE_P(
    Excited, StyleFormatterApply,
    ::testing::Values(
        Case{excited, "Thanks. See you.", "Thanks! See you!"}, Case{excited, "I met Dr. Smith.", "I met Dr. Smith!"},
        Case{excited, "Version 2.0 is out.", "Version 2.0 is out!"}, Case{excited, "It costs 5.", "It costs 5."},
        Case{excited, "Use e.g. this one.", "Use e.g. this one!"},
        Case{excited, "Mr. and Mrs. Smith, etc. and No. 5.", "Mr. and Mrs. Smith, etc. and No. 5."},
        Case{excited, "He said \"yes\". She said 'no'.", "He said \"yes\"! She said 'no'!"},
        Case{excited, "He said \xE2\x80\x9Cyes\xE2\x80\x9D.", "He said \xE2\x80\x9Cyes\xE2\x80\x9D."},
        Case{excited, "(see above). Next", "(see above)! Next"},
        Case{excited, "Wait... really? Yes!", "Wait... really? Yes!"},
        Case{excited, "Done.\r\nNext.\nEnd.\tOk", "Done!\r\nNext!\nEnd!\tOk"}, Case{excited, "a.b c.", "a.b c!"},
        Case{excited, ".", "."}, Case{excited, "Run `echo done.` now. Great.", "Run `echo done.` now! Great!"},
        Case{excited, "Run `ls`. Great.", "Run `ls`. Great!"}, Case{excited, "", ""}));

TEST(StyleFormatterApply, FormalReturnsTheTextAsItIs) {
    for (const char *text : {"Hey, `x`. Done.", "", "Great. See you.\r\n", "```\nA.\n```"})
        EXPECT_EQ(StyleFormatter::apply(WritingTone::formal, q(text)), q(text));
}

TEST(StyleFormatterApply, LeavesFencedBlocksAlone) {
    const QString text = q("Hello, team.\n```\nHello, there.\nGreat.\n```\nGreat.");
    EXPECT_EQ(StyleFormatter::apply(veryCasual, text), q("hello team\n```\nHello, there.\nGreat.\n```\ngreat"));
    EXPECT_EQ(StyleFormatter::apply(excited, text), q("Hello, team!\n```\nHello, there.\nGreat.\n```\nGreat!"));
}

TEST(StyleFormatterApply, LowerCasesInTheRootLocaleWhateverTheProcessLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(StyleFormatter::apply(veryCasual, q("Istanbul it is. Irmak agrees.")), q("istanbul it is. irmak agrees"));
    QLocale::setDefault(saved);
}

TEST(EndsWithAbbreviation, LooksAtTheLastWordOnly) {
    EXPECT_TRUE(StyleFormatter::endsWithAbbreviation(q("see e.g.")));
    EXPECT_TRUE(StyleFormatter::endsWithAbbreviation(q("ask DR.")));
    EXPECT_FALSE(StyleFormatter::endsWithAbbreviation(q("Dr. Smith.")));
    EXPECT_FALSE(StyleFormatter::endsWithAbbreviation(q("")));
    EXPECT_FALSE(StyleFormatter::endsWithAbbreviation(q("   ")));
}

} // namespace
