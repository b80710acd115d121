#include "Indicators/GlassBackground.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace GlassBackground {

namespace {

QColor black(double opacity) {
    QColor colour(Qt::black);
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor white(double opacity) {
    QColor colour(Qt::white);
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

QPainterPath capsule(const QRectF &rect) {
    QPainterPath path;
    const double radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void paintBehind(QPainter &painter, const QRectF &rect, bool translucent) {
    const QPainterPath shape = capsule(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (translucent) {
        painter.fillPath(shape, black(blurStandIn));
        painter.fillPath(shape, black(tint));
    } else {
        painter.fillPath(shape, Qt::black);
    }
    painter.restore();
}

void paintOver(QPainter &painter, const QRectF &rect) {
    // A border inside the shape: the stroke's centre line lies half its width within the edge.
    const double inset = rimWidth / 2;
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, white(rimTop));
    gradient.setColorAt(1, white(rimBottom));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(gradient), rimWidth));
    painter.drawPath(capsule(inner));
    painter.restore();
}

} // namespace GlassBackground
