#include "Brand/AppIcon.h"

#include "Brand/Logo.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace AppIcon {

namespace {

constexpr double grid = 256;
// The tile leaves a small margin, as icon themes expect; its corners are well rounded.
const QRectF tile(8, 8, 240, 240);
constexpr double radius = 56;
// The mark spans most of the tile's width; its stroke is heavier than the page logo's so the
// line holds up at launcher sizes.
const QRectF markBox(40, 40, 176, 176);
constexpr double weight = 2.4;
// The smallest stroke a PNG gets, in pixels.
constexpr double minimumStroke = 1.5;

// The pages' ink colours, light and dark.
const QColor tileColour = QColor::fromRgbF(0.086f, 0.086f, 0.082f);
const QColor markColour = QColor::fromRgbF(0.961f, 0.957f, 0.941f);

QString number(double value) { return QString::number(value, 'g', 7); }

QString point(double x, double y) { return number(x) + u',' + number(y); }

// The tile as a path: the SVG spells out the painter's own corner curves, so both draw the same.
QPainterPath tilePath() {
    QPainterPath path;
    path.addRoundedRect(tile, radius, radius);
    return path;
}

QString pathData(const QPainterPath &path) {
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!d.isEmpty())
            d += u' ';
        switch (e.type) {
        case QPainterPath::MoveToElement:
            d += u'M' + point(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            d += u'L' + point(e.x, e.y);
            break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            d += u'C' + point(e.x, e.y) + u' ' + point(c2.x, c2.y) + u' ' + point(end.x, end.y);
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break; // consumed with its curve
        }
    }
    return d;
}

} // namespace

QByteArray svg() {
    const Logo::Fitted fitted = Logo::path(markBox);
    const QString stroke = number(weight * fitted.scale * Logo::stroke);
    const QString text =
        u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        u"  <path d=\"%1\" fill=\"%2\"/>\n"
        u"  <path d=\"%3\" fill=\"none\" stroke=\"%4\" stroke-width=\"%5\" stroke-linecap=\"round\" "
        u"stroke-linejoin=\"round\"/>\n"
        u"</svg>\n"_s.arg(pathData(tilePath()), tileColour.name(), pathData(fitted.path), markColour.name(), stroke);
    return text.toUtf8();
}

QImage image(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (pixels <= 0)
        return image;
    const double k = pixels / grid;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(k, k);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tileColour);
    painter.drawPath(tilePath());

    const Logo::Fitted fitted = Logo::path(markBox);
    // Drawn in grid units, so the minimum is converted back from pixels.
    const double width = std::max(weight * fitted.scale * Logo::stroke, minimumStroke / k);
    painter.setPen(QPen(markColour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(fitted.path);
    return image;
}

} // namespace AppIcon
