#pragma once

#include "Indicators/NotchMotion.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <array>
#include <optional>

class QPainter;

// How the notch is drawn from its motion: the black shape, the wing content and the overlay's
// geometry. Everything here is a function of a motion and a frame's input and keeps no state, so
// each frame is drawn anew from a handful of numbers.
namespace NotchDrawing {

using Input = NotchMotion::Input;
using Content = NotchMotion::Content;

// All sRGB, opaque.
inline const QColor lilac = QColor::fromRgbF(0.78f, 0.67f, 1.0f);
inline const QColor violet = QColor(180, 154, 239);
inline const QColor green = QColor::fromRgbF(0.45f, 0.85f, 0.60f);
inline const std::array<QColor, 5> barColors{
    QColor::fromRgbF(0.62f, 0.48f, 1.0f), QColor::fromRgbF(0.72f, 0.49f, 0.94f), QColor::fromRgbF(0.95f, 0.47f, 0.85f),
    QColor::fromRgbF(0.98f, 0.60f, 0.65f), QColor::fromRgbF(1.0f, 0.74f, 0.45f)};

double clamp01(double x);
// c² (3 − 2c) with c = clamp01(t).
double smooth(double t);
// Cubic ease in and out over [0, 1].
double ease(double t);

// Half the shape's width and its height, never smaller than the notch.
double halfWidth(const NotchMotion &motion, const Input &input);
double shapeHeight(const NotchMotion &motion, const Input &input);

// The bottom corners' radius: roundness + 10 + 2·clamp(presence), at most height − ear and the
// half width, at least 0.
double bottomRadius(double roundness, double presence, double height, double ear, double halfWidth);

// The outline of the shape, untransformed: two flared ears at the top, rounded bottom corners.
QPainterPath resting(const NotchMotion &motion, const Input &input);
// The bounce (scaled about the top centre) and the shake (moved right): the shape, its content
// and the overlay's mask move as one.
QTransform shapeTransform(const NotchMotion &motion, const Input &input);
// Where content may be drawn, in the shape's own coordinates: inside the outline but never over
// the camera housing.
QPainterPath contentClip(const NotchMotion &motion, const Input &input);

// The left wing's icon for a content.
struct Icon {
    enum class Kind { orb, sparkle, pulse, check, logo, morph };
    Kind kind = Kind::orb;
    QList<Morph> morphs; // morph
    bool operator==(const Icon &) const = default;
};
Icon iconOf(const Content &content);

// One wing label.
struct Label {
    enum class Style { working, offer, note, symbol };
    QString text; // a symbol name for `symbol`
    Style style = Style::note;
    QPointF center;
    double opacity = 0;
    double scale = 1;
    bool operator==(const Label &) const = default;
};
// The label a content shows in the right wing; none for voice and morph.
std::optional<Label> labelOf(const Content &content);
QList<Label> labels(const NotchMotion &motion, const Input &input);

// The five level bars over x from `lo` to `hi`, with size factor `f` and bar width `b`.
std::array<QRectF, NotchMotion::barCount> barRects(const NotchMotion &motion, const Input &input, double f, double b,
                                                   double lo, double hi);
// The sweep's centre on the bottom edge.
QPointF sweepPosition(const NotchMotion &motion, const Input &input);

// The ending of `finished`, for `ending` in [0, 1).
struct Ending {
    double e = 0;     // clamp(ending)²
    double fade = 1;  // opacity of the icon and bars
    double glow = 0;  // strength of the glows
    double iconX = 0; // the icon slides into the notch's left edge
    double lo = 0;    // the bars' range closes on the notch's right edge
    double hi = 0;
};
std::optional<Ending> ending(const NotchMotion &motion, const Input &input);

// How much of the check tick is drawn, 0 to 1: it draws itself during the cross-fade from a
// content that had no tick.
double tickTrim(const NotchMotion &motion);
// The tick of a check of radius `radius` about `p`, trimmed to `trim` of its length.
QPainterPath tick(QPointF p, double radius, double trim);

// The word pair a morph shows now and how far it has turned.
struct MorphFrame {
    qsizetype pair = 0; // index into the list
    double t = 0;       // seconds into the pair's cycle
    double m = 0;       // 0 the source word, 1 the target
    double fromOpacity = 0, fromBlur = 0, fromScale = 1;
    double toOpacity = 0, toBlur = 0, toScale = 1;
};
// None for an empty list. `opacity` and `scale` are the icon's.
std::optional<MorphFrame> morphFrame(const NotchMotion &motion, const QList<Morph> &morphs, double opacity,
                                     double scale);

// A four-pointed star with concave sides; with turn 0 the first tip points straight up.
QPainterPath star(QPointF center, double radius, double turn);

// The peek menu's hover zones, left to right, and the highlights behind the left and right ones.
struct Zones {
    QRectF logo, middle, gear;
};
Zones zones(const Input &input);
QRectF highlightRect(const QRectF &zone, QPointF offset, double scale);
// The strip over the notch and its wings that closes an open changes card.
QRectF tapStrip(const Input &input);
// Where the card hangs: its top edge on the notch's bottom edge.
QRectF cardRect(const Input &input, QSizeF cardSize);

// What a frame paints, the shape's bounds grown by the shadow, in view coordinates.
QRectF paintedBounds(const NotchMotion &motion, const Input &input);

// The shadow, the black shape and its wing content. Labels and the card are the overlay's.
void draw(QPainter &painter, const NotchMotion &motion, const Input &input, double time);
// One label, plain text only; `time` drives the shimmer.
void paintLabel(QPainter &painter, const Label &label, double time);

} // namespace NotchDrawing
