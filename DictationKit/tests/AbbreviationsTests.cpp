#include "DictationKit/Abbreviations.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Abbreviations::Entry;

QString q(const char *s) { return QString::fromUtf8(s); }

// An entry from UTF-8 texts, for the case tables.
Entry entry(const char *shortForm, std::initializer_list<const char *> phrases) {
    QStringList list;
    for (const char *phrase : phrases)
        list.append(q(phrase));
    return Entry(q(shortForm), list);
}

struct Case {
    const char *input;
    const char *expected;
    bool lowercase = false;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.input << (c.lowercase ? " (lowercase)" : ""); }

class AbbreviationsBuiltIn : public ::testing::TestWithParam<Case> {};

TEST_P(AbbreviationsBuiltIn, ReplacesPhrasesByTheirShortForms) {
    EXPECT_EQ(Abbreviations::apply(q(GetParam().input), GetParam().lowercase), q(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Phrases, AbbreviationsBuiltIn,
                         ::testing::Values(Case{"By the way, let me know ASAP", "BTW, LMK ASAP"},
                                           Case{"By the way, let me know ASAP", "btw, lmk ASAP", true},
                                           Case{"BY THE WAY", "BTW"}, Case{"I don\xE2\x80\x99t know", "IDK"},
                                           Case{"I don't know", "IDK"}, Case{"I do not know", "IDK"},
                                           Case{"direct messages", "DMs"}, Case{"send a direct message", "send a DM"},
                                           Case{"by the\nway", "BTW"}, Case{"by  the \t way", "BTW"},
                                           Case{"He's out of the office, working from home", "He's OOO, WFH"},
                                           Case{"Use `by the way` here, by the way", "Use `by the way` here, BTW"},
                                           Case{"```\nlet me know\n``` let me know", "```\nlet me know\n``` LMK"}));

INSTANTIATE_TEST_SUITE_P(WordBoundaries, AbbreviationsBuiltIn,
                         ::testing::Values(Case{"nearby the way", "nearby the way"}, Case{"on my way2", "on my way2"},
                                           Case{"by the way's end", "by the way's end"},
                                           Case{"\xE2\x80\x99"
                                                "by the way",
                                                "\xE2\x80\x99"
                                                "by the way"},
                                           Case{"(by the way)", "(BTW)"},
                                           Case{"\xF0\x9F\x98\x80"
                                                "by the way\xF0\x9F\x98\x80",
                                                "\xF0\x9F\x98\x80"
                                                "BTW\xF0\x9F\x98\x80"},
                                           Case{"\xF0\x9D\x90\x80"
                                                "by the way",
                                                "\xF0\x9D\x90\x80"
                                                "by the way"},
                                           Case{"by the way\xD9\xA3", "by the way\xD9\xA3"},
                                           Case{"by the wayby the way", "by the wayby the way"},
                                           Case{"on my way.", "OMW."}));

INSTANTIATE_TEST_SUITE_P(Alone, AbbreviationsBuiltIn,
                         ::testing::Values(Case{"Okay, be right back.", "Okay, BRB."}, Case{"be right back", "BRB"},
                                           Case{"I will be right back tomorrow", "I will be right back tomorrow"},
                                           Case{"(just kidding)", "(JK)"}, Case{"Never mind. No problem!", "NVM. NP!"},
                                           Case{"Fine\n  never mind  \nok", "Fine\n  NVM  \nok"},
                                           Case{"Sure: talk to you later; talk to you soon?", "Sure: TTYL; TTYS?"},
                                           Case{"Okay, be right back.", "Okay, brb.", true}));

TEST(AbbreviationsBuiltInEntries, AreTheFortyOneEntriesWithTheSevenAloneOnesLast) {
    const QList<Entry> &all = Abbreviations::all();
    ASSERT_EQ(all.size(), 41);
    qsizetype phrases = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        phrases += all[i].phrases.size();
        EXPECT_EQ(all[i].alone, i >= 34) << all[i].shortForm.toStdString();
    }
    EXPECT_EQ(phrases, 46);
    EXPECT_EQ(all.first().shortForm, q("BTW"));
    EXPECT_EQ(all.last().shortForm, q("NP"));
}

TEST(AbbreviationsBuiltInEntries, EveryPhraseBecomesItsShortForm) {
    for (const Entry &entry : Abbreviations::all()) {
        for (const QString &phrase : entry.phrases) {
            // alone phrases need a clause of their own, the others also work mid-sentence
            const QString input = entry.alone ? q("Okay, ") + phrase + q(".") : q("so ") + phrase + q(" then");
            const QString expected =
                entry.alone ? q("Okay, ") + entry.shortForm + q(".") : q("so ") + entry.shortForm + q(" then");
            EXPECT_EQ(Abbreviations::apply(input, false), expected);
            EXPECT_EQ(Abbreviations::apply(phrase.toUpper(), false), entry.shortForm);
        }
    }
}

TEST(AbbreviationsEntry, TrimsTheShortFormAndPhrasesAndDropsEmptyPhrases) {
    const Entry entry(q(" TY "), {q(" thank you "), q(""), q("  "), q("\n thanks a lot\t")});
    EXPECT_EQ(entry.shortForm, q("TY"));
    EXPECT_EQ(entry.phrases, (QStringList{q("thank you"), q("thanks a lot")}));
    EXPECT_FALSE(entry.alone);
}

TEST(AbbreviationsEntry, ComparesAndHashesOverAllFields) {
    const Entry a(q("TY"), {q("thank you")});
    Entry b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.alone = true;
    EXPECT_NE(a, b);
    EXPECT_NE(a, Entry(q("TY"), {q("thank you"), q("thanks")}));
}

TEST(AbbreviationsMerged, PutsValidCustomEntriesFirstAndDropsBuiltInsSharingAPhrase) {
    const QList<Entry> custom = {
        Entry(q("dunno"), {q("I DON'T KNOW")}),
        Entry(q(""), {q("see you")}),
        Entry(q("SY"), {q("  ")}),
        Entry(q("G2G"), {q("got to go")}),
    };
    const QList<Entry> merged = Abbreviations::merged(custom);
    ASSERT_EQ(merged.size(), 2 + 40);
    EXPECT_EQ(merged[0].shortForm, q("dunno"));
    EXPECT_EQ(merged[1].shortForm, q("G2G"));
    for (const Entry &entry : merged)
        EXPECT_NE(entry.shortForm, q("IDK"));
    EXPECT_EQ(merged.mid(2, 7), Abbreviations::all().mid(0, 7));
    EXPECT_EQ(Abbreviations::merged({}), Abbreviations::all());
}

struct CustomCase {
    const char *input;
    const char *expected;
    QList<Entry> custom;
    bool lowercase = false;
};

void PrintTo(const CustomCase &c, std::ostream *os) { *os << c.input; }

class AbbreviationsCustom : public ::testing::TestWithParam<CustomCase> {};

TEST_P(AbbreviationsCustom, AppliesCustomEntriesBeforeTheBuiltInOnes) {
    EXPECT_EQ(Abbreviations::apply(q(GetParam().input), GetParam().lowercase, GetParam().custom),
              q(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AbbreviationsCustom,
    ::testing::Values(
        // the custom entry takes the shared phrase; the built-in entry keeps its other one
        CustomCase{"I don't know. I do not know.", "dunno. IDK.", {entry("dunno", {"I don't know"})}},
        CustomCase{"I don\xE2\x80\x99t know", "dunno", {entry("dunno", {"i don't know"})}},
        CustomCase{"Dunno, by the way", "dunno, btw", {entry("Dunno", {"dunno"})}, true},
        // a longer custom phrase is tried before a shorter built-in one
        CustomCase{"by the way then, by the way", "BTWT, BTW", {entry("BTWT", {"by the way then"})}},
        CustomCase{"can\xE2\x80\x99t wait, can't wait", "CW, CW", {entry("CW", {"can't wait"})}},
        // invalid entries are ignored, the built-in rules still apply
        CustomCase{"let me know", "LMK", {entry("", {"let me know"}), entry("X", {})}},
        // each rule works on what the rules before it wrote
        CustomCase{"gotta run now", "BTW", {entry("by the way", {"gotta run now"})}},
        CustomCase{"hello there friend way", "BTW", {entry("by the", {"hello there friend"})}},
        // a later phrase is found where it stands after a shorter or longer rewrite, whatever its case
        CustomCase{"qqqq qqqq yy, YY", "Z ok, ok", {entry("Z", {"qqqq qqqq"}), entry("ok", {"yy"})}},
        CustomCase{"qqqq qqqq yy, YY", "\xC3\x89 ok, ok", {entry("\xC3\x89", {"qqqq qqqq"}), entry("ok", {"yy"})}},
        CustomCase{"yy qq yy", "ok ZZZZZZZZZZZZ ok", {entry("ZZZZZZZZZZZZ", {"qq"}), entry("ok", {"yy"})}},
        CustomCase{"CAF\xC3\x89 OL\xC3\x89 now", "CO now", {entry("CO", {"caf\xC3\xA9 ol\xC3\xA9"})}},
        // a phrase is found whatever its words are made of and however their case folds
        CustomCase{"See you in 2025!", "See you Y25!", {entry("Y25", {"in 2025"})}},
        CustomCase{"Die STRASSE, die Stra\xC3\x9F"
                   "e.",
                   "Die S, die S.",
                   {entry("S", {"stra\xC3\x9F"
                                "e"})}},
        CustomCase{"an e-mail or email", "an M or email", {entry("M", {"e-mail"})}}));

INSTANTIATE_TEST_SUITE_P(LiteralText, AbbreviationsCustom,
                         ::testing::Values(
                             // the phrase is matched literally, never read as a pattern
                             CustomCase{"try c++ (beta) now", "try cpp now", {entry("cpp", {"c++ (beta)"})}},
                             CustomCase{"try cxx beta now", "try cxx beta now", {entry("cpp", {"c++ (beta)"})}},
                             CustomCase{"a.b and axb", "AB and axb", {entry("AB", {"a.b"})}},
                             CustomCase{"say \\E.* now", "say ok now", {entry("ok", {"\\E.*"})}},
                             CustomCase{"price [x] | y", "P", {entry("P", {"price [x] | y"})}},
                             // the short form is inserted as typed
                             CustomCase{"the price tag", "the $1 \\0 cost$", {entry("$1 \\0 cost$", {"price tag"})}},
                             CustomCase{"by the way", "$&\\", {entry("$&\\", {"by the way"})}}));

// What the user changes in their entries counts from the next dictation on, also back and forth.
TEST(AbbreviationsApply, FollowsEachChangeOfTheCustomEntries) {
    const QString text = q("thank you, see you");
    const struct {
        QList<Entry> custom;
        const char *expected;
    } steps[] = {
        {{entry("ty", {"thank you"})}, "ty, see you"},
        {{entry("thx", {"thank you"})}, "thx, see you"},
        {{entry("thx", {"thank you"}), entry("cu", {"see you"})}, "thx, cu"},
        {{entry("ty", {"thank you"})}, "ty, see you"},
        {{}, "thank you, see you"},
        {{entry("ty", {"thank you"})}, "ty, see you"},
    };
    for (const auto &step : steps)
        EXPECT_EQ(Abbreviations::apply(text, false, step.custom), q(step.expected)) << step.expected;
}

TEST(AbbreviationsApply, LowerCasesInTheRootLocaleWhateverTheProcessLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(Abbreviations::apply(q("if I remember correctly"), true), q("iirc"));
    EXPECT_EQ(Abbreviations::apply(q("IF \xC4\xB0 REMEMBER"), true, {entry("Ii", {"if i remember"})}),
              q("IF \xC4\xB0 REMEMBER"));
    QLocale::setDefault(saved);
}

TEST(AbbreviationsApply, GivesTheSameAnswersFromSeveralThreadsAtOnce) {
    const QString text = q("By the way, let me know. Okay, be right back. I don't know.");
    const QString expected = q("BTW, LMK. Okay, BRB. IDK.");
    const QList<Entry> custom = {entry("dunno", {"I don't know"})};
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                if (Abbreviations::apply(text, false) != expected)
                    ++wrong[t];
                if (Abbreviations::apply(text, false, custom) != q("BTW, LMK. Okay, BRB. dunno."))
                    ++wrong[t];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
