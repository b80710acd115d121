#include "Tavlo/UI/Pages/Style/StyleSamples.h"

#include "DictationKit/StyleFormatter.h"
#include "Tavlo/Models/QuickSettings.h"
#include "TransformKit/WordDiff.h"
#include "Unicode/Text.h"

using namespace Qt::StringLiterals;

namespace StyleSamples {

namespace {

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

// Case by character: one code point by its property, a longer cluster when the mapping leaves it
// as it is and it has case at all.
bool isUpper(QStringView cluster) {
    const char32_t first = Unicode::firstCodePoint(cluster);
    if (cluster.size() == QChar::requiresSurrogates(first) + 1)
        return Unicode::isUpperCase(first);
    return Unicode::isCased(cluster) && Unicode::toUpper(cluster) == cluster;
}

bool isLower(QStringView cluster) {
    const char32_t first = Unicode::firstCodePoint(cluster);
    if (cluster.size() == QChar::requiresSurrogates(first) + 1)
        return Unicode::isLowerCase(first);
    return Unicode::isCased(cluster) && Unicode::toLower(cluster) == cluster;
}

bool isOne(QStringView cluster, QStringView characters) {
    return cluster.size() == 1 && characters.contains(cluster[0]);
}

// The trailing white space of a segment's text.
qsizetype tailStart(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && Unicode::isWhiteSpace(char32_t(text[end - 1].unicode())))
        --end;
    return end;
}

} // namespace

// the same names as the quick settings' tone picker
QString title(WritingTone tone) { return QuickSettings::toneTitle(tone); }

QString description(WritingTone tone) {
    switch (tone) {
    case WritingTone::formal:
        return u"Caps + punctuation"_s;
    case WritingTone::casual:
        return u"Caps + less punctuation"_s;
    case WritingTone::veryCasual:
        return u"No caps + less punctuation"_s;
    case WritingTone::excited:
        return u"More exclamations"_s;
    }
    return {};
}

QString title(CleanupLevel level) {
    switch (level) {
    case CleanupLevel::none:
        return u"None"_s;
    case CleanupLevel::light:
        return u"Light"_s;
    case CleanupLevel::medium:
        return u"Medium"_s;
    }
    return {};
}

QString description(CleanupLevel level) {
    switch (level) {
    case CleanupLevel::none:
        return u"Exactly what you said"_s;
    case CleanupLevel::light:
        return u"Removes filler words, fixes grammar"_s;
    case CleanupLevel::medium:
        return u"Also clearer and tighter (about a second longer)"_s;
    }
    return {};
}

QString toneSample(StyleContext context) {
    switch (context) {
    case StyleContext::personal:
        return u"Hey, are you free for lunch tomorrow? Let's do 12 if that works for you."_s;
    case StyleContext::work:
        return u"Hey, if you're free, let's chat about the great results."_s;
    case StyleContext::email:
        return u"Hi Alex,\n\nIt was great talking with you today. Looking forward to our next chat.\n\nBest,\nMary"_s;
    case StyleContext::other:
        return u"So far, I am enjoying the new workout routine.\n\nI am excited for tomorrow's workout, especially "
               u"after a full night of rest."_s;
    }
    return {};
}

QString formatted(StyleContext context, WritingTone tone) { return StyleFormatter::apply(tone, toneSample(context)); }

QSet<qsizetype> signature(const QString &text, WritingTone tone) {
    QSet<qsizetype> marked;
    bool sentenceStart = true;
    qsizetype position = 0;
    for (qsizetype at = 0; at < text.size(); ++position) {
        const qsizetype next = Unicode::nextGraphemeBoundary(text, at);
        const QStringView c = QStringView(text).mid(at, next - at);
        at = next;
        if (Unicode::isLetter(c)) {
            if (sentenceStart && (tone == WritingTone::veryCasual ? isLower(c) : isUpper(c)))
                marked.insert(position);
            sentenceStart = false;
        } else if (isOne(c, u".?!\n")) {
            sentenceStart = true;
        }
        if ((tone == WritingTone::excited && isOne(c, u"!")) || (tone == WritingTone::formal && isOne(c, u".,?!:;")))
            marked.insert(position);
    }
    return marked;
}

