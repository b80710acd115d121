#include "Tavlo/UI/Controls/FlowLayout.h"

#include <QLabel>
#include <QRandomGenerator>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

namespace {

QList<QSizeF> chips(int count, QSizeF size) { return QList<QSizeF>(count, size); }

// The index of the first item of every row, read from the placed points.
QList<qsizetype> rowStarts(const QList<QPointF> &points) {
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i == 0 || points.at(i).y() != points.at(i - 1).y())
            starts.append(i);
    }
    return starts;
}

// The rows the measuring pass forms, by its own rule.
QList<qsizetype> measuredRowStarts(const QList<QSizeF> &sizes, qreal width, qreal spacing) {
    QList<qsizetype> starts;
    qreal x = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        if (i == 0 || (x > 0 && x + sizes.at(i).width() > width)) {
            starts.append(i);
            x = 0;
        }
        x += sizes.at(i).width() + spacing;
    }
    return starts;
}

} // namespace

TEST(FlowLayoutMeasure, FollowsTheRowRule) {
    const qreal inf = std::numeric_limits<qreal>::infinity();
    struct Case {
        const char *name;
        QList<QSizeF> sizes;
        std::optional<qreal> width;
        qreal spacing;
        QSizeF expected;
    };
    const Case cases[] = {
        {"no children", {}, 300, 8, QSizeF(0, 0)},
        {"all in one row", {{40, 20}, {60, 30}, {10, 24}}, 300, 8, QSizeF(40 + 8 + 60 + 8 + 10, 30)},
        {"one child wider than the proposal", {{500, 30}}, 200, 8, QSizeF(200, 30)},
        {"no proposal wraps at 600", chips(4, {200, 30}), std::nullopt, 8, QSizeF(408, 68)},
        {"an infinite width never wraps", chips(10, {200, 30}), inf, 8, QSizeF(10 * 200 + 9 * 8, 30)},
        {"two rows of 30-high chips", chips(3, {100, 30}), 220, 8, QSizeF(208, 68)},
        {"a row fits exactly without its trailing gap", chips(3, {100, 30}), 316, 8, QSizeF(316, 30)},
        {"rows are top-aligned, the tallest sets the height",
         {{50, 10}, {50, 40}, {50, 20}},
         110,
         4,
         QSizeF(104, 40 + 4 + 20)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FlowLayout::measure(c.sizes, c.width, c.spacing), c.expected) << c.name;
}

TEST(FlowLayoutPlace, WrapsAtTheRightEdgeAndOverflowsAlone) {
    const QList<QSizeF> sizes{{100, 30}, {300, 20}, {50, 30}, {50, 10}};
    const QList<QPointF> points = FlowLayout::place(sizes, QRectF(10, 5, 200, 100), 8);
    // the wide chip gets a row of its own at the left edge, overflowing to the right
    const QList<QPointF> expected{{10, 5}, {10, 43}, {10, 71}, {68, 71}};
    EXPECT_EQ(points, expected);
    EXPECT_TRUE(FlowLayout::place({}, QRectF(0, 0, 100, 100), 8).isEmpty());
}

TEST(FlowLayoutPlace, PlacesTheRowsItMeasures) {
    QRandomGenerator random(20261216);
    for (int round = 0; round < 300; ++round) {
        QList<QSizeF> sizes;
        const int count = random.bounded(0, 40);
        for (int i = 0; i < count; ++i)
            sizes.append(QSizeF(random.bounded(1, 250), random.bounded(10, 40)));
        const qreal width = random.bounded(20, 700);
        const qreal spacing = random.bounded(0, 12);
        const QList<QPointF> points = FlowLayout::place(sizes, QRectF(-7, 3, width, 500), spacing);
        ASSERT_EQ(points.size(), sizes.size());
        EXPECT_EQ(rowStarts(points), measuredRowStarts(sizes, width, spacing)) << "round " << round;
        // the measured height is where the last row ends
        const QSizeF measured = FlowLayout::measure(sizes, width, spacing);
        qreal bottom = 3;
        for (qsizetype i = 0; i < sizes.size(); ++i)
            bottom = std::max(bottom, points.at(i).y() + sizes.at(i).height());
        EXPECT_DOUBLE_EQ(measured.height(), sizes.isEmpty() ? 0 : bottom - 3) << "round " << round;
        EXPECT_LE(measured.width(), width);
    }
}

namespace {

QWidget *chip(QWidget *parent, QSize size) {
    auto *widget = new QWidget(parent);
    widget->setFixedSize(size);
    return widget;
}

} // namespace

TEST(FlowLayoutWidget, WrapsChildrenInsideItsWidth) {
    QWidget host;
    auto *layout = new FlowLayout(&host, 8);
    QList<QWidget *> children;
    for (int i = 0; i < 5; ++i) {
        children.append(chip(&host, QSize(120, 30)));
        layout->addWidget(children.last());
    }
    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->heightForWidth(400), 68);                // three chips, then two
    EXPECT_EQ(layout->sizeHint(), QSize(4 * 120 + 3 * 8, 68)); // wraps at 600
    EXPECT_TRUE(layout->minimumSize().isEmpty());

    host.resize(400, layout->heightForWidth(400));
    host.show();
    layout->activate();
    EXPECT_EQ(children.at(0)->geometry(), QRect(0, 0, 120, 30));
    EXPECT_EQ(children.at(2)->geometry(), QRect(256, 0, 120, 30));
    EXPECT_EQ(children.at(3)->geometry(), QRect(0, 38, 120, 30));
    int bottom = 0;
    for (QWidget *child : children)
        bottom = std::max(bottom, child->geometry().bottom() + 1);
    EXPECT_EQ(bottom, layout->heightForWidth(400));
}

TEST(FlowLayoutWidget, HiddenChildrenTakeNoPlaceAndWideOnesDoNotHoldTheWindow) {
    QWidget host;
    auto *layout = new FlowLayout(&host, 8);
    QWidget *first = chip(&host, QSize(100, 30));
    QWidget *hidden = chip(&host, QSize(100, 30));
    QWidget *wide = chip(&host, QSize(900, 20));
    layout->addWidget(first);
    layout->addWidget(hidden);
    layout->addWidget(wide);
    hidden->hide();
    host.resize(300, 100);
    host.show();
    layout->activate();
    EXPECT_EQ(wide->geometry(), QRect(0, 38, 900, 20));
    EXPECT_EQ(layout->heightForWidth(300), 58);
    EXPECT_LT(host.minimumSizeHint().width(), 900);
    host.resize(150, 100);
    EXPECT_EQ(host.width(), 150);
}
