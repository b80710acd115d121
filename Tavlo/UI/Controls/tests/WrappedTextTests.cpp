#include "Tavlo/UI/Controls/PaintedRow.h"
#include "Tavlo/UI/Controls/PlainLabel.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString lines(int count, const QString &pattern) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << pattern.arg(i);
    return out.join(u'\n');
}

QString words(int count) {
    QString out;
    for (int i = 0; i < count; ++i)
        out += u"word%1 "_s.arg(i % 97);
    return out;
}

// A text of any length cut to two lines shows and measures as the whole text cut to them does:
// only a head of a long text is measured, and that must never show in the row.
TEST(WrappedText, ALongTextCutToTwoLinesShowsAndMeasuresAsTheWholeText) {
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"many short lines", lines(3000, u"Line %1 of a long saved text."_s)},
        {"one long paragraph", words(12000)},
        {"two short lines, then a long paragraph", u"first\nsecond\n"_s + words(12000)},
        {"a long paragraph, then short lines", words(12000) + u"\n"_s + lines(50, u"short %1"_s)},
        {"one short line, then a long paragraph", u"first\n"_s + words(12000)},
        {"two long paragraphs, ending in a break", words(900) + u"\n"_s + words(900) + u"\n"_s},
        {"two paragraphs long together, each shorter than the room", words(500) + u"\n"_s + words(500)},
        {"blank lines first", u"\n\n"_s + lines(2000, u"after the blanks %1"_s)},
    };
    QFont font;
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WrappedText wrapped;
        wrapped.set(c.text, font, 2);
        EXPECT_EQ(wrapped.text(), c.text);
        for (const int width : {90, 300, 700}) {
            SCOPED_TRACE(width);
            const QString whole = PlainLabel::cut(c.text, font, width, 2);
            const int height =
                std::min(metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, whole).height(),
                         2 * metrics.lineSpacing());
            EXPECT_EQ(wrapped.shownAt(width), whole);
            EXPECT_EQ(wrapped.heightForWidth(width), height);
        }
    }
}

// At its natural width and just around it a text measures as the label measures it: a last glyph
// that reaches past its advance (an italic's, an "f"'s) makes it wrap where its advance still fits.
TEST(WrappedText, AroundItsNaturalWidthATextMeasuresAsTheLabelDoes) {
    const QString texts[] = {
        u"plain words"_s,       u"the staff"_s,
        u"half of"_s,           u"jjj fj"_s,
        u"ends in f."_s,        u"first line f\nsecond, f"_s,
        u"one\ntwo\nthree f"_s,
    };
    for (const bool italic : {false, true}) {
        QFont font;
        font.setPixelSize(13);
        font.setItalic(italic);
        const QFontMetrics metrics(font);
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString() + (italic ? " italic" : ""));
            WrappedText wrapped;
            wrapped.set(text, font, 2);
            const int natural =
                metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::TextExpandTabs, text).width();
            // as a layout asks: the hint's width first, then the widths around it
            EXPECT_EQ(wrapped.sizeHint().width(), natural);
            for (int width = natural - 3; width <= natural + 4; ++width) {
                SCOPED_TRACE(width);
                const QString whole = PlainLabel::cut(text, font, width, 2);
                const int height =
                    std::min(metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, whole).height(),
                             2 * metrics.lineSpacing());
                EXPECT_EQ(wrapped.shownAt(width), whole);
                EXPECT_EQ(wrapped.heightForWidth(width), height);
            }
        }
    }
}

} // namespace
