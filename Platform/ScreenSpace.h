#pragma once

#include <QPointF>
#include <QRectF>

// The two ways this program places things on screen. X and Qt count from the top left of the
// virtual desktop with y growing downwards; the Screens interface and the indicator formulas use
// points with the origin at the lower left of the primary screen and y growing upwards. Both
// measure in Qt's device-independent pixels. Every conversion between them goes through here, so
// nothing else flips a coordinate.
class ScreenSpace {
public:
    // `primary` is the primary screen's geometry as X and Qt give it.
    explicit ScreenSpace(const QRectF &primary) : m_primary(primary) {}
    // The space of the application's primary screen; one with its origin at (0, 0) of an empty
    // screen when there is none. Needs a QGuiApplication.
    static ScreenSpace ofPrimaryScreen();

    QPointF toPoints(const QPointF &topDown) const {
        return {topDown.x() - m_primary.left(), m_primary.bottom() - topDown.y()};
    }
    // A rectangle's x and y in points are its left and lower edge.
    QRectF toPoints(const QRectF &topDown) const {
        return {topDown.left() - m_primary.left(), m_primary.bottom() - topDown.bottom(), topDown.width(),
                topDown.height()};
    }
    QPointF fromPoints(const QPointF &points) const {
        return {points.x() + m_primary.left(), m_primary.bottom() - points.y()};
    }
    QRectF fromPoints(const QRectF &points) const {
        return {points.x() + m_primary.left(), m_primary.bottom() - (points.y() + points.height()), points.width(),
                points.height()};
    }

private:
    QRectF m_primary;
};
