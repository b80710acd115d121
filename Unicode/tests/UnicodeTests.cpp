#include "Unicode/Regex.h"
#include "Unicode/Text.h"

#include <QLocale>

#include <unicode/brkiter.h>
#include <unicode/regex.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

QString q(const char *s) { return QString::fromUtf8(s); }

TEST(Graphemes, ShortcutsAgreeWithTheBreakIterator) {
    // ASCII, CR LF, dashes, accents, Cyrillic and Chinese next to ASCII and to each other, and
    // every class that joins: combining and spacing marks, prepend, ZWJ emoji, regional
    // indicators, Hangul jamo, controls, a Devanagari consonant and virama
    const QStringList pieces = {q("a"),          q(" "),          q("\r"),     q("\n"),     q("\u2014"),
                                q("\u00e9"),     q("\u0301"),     q("\u0903"), q("\u0600"), q("\u200D"),
                                q("\U0001F469"), q("\U0001F1E9"), q("\u1100"), q("\u1161"), q("\u11A8"),
                                q("\u0001"),     q("\u00A9"),     q("\uFE0F"), q("\u0D4E"), q("\u200C"),
                                q("\uAC00"),     q("\u0416"),     q("\u4E2D"), q("\u0915"), q("\u094D")};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::mt19937 rng(3);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(rng() % 12);
        for (int k = 0; k < length; ++k)
            text += pieces[rng() % pieces.size()];
        const icu::UnicodeString subject(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
        it->setText(subject);
        QList<qsizetype> expected;
        for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next())
            expected.append(b);
        if (text.isEmpty())
            expected = {0};
        ASSERT_EQ(Unicode::graphemeBoundaries(text), expected) << "input: " << text.toStdString();
    }
}

TEST(Graphemes, WalksUserPerceivedCharacters) {
    // e + combining acute, a family emoji (ZWJ sequence), a flag, CR LF, plain ASCII
    const QString text = q("e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E9\U0001F1EA\r\nab");
    const QList<QStringView> clusters = Unicode::graphemes(text);
    ASSERT_EQ(clusters.size(), 6);
    EXPECT_EQ(clusters[0], q("e\u0301"));
    EXPECT_EQ(clusters[3], q("\r\n"));
    EXPECT_EQ(Unicode::graphemeCount(text), 6);
    EXPECT_EQ(Unicode::graphemeBoundaries(text).back(), text.size());
}

TEST(Graphemes, AsciiFollowedByACombiningMarkStaysOneCluster) {
    EXPECT_EQ(Unicode::graphemeCount(q("ae\u0301")), 2);
    EXPECT_EQ(Unicode::graphemeCount(q("`\u0301`")), 2);
}

TEST(Properties, ComeFromTheFirstCodePoint) {
    EXPECT_TRUE(Unicode::isLetter(q("\u00E9")));
    EXPECT_TRUE(Unicode::isLetter(q("\u4E2D")));
    EXPECT_FALSE(Unicode::isLetter(q("'")));
    EXPECT_TRUE(Unicode::isWhiteSpace(q("\r\n")));
    EXPECT_FALSE(Unicode::isLineFeed(q("\r\n")));
    EXPECT_TRUE(Unicode::isLineFeed(q("\n")));
    EXPECT_TRUE(Unicode::isWhiteSpace(q("\u2028")));
    EXPECT_TRUE(Unicode::isSpaceOrTab(q("\u00A0")));
    EXPECT_FALSE(Unicode::isSpaceOrTab(q("\n")));
    EXPECT_TRUE(Unicode::isNumber(q("\u00BD")));
    EXPECT_TRUE(Unicode::isNumber(q("\u0663")));
    EXPECT_TRUE(Unicode::isUpperCase(q("\u00C9")));
    EXPECT_TRUE(Unicode::isEmojiPresentation(Unicode::firstCodePoint(q("\U0001F600"))));
}

TEST(Properties, CaseOfAClusterAndOfOneCodePoint) {
    const struct {
        const char *cluster;
        bool upper, lower, cased;
    } cases[] = {
        {"A", true, false, true},
        {"a", false, true, true},
        {"\u00E9", false, true, true},
        {"E\u0301", true, false, true}, // judged by its first code point; the cluster maps too
        {"e\u0301", false, true, true},
        {"\u01C5", false, false, true},   // the title-case digraph Dž: neither, but
                                          // cased
        {"\u00AA", false, true, true},    // ª: Lowercase by property, though no mapping changes it
        {"1\u20E3", false, false, false}, // a keycap: a cluster no mapping changes
        {"1", false, false, false},
        {"\u4E2D", false, false, false},
        {"!", false, false, false},
        {"", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cluster);
        EXPECT_EQ(Unicode::isUpperCase(q(c.cluster)), c.upper);
        EXPECT_EQ(Unicode::isLowerCase(q(c.cluster)), c.lower);
        EXPECT_EQ(Unicode::isCased(q(c.cluster)), c.cased);
    }
}

