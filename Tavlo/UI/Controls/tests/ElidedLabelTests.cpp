#include <QTest>

#include "Tavlo/UI/Controls/ElidedLabel.h"
#include "Testing/Images/ImageCompare.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(ElidedLabel, ShowsOneLineCutToItsWidth) {
    ASSERT_TRUE(ImageCompare::pinTestFont());
    ElidedLabel label;
    label.setText(u"for your information"_s);
    const int whole = label.sizeHint().width();
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.minimumSizeHint().width(), 0);
    struct Case {
        QString text;
        int width; // 0: as wide as it asks
        QString shown;
    } cases[] = {
        {u"for your information"_s, 0, u"for your information"_s},
        // line breaks would make a second line: they show as spaces
        {u"first\nsecond"_s, 0, u"first second"_s},
        {u"<b>x</b> & y"_s, 0, u"<b>x</b> & y"_s},
    };
    for (const Case &c : cases) {
        label.setText(c.text);
        label.resize(label.sizeHint());
        EXPECT_EQ(label.shownText(), c.shown) << c.text.toStdString();
        EXPECT_EQ(label.text(), c.text);
    }
    label.setText(u"for your information"_s);
    label.resize(whole / 2, label.sizeHint().height());
    const QString cut = label.shownText();
    EXPECT_TRUE(cut.endsWith(u"…"_s)) << cut.toStdString();
    EXPECT_LE(QFontMetricsF(label.font()).horizontalAdvance(cut), whole / 2);
    // the height never depends on the width
    EXPECT_FALSE(label.hasHeightForWidth());
}

} // namespace
