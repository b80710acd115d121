#include "DictationKit/PostProcessor.h"
#include "Unicode/Regex.h"
#include "Unicode/Text.h"

#include <QLocale>

#include <random>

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

INSTANTIATE_TEST_SUITE_P(
    Hesitations, Clean,
    ::testing::Values(
        Case{"Um, I think we should go.", "I think we should go."}, Case{"So, uh, we could try.", "So we could try."},
        Case{"We went, uh, home. Uh, then we slept.", "We went home. Then we slept."},
        Case{"Uh-huh, that's right.", "Uh-huh, that's right."}, Case{"An umbrella for Emma.", "An umbrella for Emma."},
        Case{"UM I see. Hmm okay.", "I see. Okay."}, Case{"Uh. Yes.", ". Yes."}, Case{"um um um we start", "We start"},
        Case{"call me at uh5 maybe", "call me at uh5 maybe"}, Case{"\"um hello\" she said", "\"Hello\" she said"},
        Case{"Well, um\nuh, next line", "Well \nNext line"}));

INSTANTIATE_TEST_SUITE_P(Spacing, Clean,
                         ::testing::Values(Case{"Hello , world  !", "Hello, world!"}, Case{"  padded  \n", "padded \n"},
                                           Case{"this works.Next step", "this works. Next step"},
                                           Case{"e.g.Hello", "e.g. Hello"},
                                           Case{"U.S.A stays and 3.Five stays", "U.S.A stays and 3.Five stays"},
                                           Case{"Wait!What? no.OK", "Wait! What? no. OK"},
                                           Case{"done?Yes", "done? Yes"}));

