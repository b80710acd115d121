#include "Platform/ScreenSpace.h"

#include <gtest/gtest.h>

namespace {

// A primary screen that is not at the virtual desktop's origin: a second screen sits to its left
// and reaches higher, as arrangements often do.
const QRectF primary(1280, 200, 1920, 1080);

struct Case {
    const char *name;
    QRectF topDown;
    QRectF points;
};

const Case cases[] = {
    {"the primary screen itself", primary, QRectF(0, 0, 1920, 1080)},
    {"a strip along its top edge", QRectF(1280, 200, 1920, 30), QRectF(0, 1050, 1920, 30)},
    {"a strip along its bottom edge", QRectF(1280, 1270, 1920, 10), QRectF(0, 0, 1920, 10)},
    {"the screen to its left, taller", QRectF(0, 0, 1280, 1440), QRectF(-1280, -160, 1280, 1440)},
    {"a fractional rectangle", QRectF(1280 + 867.5, 200, 185, 32), QRectF(867.5, 1048, 185, 32)},
};

} // namespace

TEST(ScreenSpace, ConvertsRectanglesBothWays) {
    const ScreenSpace space(primary);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(space.toPoints(c.topDown), c.points);
        EXPECT_EQ(space.fromPoints(c.points), c.topDown);
    }
}

TEST(ScreenSpace, ConvertsPointsBothWays) {
    const ScreenSpace space(primary);
    // 100 px right of the primary's left edge and 100 px below its top.
    EXPECT_EQ(space.toPoints(QPointF(1380, 300)), QPointF(100, 980));
    EXPECT_EQ(space.fromPoints(QPointF(100, 980)), QPointF(1380, 300));
    // The primary's top left corner is its highest point, the lower left the origin.
    EXPECT_EQ(space.toPoints(primary.topLeft()), QPointF(0, 1080));
    EXPECT_EQ(space.toPoints(primary.bottomLeft()), QPointF(0, 0));
}
