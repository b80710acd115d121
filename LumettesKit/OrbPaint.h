#pragma once

#include "LumettesKit/Geometry/Core.h"

#include <QColor>

#include <optional>
#include <vector>

class QPainter;

// Where an orb frame is drawn: two calls, so a test can record what a frame paints.
class OrbCanvas {
public:
    virtual ~OrbCanvas() = default;
    virtual void strokeLine(double x1, double y1, double x2, double y2, double width, const QColor &colour) = 0;
    // The ellipse in the rectangle (x, y, w, h), filled with no outline.
    virtual void fillEllipse(double x, double y, double w, double h, const QColor &colour) = 0;
    // Everything asked for is on the surface once this returns.
    virtual void finish() {}
};

// Draws on a QPainter, antialiased; lines with flat caps (a square cap would lengthen every link).
// A frame has hundreds of dots a pixel or two across, and Qt's antialiased ellipse costs far more
// than the few pixels it covers: round dots are stamped from coverage masks that Qt's own
// rasterizer drew (their centre and radius to a sixteenth of a pixel), blended as
// Qt blends a solid fill, into a layer laid over the surface at once (painting over is
// associative, so the order of the dots stays what it was). Anything the masks can't stand for (a
// rotated or sheared surface, an oval, a large dot, a translucent painter, another composition
// mode) is filled by Qt in its turn.
class PainterOrbCanvas final : public OrbCanvas {
public:
    explicit PainterOrbCanvas(QPainter &painter);
    ~PainterOrbCanvas() override;
    void strokeLine(double x1, double y1, double x2, double y2, double width, const QColor &colour) override;
    void fillEllipse(double x, double y, double w, double h, const QColor &colour) override;
    void finish() override;

private:
    struct PendingDot {
        double x, y, w, h;
        QColor colour;
    };
    void fillWithQt(const PendingDot &dot);
    QPainter &m_painter;
    std::vector<PendingDot> m_dots;
};

// Keeps every call in order, in the canvas's own units (the scale already applied).
class RecordingOrbCanvas final : public OrbCanvas {
public:
    struct Call {
        enum class Kind { line, ellipse } kind = Kind::line;
        double a = 0, b = 0, c = 0, d = 0; // line: x1 y1 x2 y2; ellipse: x y w h
        double width = 0;
        QColor colour;
        bool operator==(const Call &) const = default;
    };
    void strokeLine(double x1, double y1, double x2, double y2, double width, const QColor &colour) override;
    void fillEllipse(double x, double y, double w, double h, const QColor &colour) override;
    std::vector<Call> calls;
};

// The grey byte of a level: 0 below 0, at most 1, inverted for a dark appearance, rounded to the
// nearest of 256 steps (halves away from zero).
int orbGrey(double white, bool dark);

// The colour of an element: its grey with its opacity as it is (clamped to what a colour holds).
QColor orbColour(double white, double opacity, bool dark);

// Lines first in list order, then dots; every coordinate multiplied by `scale` (the frame is laid
// out in the base square and scaled about the origin). Ends with the canvas's finish().
void paintOrbFrame(OrbCanvas &canvas, const OrbFrame &frame, double scale, bool dark);

// The time an orb draws at: a frozen time as it is; a still (reduce motion or paused) at 0.6 v;
// otherwise v times the frame time, with v = presetSpeed * speed.
double orbDrawTime(std::optional<double> frozen, bool still, double presetSpeed, double speed, double frameTime);