INSTANTIATE_TEST_SUITE_P(
    Dashes, Clean,
    ::testing::Values(Case{"Item one\n\u2014 Item two", "Item one\n- Item two"}, Case{"We did it \u2014", "We did it"},
                      Case{"Done. \u2014 Next", "Done. Next"},
                      Case{"It was great \u2014 really great", "It was great, really great"},
                      Case{"It was great\u2014really great", "It was great, really great"},
                      Case{"wait \u2014.", "wait."}, Case{"Pages 1\u20132", "Pages 1\u20132"},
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

bool isHesitationPlainly(QStringView word) { return PostProcessor::hesitations().contains(Unicode::toLower(word)); }

bool isOpeningMarkPlainly(QStringView ch) {
    return ch == u"\"" || ch == u"'" || ch == u"\u201C" || ch == u"\u2018" || ch == u"(" || ch == u"-";
}

// The hesitation walk as plainly as it can be written: one character at a time.
QString removeHesitationsPlainly(const QString &text) {
    const QStringView view(text);
    const qsizetype n = view.size();
    QString out;
    out.reserve(n);
    bool capitaliseNext = false;
    bool sentenceStart = true;

    qsizetype i = 0;
    while (i < n) {
        const qsizetype charEnd = Unicode::nextGraphemeBoundary(view, i);
        const QStringView ch = view.mid(i, charEnd - i);
        if (!Unicode::isLetter(ch)) {
            out += ch;
            i = charEnd;
            if (ch == u"." || ch == u"!" || ch == u"?" || Unicode::isLineFeed(ch)) {
                sentenceStart = true;
            } else if (Unicode::isWhiteSpace(ch) || isOpeningMarkPlainly(ch)) {
                // both flags unchanged
            } else {
                capitaliseNext = false;
                sentenceStart = false;
            }
            continue;
        }

        // a word: the longest run of letters and apostrophes
        qsizetype wordEnd = charEnd;
        while (wordEnd < n) {
            const qsizetype next = Unicode::nextGraphemeBoundary(view, wordEnd);
            const QStringView c = view.mid(wordEnd, next - wordEnd);
            if (!Unicode::isLetter(c) && c != u"'")
                break;
            wordEnd = next;
        }
        const QStringView word = view.mid(i, wordEnd - i);
        QStringView next;
        if (wordEnd < n)
            next = view.mid(wordEnd, Unicode::nextGraphemeBoundary(view, wordEnd) - wordEnd);

        const bool survives =
            !isHesitationPlainly(word) || next == u"-" || (!next.isEmpty() && Unicode::isNumber(next));
        if (survives) {
            if (capitaliseNext)
                out += Unicode::upperFirst(word);
            else
                out += word;
            capitaliseNext = false;
            sentenceStart = false;
            i = wordEnd;
            continue;
        }

        i = wordEnd;
        if (next == u",") {
            i += next.size();
            if (i < n) {
                const qsizetype after = Unicode::nextGraphemeBoundary(view, i);
                if (view.mid(i, after - i) == u" ")
                    i = after;
            }
        } else if (next == u" ") {
            i += 1;
        }
        if (out.endsWith(QStringLiteral(", ")))
            out.replace(out.size() - 2, 2, QStringLiteral(" "));
        capitaliseNext = capitaliseNext || sentenceStart;
    }

    while (out.contains(QStringLiteral("  ")))
        out.replace(QStringLiteral("  "), QStringLiteral(" "));
    out.replace(QStringLiteral(" ,"), QStringLiteral(","));
    out.replace(QStringLiteral(" ."), QStringLiteral("."));
    out.replace(QStringLiteral(" !"), QStringLiteral("!"));
    out.replace(QStringLiteral(" ?"), QStringLiteral("?"));
    return Unicode::trimSpacesAndTabs(out);
}

TEST(RemoveHesitations, MatchesTheCharacterByCharacterWalkOnRandomTexts) {
    const QStringList pieces = {
        q("um"),     q("UM"),      q("Hmm"),     q("uh"),     q("so"),         q("\u00e9t\u00e9"),
        q("er"),     q(" "),       q(" "),       q(","),      q("."),          q("?"),
        q("-"),      q("'"),       q("\n"),      q("\r\n"),   q("\t"),         q("3"),
        q("\u201C"), q("e\u0301"), q(" \u0301"), q("\u2014"), q("\U0001F600"), q("\u00a0"),
        q("\u0660"), q("(")};
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(rng() % 16);
        for (int k = 0; k < length; ++k)
            text += pieces[rng() % pieces.size()];
        ASSERT_EQ(PostProcessor::removeHesitations(text), removeHesitationsPlainly(text))
            << "input: " << text.toStdString();
    }
}

// The dash rules written plainly: each pattern tried at every offset of each prose run.
QString removeEmDashesPlainly(const QString &text) {
    const bool gate = text.contains(u'\u2014') || text.contains(q(" \u2013 ")) || text.contains(q("\n\u2013 ")) ||
                      text.startsWith(q("\u2013 "));
    if (!gate)
        return text;
    return PostProcessor::mapProse(text, [](const QString &prose) {
        QString s = Regex(q("(?m)^([ \\t]*)[\u2014\u2013][ \\t]*")).replaceTemplate(prose, q("$1- "));
        s = Regex(q("[ \\t]*(\u2014|[ \\t]\u2013)[ \\t]*(?=\\n|$)")).replaceTemplate(s, QString());
        s = Regex(q("([,;:.!?])[ \\t]*(\u2014|[ \\t]\u2013[ \\t])[ \\t]*")).replaceTemplate(s, q("$1 "));
        s = Regex(q("[ \\t]*(\u2014|[ \\t]\u2013[ \\t])[ \\t]*")).replaceTemplate(s, q(", "));
        return Regex(q(",\\s*([,.;:!?])")).replaceTemplate(s, q("$1"));
    });
}

TEST(RemoveEmDashes, MatchesThePlainRulesOnRandomTexts) {
    // blanks, every kind of line end "$" knows, both dashes, marks, letters and backticks
    const QStringList pieces = {q(" "),      q(" "),      q("\t"),     q("\n"),     q("\r"),     q("\r\n"),
                                q("\u2028"), q("\u0085"), q("\u000b"), q("\u2014"), q("\u2014"), q("\u2013"),
                                q("\u2013"), q(","),      q("."),      q("!"),      q(";"),      q("a"),
                                q("b"),      q("`"),      q("\u00a0")};
    std::mt19937 rng(42);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(rng() % 24);
        for (int k = 0; k < length; ++k)
            text += pieces[rng() % pieces.size()];
        ASSERT_EQ(PostProcessor::removeEmDashes(text), removeEmDashesPlainly(text)) << "input: " << text.toStdString();
    }
}

TEST(Clean, GivesTheSameResultOnLongTextsAsTheStepsOnTheWholeText) {
    // long enough to be cut into pieces; words that tempt the cuts: long ones, ones that begin
    // or end like hesitations, apostrophes, letters beyond ASCII, glued sentences, dashes
    const QStringList words = {q("tomorrow"), q("ummmmmm"),   q("hmmhmm"),         q("summer"), q("umbrella"),
                               q("it's"),     q("'erm'"),     q("caf\u00e9teria"), q("budget"), q("um"),
                               q("Uh"),       q("done.Next"), q("e\u0301lan"),     q("Q3"),     q("importantly")};
    const QStringList gaps = {q(" "),        q(" "),      q(" "),   q(", "), q(". "),
                              q(" \u2014 "), q("\u2014"), q(".\n"), q("  "), q(",\n!")};
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        QString text;
        while (text.size() < 12000 + int(rng() % 20000)) {
            text += words[rng() % words.size()];
            text += gaps[rng() % gaps.size()];
        }
        if (round % 10 == 1) // an en dash or a code span sends the text through whole
            text.insert(text.size() / 2, round % 20 == 1 ? q(" \u2013 ") : q(" `um` "));
        if (round % 10 == 2)
            text.remove(QChar(u'\u2014'));
        const QString expected =
            removeEmDashesPlainly(PostProcessor::spaceAfterSentence(removeHesitationsPlainly(text)));
        ASSERT_EQ(PostProcessor::clean(text), expected) << "round " << round;
    }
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
