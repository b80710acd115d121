#include "Tavlo/UI/Controls/TextMeasure.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Kept measurements answer as measuring afresh would, for each text in each font: one text in
// two fonts, or two texts in one, never share an answer.
TEST(TextMeasure, AnswersAsMeasuringAfreshForEveryTextAndFont) {
    const QFont fonts[] = {Theme::font(13), Theme::font(13, QFont::DemiBold), Theme::font(11), Theme::serif(30)};
    const QString texts[] = {u"word"_s,      u"Word"_s,      u"a saved text\nof two lines"_s,
                             u"tab\there"_s, u"שלום עולם"_s, QString()};
    for (int round = 0; round < 2; ++round) { // measured, then kept
        for (const QFont &font : fonts) {
            for (const QString &text : texts) {
                SCOPED_TRACE((font.key() + u" / "_s + text).toStdString());
                EXPECT_EQ(TextMeasure::advance(text, font), QFontMetricsF(font).horizontalAdvance(text));
                const QRect lines = QFontMetrics(font).boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                                    Qt::AlignLeft | Qt::TextExpandTabs, text);
                EXPECT_EQ(TextMeasure::unwrapped(text, font), lines.size());
            }
        }
    }
}
