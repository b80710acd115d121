#include "TransformKit/WordDiff.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

namespace WordDiff {
static void PrintTo(const Segment &s, std::ostream *os) {
    *os << '(' << toString(s.kind).toStdString() << ", \"" << s.text.toStdString() << "\")";
}
} // namespace WordDiff

namespace {

using WordDiff::Kind;
using WordDiff::Segment;
using Segments = QList<Segment>;

QString q(const char *s) { return QString::fromUtf8(s); }
Segment same(const char *t) { return {Kind::same, q(t)}; }
Segment removed(const char *t) { return {Kind::removed, q(t)}; }
Segment added(const char *t) { return {Kind::added, q(t)}; }

struct DiffCase {
    const char *name;
    const char *oldText;
    const char *newText;
    Segments expected;
};

void PrintTo(const DiffCase &c, std::ostream *os) { *os << c.name; }

class Diff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(Diff, GivesTheSegments) {
    EXPECT_EQ(WordDiff::diff(q(GetParam().oldText), q(GetParam().newText)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Diff,
    ::testing::Values(
        DiffCase{"BothEmpty", "", "", {}}, DiffCase{"OldEmpty", "", "new words\n", {added("new words\n")}},
        DiffCase{"NewEmpty", " old words", "", {removed(" old words")}},
        DiffCase{"Insertion", "Hello world", "Hello there world", {same("Hello "), added("there "), same("world")}},
        DiffCase{"ReplacementRemovesFirst", "a", "b", {removed("a"), added("b")}},
        DiffCase{"SpacingAloneIsNoChange", "a  b", "a b", {same("a b")}},
        DiffCase{"CaseIsAChange", "Hello", "hello", {removed("Hello"), added("hello")}},
        DiffCase{"LeadingSpaceIsAToken", "  hi", "hi", {removed("  "), same("hi")}},
        DiffCase{"LineBreaksAreSpacing", "one two\nthree", "one\ttwo three\n", {same("one\ttwo three\n")}},
        DiffCase{"ReplacedInTheMiddle",
                 "the quick brown fox",
                 "the slow brown dog",
                 {same("the "), removed("quick "), added("slow "), same("brown "), removed("fox"), added("dog")}},
        // the new text's last word has no spacing; the removed words after it keep the old spacing
        DiffCase{"DeletionAtTheEnd", "keep this  and that", "keep this", {same("keep this"), removed("  and that")}},
        DiffCase{
            "DeletionAfterTheLastSameWord", "x a b\n", "y a", {removed("x "), added("y "), same("a"), removed(" b\n")}},
        DiffCase{"NewEndsWithSpace", "a b", "a ", {same("a "), removed("b")}},
        // a CRLF is one character of white space; words compare exactly, so two spellings of é differ
        DiffCase{"GraphemeAware",
                 "caf\u00E9\r\nok",
                 "cafe\u0301\r\nok",
                 {removed("caf\u00E9\r\n"), added("cafe\u0301\r\n"), same("ok")}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(Characters, ComparesUserPerceivedCharacters) {
    EXPECT_EQ(WordDiff::characters(q("cat"), q("cut")), (Segments{same("c"), removed("a"), added("u"), same("t")}));
    EXPECT_EQ(WordDiff::characters(q("e\u0301x"), q("ex")), (Segments{removed("e\u0301"), added("e"), same("x")}));
    EXPECT_EQ(WordDiff::characters(q(""), q("ab")), (Segments{added("ab")}));
}

struct CountCase {
    const char *name;
    Segments segments;
    int expected;
};

void PrintTo(const CountCase &c, std::ostream *os) { *os << c.name; }

class ChangeCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ChangeCount, CountsChangeRegions) { EXPECT_EQ(WordDiff::changeCount(GetParam().segments), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeCount,
    ::testing::Values(CountCase{"Empty", {}, 0}, CountCase{"NoChanges", {same("a b")}, 0},
                      CountCase{"BlankSameJoinsChanges", {removed("a "), added("b "), same(" "), added("c")}, 1},
                      CountCase{"WordSameSplitsChanges", {removed("a "), added("b "), same("x "), added("c")}, 2},
                      CountCase{"LineBreakOnlyJoins", {added("a"), same("\n\n"), removed("b")}, 1},
                      CountCase{"LeadingSame", {same("x "), removed("a"), same("y"), added("b")}, 2}),
    [](const auto &row) { return std::string(row.param.name); });

QString words(const QString &prefix, int count) {
    QString out;
    for (int i = 0; i < count; ++i)
        out += prefix + QString::number(i) + u' ';
    return out;
}

TEST(DiffBudget, ComparesUpToTheBudget) {
    // 2047 words each side: (2047 + 1)² cells, exactly the budget
    static_assert(WordDiff::cellBudget == 2048u * 2048u);
    const QString oldText = words(q("w"), 2047);
    QString newText = oldText;
    newText.replace(q(" w7 "), q(" seven "));
    const Segments segments = WordDiff::diff(oldText, newText);
    ASSERT_EQ(segments.size(), 4);
    EXPECT_EQ(segments[1], removed("w7 "));
    EXPECT_EQ(segments[2], added("seven "));
}

TEST(DiffBudget, PastTheBudgetShowsOneRemovalAndOneAddition) {
    // 1000 words against 5000: over 4.2 million cells, so no table is built
    const QString oldText = words(q("a"), 1000);
    const QString newText = words(q("b"), 5000);
    EXPECT_EQ(WordDiff::diff(oldText, newText), (Segments{{Kind::removed, oldText}, {Kind::added, newText}}));

    // a common start is still shown as unchanged
    const QString start = q("Dear team, ");
    EXPECT_EQ(WordDiff::diff(start + oldText, start + newText),
              (Segments{{Kind::same, start}, {Kind::removed, oldText}, {Kind::added, newText}}));
}

TEST(DiffBudget, OneSideEmptyNeedsNoTable) {
    const QString newText = words(q("b"), 20000);
    EXPECT_EQ(WordDiff::diff(QString(), newText), (Segments{{Kind::added, newText}}));
}

// Random word lists with random spacing: the segments always rebuild the new text exactly and the
// old text's words, and never repeat a kind.
TEST(DiffProperty, SegmentsRebuildBothTexts) {
    std::mt19937 rng(20240611);
    const QStringList vocabulary = {q("a"), q("b"), q("c"), q("the"), q("The"), q("x\u0301"), q("\U0001F600")};
    const QStringList spaces = {q(" "), q("  "), q("\n"), q("\t "), q("\r\n")};
    auto randomText = [&](QStringList &wordsOut) {
        QString text;
        if (rng() % 4 == 0)
            text += spaces[rng() % spaces.size()];
        const int count = int(rng() % 12);
        for (int i = 0; i < count; ++i) {
            const QString word = vocabulary[rng() % vocabulary.size()];
            wordsOut.append(word);
            text += word;
            if (i + 1 < count || rng() % 2)
                text += spaces[rng() % spaces.size()];
        }
        return text;
    };
    // the spacing used here is all ASCII, which simplified() knows
    auto wordsOf = [](const QString &text) { return text.simplified().split(u' ', Qt::SkipEmptyParts); };

    for (int round = 0; round < 2000; ++round) {
        QStringList oldWords, newWords;
        const QString oldText = randomText(oldWords);
        const QString newText = randomText(newWords);
        const Segments segments = WordDiff::diff(oldText, newText);

        QString rebuiltNew, rebuiltOld;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            ASSERT_FALSE(segments[i].text.isEmpty());
            if (i > 0) {
                ASSERT_NE(segments[i].kind, segments[i - 1].kind);
            }
            if (segments[i].kind != Kind::removed)
                rebuiltNew += segments[i].text;
            if (segments[i].kind != Kind::added)
                rebuiltOld += segments[i].text;
        }
        ASSERT_EQ(rebuiltNew, newText) << "old: " << oldText.toStdString();
        ASSERT_EQ(wordsOf(rebuiltOld), oldWords)
            << "old: " << oldText.toStdString() << " new: " << newText.toStdString();
    }
}

} // namespace
