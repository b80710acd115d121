#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>

class QPainter;

// The product's mark: one stroked line (a wave running into a text cursor) defined in a fixed
// design box and fitted into any rectangle, so it keeps its proportions at every size.
namespace Logo {

// The mark's line width in design units.
inline constexpr double stroke = 15;

// The design box; y grows downward, as in Qt.
inline constexpr QPointF designOrigin{268.5, 461.5};
inline constexpr QSizeF designSize{712, 330};
inline constexpr QPointF designCentre{624.5, 626.5};

enum class Command { Move, Line, Cubic };

struct Element {
    Command command;
    QPointF end;
    QPointF control1{};
    QPointF control2{};
};

// The wave (1-7), the cursor's stem (8-9) and its top and bottom serifs (10-13); nothing closed.
extern const std::array<Element, 13> elements;

struct Fitted {
    QPainterPath path;
    double scale = 0;
};

// The mark aspect-fitted and centred in `rect`, and the scale used.
Fitted path(const QRectF &rect);

// Strokes the mark in `rect`: width weight·scale·stroke, round caps and joins. The painter's state
// is left as it was.
void draw(QPainter &painter, const QRectF &rect, const QColor &colour, double weight);

// The tray's image size in points.
inline constexpr QSize menuBarSize{26, 16};

// The tray image: 26 × 16 points at `devicePixelRatio`, the mark stroked 1.5 points wide in
// `colour` at opacity `alpha` (trays here don't tint, so the colour is the caller's).
QImage menuBarImage(double alpha, const QColor &colour, qreal devicePixelRatio);

// The 1× and 2× tray images as one icon, marked as a mask.
QIcon menuBarIcon(double alpha, const QColor &colour);

} // namespace Logo
