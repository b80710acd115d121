#include "Brand/Logo.h"
#include "Brand/LogoView.h"

#include "Testing/Images/ImageCompare.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The element of the fitted path that closes design command `index` (a cubic holds three).
int pathIndexOf(size_t command) {
    int index = 0;
    for (size_t i = 0; i < command; ++i)
        index += Logo::elements[i].command == Logo::Command::Cubic ? 3 : 1;
    return index + (Logo::elements[command].command == Logo::Command::Cubic ? 2 : 0);
}

QPointF pointAt(const QPainterPath &path, int index) {
    const QPainterPath::Element e = path.elementAt(index);
    return {e.x, e.y};
}

} // namespace

TEST(LogoPath, InTheDesignBoxEveryPointIsItsDesignPoint) {
    const Logo::Fitted fitted = Logo::path(QRectF(Logo::designOrigin, Logo::designSize));
    EXPECT_DOUBLE_EQ(fitted.scale, 1.0);
    int index = 0;
    for (const Logo::Element &element : Logo::elements) {
        std::vector<QPointF> expected;
        if (element.command == Logo::Command::Cubic)
            expected = {element.control1, element.control2, element.end};
        else
            expected = {element.end};
        for (const QPointF &p : expected) {
            ASSERT_LT(index, fitted.path.elementCount());
            const QPainterPath::Element e = fitted.path.elementAt(index);
            EXPECT_DOUBLE_EQ(e.x, p.x()) << "element " << index;
            EXPECT_DOUBLE_EQ(e.y, p.y()) << "element " << index;
            ++index;
        }
    }
    EXPECT_EQ(index, fitted.path.elementCount());
    // The wave and three cursor strokes: four moves, nothing closed.
    int moves = 0;
    for (int i = 0; i < fitted.path.elementCount(); ++i)
        moves += fitted.path.elementAt(i).type == QPainterPath::MoveToElement;
    EXPECT_EQ(moves, 4);
}

struct FitCase {
    const char *name;
    QRectF rect;
    double scale;
    QPointF first;
    double stemX, stemTop, stemBottom;
    double serifLeft, serifRight;
};

class LogoFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(LogoFit, MatchesTheWorkedValues) {
    const FitCase &c = GetParam();
    const Logo::Fitted fitted = Logo::path(c.rect);
    constexpr double eps = 1e-6;
    EXPECT_NEAR(fitted.scale, c.scale, 1e-15);
    EXPECT_NEAR(pointAt(fitted.path, 0).x(), c.first.x(), eps);
    EXPECT_NEAR(pointAt(fitted.path, 0).y(), c.first.y(), eps);
    const QPointF top = pointAt(fitted.path, pathIndexOf(7));
    const QPointF bottom = pointAt(fitted.path, pathIndexOf(8));
    EXPECT_NEAR(top.x(), c.stemX, eps);
    EXPECT_NEAR(bottom.x(), c.stemX, eps);
    EXPECT_NEAR(top.y(), c.stemTop, eps);
    EXPECT_NEAR(bottom.y(), c.stemBottom, eps);
    for (size_t serif : {9u, 11u}) {
        EXPECT_NEAR(pointAt(fitted.path, pathIndexOf(serif)).x(), c.serifLeft, eps);
        EXPECT_NEAR(pointAt(fitted.path, pathIndexOf(serif + 1)).x(), c.serifRight, eps);
    }
    // The design box lands centred in the rectangle.
    const double oy = c.rect.center().y() - fitted.scale * Logo::designCentre.y();
    const double boxTop = oy + fitted.scale * Logo::designOrigin.y();
    EXPECT_NEAR(boxTop + fitted.scale * Logo::designSize.height() / 2, c.rect.center().y(), eps);
}

