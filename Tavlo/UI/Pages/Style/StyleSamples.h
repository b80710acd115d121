#pragma once

#include "DictationKit/CleanupLevel.h"
#include "DictationKit/StyleContext.h"
#include "DictationKit/WritingTone.h"
#include "TransformKit/EmojiStyle.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

// What the Style page's tone, emoji and cleanup cards show, apart from any widget: the sample
// texts, the characters that set a tone apart, and the marks of a cleanup level's changes.
namespace StyleSamples {

// A painted stretch of a sample in UTF-16 units, ready for a QTextLayout format range. An invalid
// background paints none.
struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
    QColor colour;
    QColor background;
    bool strike = false;

    bool operator==(const Span &) const = default;
};

// A text with its spans.
struct Styled {
    QString text;
    QList<Span> spans;

    bool operator==(const Styled &) const = default;
};

// The colours the spans are painted in, taken from the theme by the caller.
struct Colours {
    QColor ink;
    QColor accent;
    QColor highlight;
};

QString title(WritingTone tone);
QString description(WritingTone tone);
QString title(CleanupLevel level);
QString description(CleanupLevel level);

// The context's sample message, before any formatting.
QString toneSample(StyleContext context);
// That message as a dictation in `tone` is written.
QString formatted(StyleContext context, WritingTone tone);

// The grapheme offsets of the characters that set `tone` apart in `text`: the first letter of
// each sentence when its case is the tone's (lower for very casual, upper for the others), every
// "!" when excited, and formal punctuation when formal.
QSet<qsizetype> signature(const QString &text, WritingTone tone);
// The signature's characters in `highlight`, its punctuation also on `highlight` at 16 %.
QList<Span> toneSpans(const QString &text, WritingTone tone, const QColor &highlight);

// The emoji card's sentence for the style, with or without its emoji; never formatted.
QString emojiSample(EmojiStyle style, bool on);

// The level's fixed sample; the none sample is the raw dictation the others are compared with.
QString cleanupSample(CleanupLevel level);
// Without highlight the level's sample as one plain span; with it, the word diff from the raw
// dictation: removed words struck through in accent on accent at 14 %, added ones in ink on accent
// at 30 %, white space never marked.
Styled cleanupSpans(CleanupLevel level, bool highlight, const Colours &colours);

} // namespace StyleSamples
