#include "Tavlo/UI/Controls/TextMeasures.h"
#include "Testing/Images/ImageCompare.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

QFont sized(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Answers kept for one text must never stand in for another text, font, rectangle or flag: each
// case is asked twice, after its neighbours, and must give what measuring it anew gives.
TEST(TextMeasures, EachTextFontAndRectangleKeepsItsOwnAnswer) {
    ASSERT_TRUE(ImageCompare::pinTestFont());
    TextMeasures::forget();
    const QString words = u"the quick brown fox jumps over the lazy dog"_s;
    struct Case {
        const char *name;
        QString text;
        QFont font;
        QRect rect;
        int flags;
    } cases[] = {
        {"wrapped", words, sized(13), QRect(0, 0, 120, 100000), Qt::TextWordWrap},
        {"narrower", words, sized(13), QRect(0, 0, 60, 100000), Qt::TextWordWrap},
        {"bigger", words, sized(20), QRect(0, 0, 120, 100000), Qt::TextWordWrap},
        {"bolder", words, sized(13, QFont::Bold), QRect(0, 0, 120, 100000), Qt::TextWordWrap},
        {"unwrapped", words, sized(13), QRect(0, 0, 120, 100000), Qt::AlignLeft},
        {"another text", words + u" again"_s, sized(13), QRect(0, 0, 120, 100000), Qt::TextWordWrap},
        {"lines", u"one\ntwo\nthree"_s, sized(13), QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignLeft},
    };
    for (int round = 0; round < 2; ++round)
        for (const Case &c : cases)
            EXPECT_EQ(TextMeasures::boundingRect(c.font, c.rect, c.flags, c.text),
                      QFontMetrics(c.font).boundingRect(c.rect, c.flags, c.text))
                << c.name << " round " << round;
    EXPECT_EQ(TextMeasures::keptCount(), int(std::size(cases)));
}

// A line's advance and a text's unwrapped size answer as measuring afresh would, for each text in
// each font: one text in two fonts, or two texts in one, never share an answer, nor the advance
// and the size of one text.
TEST(TextMeasures, AdvancesAndUnwrappedSizesAnswerAsMeasuringAfresh) {
    ASSERT_TRUE(ImageCompare::pinTestFont());
    TextMeasures::forget();
    const QFont fonts[] = {sized(13), sized(13, QFont::DemiBold), sized(11), sized(30)};
    const QString texts[] = {u"word"_s,      u"Word"_s,      u"a saved text\nof two lines"_s,
                             u"tab\there"_s, u"שלום עולם"_s, QString()};
    for (int round = 0; round < 2; ++round) { // measured, then kept
        for (const QFont &font : fonts) {
            for (const QString &text : texts) {
                SCOPED_TRACE((font.key() + u" / "_s + text).toStdString());
                EXPECT_EQ(TextMeasures::advance(font, text), QFontMetricsF(font).horizontalAdvance(text));
                const QRect lines = QFontMetrics(font).boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                                    Qt::AlignLeft | Qt::TextExpandTabs, text);
                EXPECT_EQ(TextMeasures::unwrapped(font, text), lines.size());
            }
        }
    }
}

// A view's own measure is made once per text, font and width, and two ways of measuring never
// answer for each other.
TEST(TextMeasures, AViewsOwnMeasureIsMadeOncePerTextFontAndWidth) {
    TextMeasures::forget();
    static constexpr char first[] = "first";
    static constexpr char second[] = "second";
    int made = 0;
    const auto measure = [&](const char *kind, const QString &text, const QFont &font, int width, int answer) {
        return TextMeasures::measure(kind, text, font, width, [&] {
            ++made;
            return answer;
        });
    };
    EXPECT_EQ(measure(first, u"a"_s, sized(13), 100, 1), 1);
    EXPECT_EQ(measure(first, u"a"_s, sized(13), 100, 99), 1);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(measure(first, u"a"_s, sized(13), 101, 2), 2);
    EXPECT_EQ(measure(first, u"b"_s, sized(13), 100, 3), 3);
    EXPECT_EQ(measure(first, u"a"_s, sized(14), 100, 4), 4);
    EXPECT_EQ(measure(second, u"a"_s, sized(13), 100, 5), 5);
    EXPECT_EQ(made, 5);
    const auto shown = [&](int lines) {
        return TextMeasures::shown(first, u"a"_s, sized(13), 100, lines, [&] {
            ++made;
            return QString::number(lines);
        });
    };
    EXPECT_EQ(shown(2), u"2"_s);
    EXPECT_EQ(shown(3), u"3"_s);
    EXPECT_EQ(shown(2), u"2"_s);
    EXPECT_EQ(made, 7);
}

// However many texts pass, what is kept stays bounded, and long texts count by their length.
TEST(TextMeasures, StaysBounded) {
    TextMeasures::forget();
    static constexpr char kind[] = "bounded";
    for (int i = 0; i < 20000; ++i)
        TextMeasures::measure(kind, QString::number(i), QFont(), 100, [] { return 1; });
    EXPECT_LE(TextMeasures::keptCount(), 8192);
    TextMeasures::forget();
    const QString page(300000, u'x');
    for (int i = 0; i < 10; ++i)
        TextMeasures::measure(kind, page + QString::number(i), QFont(), 100, [] { return 1; });
    EXPECT_LE(TextMeasures::keptCount(), 4);
    TextMeasures::forget();
    EXPECT_EQ(TextMeasures::keptCount(), 0);
}

} // namespace
