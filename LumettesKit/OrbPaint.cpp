#include "LumettesKit/OrbPaint.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

PainterOrbCanvas::PainterOrbCanvas(QPainter &painter) : m_painter(painter) {
    m_painter.setRenderHint(QPainter::Antialiasing, true);
}

void PainterOrbCanvas::strokeLine(double x1, double y1, double x2, double y2, double width, const QColor &colour) {
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap);
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void PainterOrbCanvas::fillEllipse(double x, double y, double w, double h, const QColor &colour) {
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(colour);
    m_painter.drawEllipse(QRectF(x, y, w, h));
}

void RecordingOrbCanvas::strokeLine(double x1, double y1, double x2, double y2, double width, const QColor &colour) {
    calls.push_back({Call::Kind::line, x1, y1, x2, y2, width, colour});
}

void RecordingOrbCanvas::fillEllipse(double x, double y, double w, double h, const QColor &colour) {
    calls.push_back({Call::Kind::ellipse, x, y, w, h, 0, colour});
}

int orbGrey(double white, bool dark) {
    double g = !(white >= 0) ? 0 : std::min(white, 1.0);
    if (dark)
        g = 1 - g;
    return int(std::round(255 * g));
}

QColor orbColour(double white, double opacity, bool dark) {
    const int grey = orbGrey(white, dark);
    QColor colour(grey, grey, grey);
    colour.setAlphaF(float(std::isnan(opacity) ? 0 : std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

void paintOrbFrame(OrbCanvas &canvas, const OrbFrame &frame, double scale, bool dark) {
    for (const Line &l : frame.lines)
        canvas.strokeLine(l.x1 * scale, l.y1 * scale, l.x2 * scale, l.y2 * scale, l.w * scale,
                          orbColour(l.white, l.a, dark));
    for (const Dot &d : frame.dots)
        canvas.fillEllipse((d.x - d.r) * scale, (d.y - d.r) * scale, 2 * d.r * scale, 2 * d.r * scale,
                           orbColour(d.white, d.a, dark));
}

double orbDrawTime(std::optional<double> frozen, bool still, double presetSpeed, double speed, double frameTime) {
    if (frozen)
        return *frozen;
    const double v = presetSpeed * speed;
    return still ? 0.6 * v : v * frameTime;
}