QList<Span> toneSpans(const QString &text, WritingTone tone, const QColor &highlight) {
    const QSet<qsizetype> marked = signature(text, tone);
    QList<Span> spans;
    if (marked.isEmpty())
        return spans;
    const QList<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    const QColor wash = withAlpha(highlight, 0.16);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        if (!marked.contains(i))
            continue;
        const QStringView c = QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]);
        const bool letter = Unicode::isLetter(c);
        spans.append(Span{bounds[i], c.size(), highlight, letter ? QColor() : wash, false});
    }
    return spans;
}

QString emojiSample(EmojiStyle style, bool on) {
    switch (style) {
    case EmojiStyle::professional:
        return on ? u"The report is ready for your review ✅ Let's go over it on Monday."_s
                  : u"The report is ready for your review. Let's go over it on Monday."_s;
    case EmojiStyle::casual:
        return on ? u"Thanks for picking me up today 🙏 See you tomorrow"_s
                  : u"Thanks for picking me up today. See you tomorrow"_s;
    case EmojiStyle::expressive:
        return on ? u"omg that was so much fun 😂 we have to do it again soon"_s
                  : u"omg that was so much fun, we have to do it again soon"_s;
    case EmojiStyle::upbeat:
        return on ? u"We hit 1,000 sign-ups this week 🎉 Huge thanks to everyone!"_s
                  : u"We hit 1,000 sign-ups this week! Huge thanks to everyone!"_s;
    }
    return {};
}

QString cleanupSample(CleanupLevel level) {
    switch (level) {
    case CleanupLevel::none:
        return u"hey joey uh we still on for coffee I think we maybe should leave earlier to make it there in time "
               u"there might um be traffic what are you thinking"_s;
    case CleanupLevel::light:
        return u"Hey Joey, are we still on for coffee? I think we should leave earlier to make it there in time. "
               u"There might be traffic. What are you thinking?"_s;
    case CleanupLevel::medium:
        return u"Hey Joey, are we still on for coffee? We should leave earlier in case there's traffic. What do you "
               u"think?"_s;
    }
    return {};
}

Styled cleanupSpans(CleanupLevel level, bool highlight, const Colours &colours) {
    Styled styled;
    if (!highlight) {
        styled.text = cleanupSample(level);
        styled.spans.append(Span{0, styled.text.size(), colours.ink, QColor(), false});
        return styled;
    }
    const auto segments = WordDiff::diff(cleanupSample(CleanupLevel::none), cleanupSample(level));
    const auto append = [&](const QString &part, const QColor &colour, const QColor &background, bool strike) {
        if (part.isEmpty())
            return;
        styled.spans.append(Span{styled.text.size(), part.size(), colour, background, strike});
        styled.text += part;
    };
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const WordDiff::Segment &segment = segments[i];
        if (segment.kind == WordDiff::Kind::same) {
            append(segment.text, colours.ink, QColor(), false);
            continue;
        }
        const qsizetype cut = tailStart(segment.text);
        QString tail = segment.text.mid(cut);
        if (segment.kind == WordDiff::Kind::removed) {
            append(segment.text.left(cut), colours.accent, withAlpha(colours.accent, 0.14), true);
            // The removed words never touch the added ones that replace them.
            if (tail.isEmpty() && i + 1 < segments.size() && segments[i + 1].kind == WordDiff::Kind::added)
                tail = u" "_s;
        } else {
            append(segment.text.left(cut), colours.ink, withAlpha(colours.accent, 0.30), false);
        }
        append(tail, colours.ink, QColor(), false);
    }
    return styled;
}

} // namespace StyleSamples