TEST(CaseMapping, UsesTheRootLocale) {
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(Unicode::toUpper(q("i")), q("I"));
    EXPECT_EQ(Unicode::toLower(q("I")), q("i"));
    EXPECT_EQ(Unicode::upperFirst(q("\u00DFtraße")), q("SStraße"));
    EXPECT_EQ(Unicode::lowerFirst(q("\u00C9cole")), q("\u00E9cole"));
    QLocale::setDefault(QLocale::c());
}

TEST(Fold, IgnoresCaseAndDiacritics) {
    EXPECT_EQ(Unicode::fold(q("Fran\u00C7ais")), q("francais"));
    EXPECT_EQ(Unicode::fold(q("Stra\u00DFe")), q("strasse"));
    EXPECT_EQ(Unicode::fold(q("Caf\u00E9"), Unicode::CaseFold), q("caf\u00E9"));
}

// Pure ASCII takes a shorter way than the rest: each of its characters folds as it does beside
// a letter that needs the full one.
TEST(Fold, AsciiFoldsAsTheFullFoldingDoes) {
    QString ascii;
    for (char16_t c = 0; c < 0x80; ++c)
        ascii += QChar(c);
    for (const int options :
         {int(Unicode::CaseFold), int(Unicode::DiacriticFold), Unicode::CaseFold | Unicode::DiacriticFold}) {
        SCOPED_TRACE(options);
        const QString full = Unicode::fold(ascii + q("\u00C9"), options);
        ASSERT_EQ(full.size(), ascii.size() + 1);
        EXPECT_EQ(Unicode::fold(ascii, options), full.first(ascii.size()));
    }
}

TEST(Trim, SpacesAndTabsKeepLineBreaks) {
    EXPECT_EQ(Unicode::trimSpacesAndTabs(q(" \t\u00A0a b\n \t")), q("a b\n"));
    EXPECT_EQ(Unicode::trimWhiteSpace(q("\n\r\n a \u2029")), q("a"));
    EXPECT_EQ(Unicode::trimCharacters(q("-* 1. word,"), q(",-*\u20220123456789. ")), q("word"));
}

TEST(Trim, CharactersAreOnlyThoseAsked) {
    struct Case {
        const char *name;
        QString text, characters, expected;
    };
    const QString bom(QChar(0xFEFF));
    const QString emoji = q("\U0001F600");
    const Case cases[] = {
        {"byte-order mark not asked for", bom + q("a") + bom, q("-"), bom + q("a") + bom},
        {"byte-order mark asked for", bom + q("-a-") + bom, bom + q("-"), q("a")},
        {"supplementary character", emoji + q("a") + emoji, emoji, q("a")},
        {"half of a pair is not the pair", emoji + q("a"), QString(emoji.at(0)), emoji + q("a")},
        {"nothing to trim with", q("-a-"), QString(), q("-a-")},
        {"a lone half asked for is not U+FFFD", q("\uFFFDa\uFFFD"), QString(emoji.at(0)), q("\uFFFDa\uFFFD")},
        {"a lone half asked for is itself", QString(emoji.at(0)) + q("a") + QString(emoji.at(1)),
         QString(emoji.at(1)) + QString(emoji.at(0)), q("a")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Unicode::trimCharacters(c.text, c.characters), c.expected);
    }
}

TEST(WellFormed, LoneSurrogatesBecomeReplacementCharacters) {
    struct Case {
        const char *name;
        QString text, expected;
    };
    const QChar high(0xD83D), low(0xDE00), fffd(QChar::ReplacementCharacter);
    const Case cases[] = {
        {"plain", q("caf\u00E9"), q("caf\u00E9")},
        {"pair", q("a\U0001F600b"), q("a\U0001F600b")},
        {"high at the end", q("a") + high, q("a") + fffd},
        {"low at the start", QString(low) + q("a"), QString(fffd) + q("a")},
        {"high before a letter", QString(high) + q("x"), QString(fffd) + q("x")},
        {"two highs then a low", QString(high) + high + low, QString(fffd) + high + low},
        {"reversed pair", QString(low) + high, QString(fffd) + fffd},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Unicode::replaceLoneSurrogates(c.text), c.expected);
    }
    // well-formed text comes back without a copy
    const QString clean = q("no change");
    EXPECT_EQ(Unicode::replaceLoneSurrogates(clean).constData(), clean.constData());
}

TEST(Regex, FollowsIcuSemantics) {
    // "$" matches before a final line terminator, CR LF included
    EXPECT_EQ(Regex(q("x$")).replaceLiteral(q("x\r\n"), q("y")), q("y\r\n"));
    // (?m)^ matches after U+2028
    EXPECT_EQ(Regex(q("(?m)^a")).findAll(q("a\u2028a")).size(), 2);
    // full case folding under (?i)
    EXPECT_TRUE(Regex(q("(?i)strasse")).matchesWhole(q("STRA\u00DFE")));
    EXPECT_FALSE(Regex(q("(")).isValid());
}

