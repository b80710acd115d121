#include "Tavlo/UI/Pages/Style/StyleSamples.h"

#include "Unicode/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using StyleSamples::Span;

namespace {

QList<qsizetype> sorted(const QSet<qsizetype> &set) {
    QList<qsizetype> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

const StyleSamples::Colours colours{QColor(20, 20, 20), QColor(200, 90, 60), QColor(30, 110, 200)};

TEST(StyleSamplesSignature, MarksWhatSetsEachToneApart) {
    const struct {
        const char *name;
        QString text;
        WritingTone tone;
        QList<qsizetype> expected;
    } cases[] = {
        {"personal formal",
         StyleSamples::formatted(StyleContext::personal, WritingTone::formal),
         WritingTone::formal,
         {0, 3, 36, 38, 71}},
        // the casual formatter drops the comma after "Hey"
        {"personal casual",
         StyleSamples::formatted(StyleContext::personal, WritingTone::casual),
         WritingTone::casual,
         {0, 37}},
        // "?" is no exclamation
        {"personal excited",
         StyleSamples::formatted(StyleContext::personal, WritingTone::excited),
         WritingTone::excited,
         {0, 38, 71}},
        // the "A" of "Alex" does not start a sentence
        {"email formal",
         StyleSamples::formatted(StyleContext::email, WritingTone::formal),
         WritingTone::formal,
         {0, 7, 10, 45, 47, 79, 82, 86, 88}},
        // the "I" after "So far, " is not marked, the one after the blank line is
        {"other formal",
         StyleSamples::formatted(StyleContext::other, WritingTone::formal),
         WritingTone::formal,
         {0, 6, 45, 48, 83, 122}},
        // "so far": a capital "I" after the blank line is not a very casual start
        {"other very casual",
         StyleSamples::formatted(StyleContext::other, WritingTone::veryCasual),
         WritingTone::veryCasual,
         {0}},
        // offsets count user-perceived characters: é is e + U+0301
        {"decomposed", u"Cafe\u0301. Ok"_s, WritingTone::formal, {0, 4, 6}},
        {"digits and quotes keep the start open", u"Done. 12 \"x\" y"_s, WritingTone::veryCasual, {10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted(StyleSamples::signature(c.text, c.tone)), c.expected) << c.text.toStdString();
    }
}

TEST(StyleSamplesSignature, ThePersonalSampleIsFormalAsItStands) {
    EXPECT_EQ(StyleSamples::formatted(StyleContext::personal, WritingTone::formal),
              StyleSamples::toneSample(StyleContext::personal));
    EXPECT_TRUE(StyleSamples::toneSample(StyleContext::email).contains(u"\n\nBest,\nMary"_s));
}

TEST(StyleSamplesToneSpans, PunctuationAloneIsWashed) {
    const QString text = u"Cafe\u0301, ok? Sure."_s;
    const QList<Span> spans = StyleSamples::toneSpans(text, WritingTone::formal, colours.highlight);
    QStringList pieces;
    for (const Span &span : spans) {
        const QString piece = text.mid(span.start, span.length);
        pieces << piece;
        EXPECT_EQ(span.colour, colours.highlight);
        EXPECT_FALSE(span.strike);
        if (Unicode::isLetter(piece)) {
            EXPECT_FALSE(span.background.isValid()) << piece.toStdString();
        } else {
            EXPECT_EQ(span.background.rgb(), colours.highlight.rgb());
            EXPECT_NEAR(span.background.alphaF(), 0.16, 0.005);
        }
    }
    // UTF-16 ranges: the comma sits after the two units of "é"
    EXPECT_EQ(pieces, (QStringList{u"C"_s, u","_s, u"?"_s, u"S"_s, u"."_s}));
    EXPECT_TRUE(StyleSamples::toneSpans(u"so, fine"_s, WritingTone::casual, colours.highlight).isEmpty());
}

TEST(StyleSamplesEmoji, FixedTextsPerStyle) {
    EXPECT_EQ(StyleSamples::emojiSample(EmojiStyle::professional, true),
              u"The report is ready for your review ✅ Let's go over it on Monday."_s);
    EXPECT_EQ(StyleSamples::emojiSample(EmojiStyle::casual, false),
              u"Thanks for picking me up today. See you tomorrow"_s);
    EXPECT_EQ(StyleSamples::emojiSample(EmojiStyle::upbeat, true),
              u"We hit 1,000 sign-ups this week 🎉 Huge thanks to everyone!"_s);
}

TEST(StyleSamplesCleanup, MarksChangedWordsAndNeverTheirSpacing) {
    for (const CleanupLevel level : {CleanupLevel::light, CleanupLevel::medium}) {
        SCOPED_TRACE(toString(level).toStdString());
        const auto styled = StyleSamples::cleanupSpans(level, true, colours);
        qsizetype covered = 0;
        bool struck = false, added = false;
        for (const Span &span : styled.spans) {
            EXPECT_EQ(span.start, covered); // the spans tile the text in order
            covered += span.length;
            const QString piece = styled.text.mid(span.start, span.length);
            if (Unicode::trimWhiteSpace(piece).isEmpty()) {
                EXPECT_FALSE(span.background.isValid()) << '"' << piece.toStdString() << '"';
                EXPECT_FALSE(span.strike);
            }
            if (span.strike) {
                struck = true;
                EXPECT_EQ(span.colour, colours.accent);
                EXPECT_NEAR(span.background.alphaF(), 0.14, 0.005);
            } else if (span.background.isValid()) {
                added = true;
                EXPECT_EQ(span.colour, colours.ink);
                EXPECT_NEAR(span.background.alphaF(), 0.30, 0.005);
            }
            // no marked stretch starts or ends with white space
            if (span.background.isValid()) {
                EXPECT_EQ(Unicode::trimWhiteSpace(piece), piece);
            }
        }
        EXPECT_EQ(covered, styled.text.size());
        EXPECT_TRUE(struck && added);
    }
}

TEST(StyleSamplesCleanup, RemovedAndAddedWordsAtTheEndAreOneSpaceApart) {
    const auto styled = StyleSamples::cleanupSpans(CleanupLevel::light, true, colours);
    ASSERT_GE(styled.spans.size(), 3);
    const Span &removed = styled.spans[styled.spans.size() - 3];
    const Span &space = styled.spans[styled.spans.size() - 2];
    const Span &added = styled.spans.last();
    EXPECT_EQ(styled.text.mid(removed.start, removed.length), u"thinking"_s);
    EXPECT_TRUE(removed.strike);
    EXPECT_EQ(styled.text.mid(space.start, space.length), u" "_s);
    EXPECT_FALSE(space.background.isValid());
    EXPECT_EQ(styled.text.mid(added.start, added.length), u"thinking?"_s);
    EXPECT_TRUE(styled.text.endsWith(u"thinking thinking?"_s));
}

TEST(StyleSamplesCleanup, WithoutHighlightOnePlainSpan) {
    for (const CleanupLevel level : allCases<CleanupLevel>()) {
        const auto styled = StyleSamples::cleanupSpans(level, false, colours);
        EXPECT_EQ(styled.text, StyleSamples::cleanupSample(level));
        EXPECT_EQ(styled.spans, (QList<Span>{Span{0, styled.text.size(), colours.ink, QColor(), false}}));
    }
}

} // namespace