INSTANTIATE_TEST_SUITE_P(Rects, LogoFit,
                         ::testing::Values(FitCase{"square",
                                                   {0, 0, 100, 100},
                                                   0.1404494382022472,
                                                   {1.053371, 56.25},
                                                   93.609551,
                                                   37.570225,
                                                   72.120787,
                                                   88.553371,
                                                   98.946629},
                                           FitCase{"tray",
                                                   {1, 2, 24, 12},
                                                   0.033707865168539325,
                                                   {1.252809, 9.5},
                                                   23.466292,
                                                   5.016854,
                                                   13.308989,
                                                   22.252809,
                                                   24.747191}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(LogoPath, SquareBoxSpansFiftyPlusMinusHalfItsHeight) {
    const Logo::Fitted fitted = Logo::path(QRectF(0, 0, 100, 100));
    const double oy = 50 - fitted.scale * Logo::designCentre.y();
    EXPECT_NEAR(oy + fitted.scale * Logo::designOrigin.y(), 50 - 23.1742, 1e-4);
    EXPECT_NEAR(oy + fitted.scale * (Logo::designOrigin.y() + 330), 50 + 23.1742, 1e-4);
}

TEST(LogoDraw, StrokesWithTheWeightedPenAndRestoresThePainter) {
    QImage image(26, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::blue);
    Logo::draw(painter, QRectF(1, 2, 24, 12), Qt::black, 1.5 / (15 * 0.033707865168539325));
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    EXPECT_EQ(painter.pen().widthF(), 3.0);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::blue));
    painter.end();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_GT(inked, 20);
}

TEST(LogoView, KeepsTheMarksProportionAndIsNamed) {
    EXPECT_NEAR(LogoView::widthForHeight(20), 43.151515, 1e-5);
    LogoView view(Qt::black, 1);
    EXPECT_TRUE(view.hasHeightForWidth());
    EXPECT_EQ(view.heightForWidth(712), 330);
    EXPECT_EQ(view.heightForWidth(200), 93);
    EXPECT_EQ(view.accessibleName(), u"Tavlo"_s);
}

TEST(LogoView, Golden) {
    LogoView view(QColor(30, 30, 40), 1);
    view.resize(200, 93);
    QImage image(200, 93, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(ImageCompare::matchesGolden(image, TAVLO_GOLDEN("logo-view-200x93.png")));
}

TEST(MenuBarImage, HasThePointSizeAtEachRatio) {
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage image = Logo::menuBarImage(1, Qt::black, ratio);
        EXPECT_EQ(image.size(), QSize(int(26 * ratio), int(16 * ratio)));
        EXPECT_EQ(image.devicePixelRatio(), ratio);
    }
}

TEST(MenuBarImage, FadedIsTheSameGeometryAtLowerAlpha) {
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage full = Logo::menuBarImage(1, QColor(20, 120, 220), ratio).convertToFormat(QImage::Format_ARGB32);
        const QImage faded =
            Logo::menuBarImage(0.45, QColor(20, 120, 220), ratio).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(full.size(), faded.size());
        int inked = 0;
        for (int y = 0; y < full.height(); ++y) {
            for (int x = 0; x < full.width(); ++x) {
                const QRgb a = full.pixel(x, y), b = faded.pixel(x, y);
                inked += qAlpha(a) > 0;
                EXPECT_NEAR(qAlpha(b), std::lround(0.45 * qAlpha(a)), 1) << x << "," << y;
                if (qAlpha(b) >= 32) {
                    // Un-premultiplied colour survives within the rounding of a low alpha.
                    EXPECT_NEAR(qRed(b), qRed(a), 8);
                    EXPECT_NEAR(qGreen(b), qGreen(a), 8);
                    EXPECT_NEAR(qBlue(b), qBlue(a), 8);
                }
            }
        }
        EXPECT_GT(inked, 0);
    }
}

TEST(MenuBarImage, Goldens) {
    EXPECT_TRUE(ImageCompare::matchesGolden(Logo::menuBarImage(1, Qt::black, 1), TAVLO_GOLDEN("menubar-1x.png")));
    EXPECT_TRUE(ImageCompare::matchesGolden(Logo::menuBarImage(1, Qt::black, 2), TAVLO_GOLDEN("menubar-2x.png")));
}

TEST(MenuBarIcon, HoldsBothRatiosAsAMask) {
    const QIcon icon = Logo::menuBarIcon(1, Qt::black);
    EXPECT_TRUE(icon.isMask());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(26, 16)));
    EXPECT_TRUE(sizes.contains(QSize(52, 32)));
}

TEST(MenuBarImage, StrokesTheMarkOnePointFiveWide) {
    // Across the stem, between the top serif and the wave, the ink adds up to the pen's width.
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage image = Logo::menuBarImage(1, Qt::black, ratio);
        const int row = int(7 * ratio);
        double ink = 0;
        for (int x = int(20 * ratio); x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, row)) / 255.0;
        EXPECT_NEAR(ink / ratio, 1.5, 0.1) << "ratio " << ratio;
    }
}