TEST(Regex, ReplacementsNeverReadUserTextAsATemplate) {
    const Regex word(q("\\bcat\\b"));
    EXPECT_EQ(word.replaceLiteral(q("a cat here"), q("$1 \\ $0")), q("a $1 \\ $0 here"));
    EXPECT_EQ(word.replace(q("cat cat"), [](const Regex::Match &m) { return m.captured().toUpper(); }), q("CAT CAT"));
    EXPECT_EQ(Regex(q("(b)")).replaceTemplate(q("abc"), q("[$1]")), q("a[b]c"));
}

TEST(Regex, TemplatesAreExpandedAsIcuExpandsThem) {
    struct Case {
        const char *pattern, *tmpl, *text;
    };
    const Case cases[] = {
        {"(b)", "[$1]", "abcb"},
        {"x*", "-", "abc"},                                            // empty matches
        {"(a)(x)?", "<$2|$1>", "aa"},                                  // a group that did not take part
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "$11$1", "abcdefghijk"}, // two-digit group numbers
        {"(a)", "$12", "a"},                                           // one group: "$1" then "2"
        {"(a)", "\\$1 \\u0041", "a"},                                  // escapes
        {"\\s+", " ", "a \t\n b"},
        {"q", "$1", "no match here"},
    };
    for (const Case &c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(c.text);
        std::unique_ptr<icu::RegexMatcher> icu(
            new icu::RegexMatcher(icu::UnicodeString::fromUTF8(c.pattern), text, 0, status));
        ASSERT_TRUE(U_SUCCESS(status)) << c.pattern;
        const icu::UnicodeString expected = icu->replaceAll(icu::UnicodeString::fromUTF8(c.tmpl), status);
        ASSERT_TRUE(U_SUCCESS(status)) << c.pattern;
        EXPECT_EQ(Regex(q(c.pattern)).replaceTemplate(q(c.text), q(c.tmpl)),
                  QString(reinterpret_cast<const QChar *>(expected.getBuffer()), expected.length()))
            << c.pattern << " / " << c.tmpl;
    }
}

TEST(Regex, CandidateReplacementTriesOnlyTheNamedOffsetsButSeesTheWholeText) {
    const Regex r(q("(?<=a)b+(?=c|$)"));
    const QString text = q("abc abb ab");
    const auto everywhere = [](QStringView, qsizetype from) { return from; };
    EXPECT_EQ(r.replaceLiteralAtCandidates(text, q("X"), everywhere), r.replaceLiteral(text, q("X")));
    // only the offset after the first "a": the look-behind still sees it
    const auto first = [](QStringView, qsizetype from) { return from <= 1 ? qsizetype(1) : qsizetype(-1); };
    EXPECT_EQ(r.replaceLiteralAtCandidates(text, q("X"), first), q("aXc abb ab"));
    // the last "b" reaches "$" of the whole text
    const auto last = [](QStringView t, qsizetype from) { return from <= t.size() - 1 ? t.size() - 1 : -1; };
    EXPECT_EQ(r.replaceLiteralAtCandidates(text, q("X"), last), q("abc abb aX"));
    // a match consumes what follows it: the next try is after its end
    EXPECT_EQ(Regex(q("bb?")).replaceLiteralAtCandidates(q("abbb"), q("X"), everywhere), q("aXX"));
}

TEST(Regex, FindReportsGroupOffsets) {
    const auto match = Regex(q("(a)(x)?(b)")).find(q("zzab"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->start(), 2);
    EXPECT_EQ(match->captured(1), q("a"));
    EXPECT_FALSE(match->hasGroup(2));
    EXPECT_EQ(match->captured(3), q("b"));
}

TEST(EscapePattern, MatchesTheLiteralExactly) {
    const QStringList literals = {q("a.b*c"),
                                  q("(1+1)?"),
                                  q("\\Q x \\E"),
                                  q("$100 [ok] {2}"),
                                  q("don['\u2019]t"),
                                  q("tab\there\nline"),
                                  q("caf\u00E9 \U0001F600 #^|")};
    for (const QString &literal : literals) {
        const Regex r(Unicode::escapePattern(literal));
        ASSERT_TRUE(r.isValid()) << literal.toStdString();
        EXPECT_TRUE(r.matchesWhole(literal)) << literal.toStdString();
    }
    EXPECT_FALSE(Regex(Unicode::escapePattern(q("a.c"))).matchesWhole(q("abc")));
}

TEST(Regex, IsUsableFromManyThreadsAtOnce) {
    static const Regex r(q("(\\w+)@(\\w+)"));
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (r.replaceTemplate(q("me@host you@there"), q("$2")) == q("host there"))
                    ++good;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(good.load(), 1600);
}

} // namespace
