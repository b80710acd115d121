#include "Brand/Logo.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace Logo {

const std::array<Element, 13> elements{{
    {Command::Move, {276, 671}},
    {Command::Line, {305, 671}},
    {Command::Cubic, {430, 469}, {345, 671}, {385, 469}},
    {Command::Cubic, {560, 733}, {476, 469}, {515, 733}},
    {Command::Cubic, {680, 538}, {604, 733}, {636, 538}},
    {Command::Cubic, {818, 671}, {733, 538}, {768, 671}},
    {Command::Line, {935, 671}},
    {Command::Move, {935, 538}},
    {Command::Line, {935, 784}},
    {Command::Move, {899, 538}},
    {Command::Line, {973, 538}},
    {Command::Move, {899, 784}},
    {Command::Line, {973, 784}},
}};

Fitted path(const QRectF &rect) {
    const double s = std::min(rect.height() / designSize.height(), rect.width() / designSize.width());
    const double ox = rect.center().x() - s * designCentre.x();
    const double oy = rect.center().y() - s * designCentre.y();
    const auto map = [&](QPointF p) { return QPointF(ox + s * p.x(), oy + s * p.y()); };

    Fitted fitted;
    fitted.scale = s;
    for (const Element &element : elements) {
        switch (element.command) {
        case Command::Move:
            fitted.path.moveTo(map(element.end));
            break;
        case Command::Line:
            fitted.path.lineTo(map(element.end));
            break;
        case Command::Cubic:
            fitted.path.cubicTo(map(element.control1), map(element.control2), map(element.end));
            break;
        }
    }
    return fitted;
}

void draw(QPainter &painter, const QRectF &rect, const QColor &colour, double weight) {
    const Fitted fitted = path(rect);
    painter.save();
    QPen pen(colour, weight * fitted.scale * stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPath(fitted.path);
    painter.restore();
}

QImage menuBarImage(double alpha, const QColor &colour, qreal devicePixelRatio) {
    const QSize pixels(int(std::lround(menuBarSize.width() * devicePixelRatio)),
                       int(std::lround(menuBarSize.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);

    const QRectF inset = QRectF(QPointF(0, 0), QSizeF(menuBarSize)).adjusted(1, 2, -1, -2);
    const double s = path(inset).scale;
    if (s <= 0)
        return image;
    QColor ink = colour;
    ink.setAlphaF(float(std::clamp(alpha, 0.0, 1.0) * colour.alphaF()));
    QPainter painter(&image);
    draw(painter, inset, ink, 1.5 / (stroke * s));
    return image;
}

QIcon menuBarIcon(double alpha, const QColor &colour) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(QPixmap::fromImage(menuBarImage(alpha, colour, ratio)));
    icon.setIsMask(true);
    return icon;
}

} // namespace Logo
