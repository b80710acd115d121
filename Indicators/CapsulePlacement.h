#pragma once

#include "Platform/Desktop.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariant>

#include <optional>

// Where the floating capsule goes, and what is remembered when the user drops it. All of it in
// desktop points as Screens speaks them: origin at the lower left of the primary screen, y up.
namespace CapsulePlacement {

// The remembered centre ("pillCenter"): two fractions of the visible frame it was dropped on,
// from that frame's lower left. Two items, each a number or a string that reads wholly as a
// number (the settings file gives lists back as strings), both finite; anything else is none.
std::optional<QPointF> savedCentre(const QVariant &value);

// The screen a capsule shows on: the first whose frame holds the pointer, else the main screen;
// none when there is neither.
std::optional<Screen> screenFor(const QList<Screen> &screens, const QPointF &pointer,
                                const std::optional<Screen> &mainScreen);

// The capsule's frame for a show: on the screen screenFor() gives; none when there is none (the
// capsule stays where it was). By default centred
// with its top 6 pt under the top of the visible frame; with saved fractions, centred there on
// that screen. Clamped into the visible frame, the upper bound last, so a capsule wider than the
// frame ends at its right (and top) edge.
std::optional<QRectF> place(const QList<Screen> &screens, const QPointF &pointer,
                            const std::optional<Screen> &mainScreen, const QSizeF &size,
                            const std::optional<QPointF> &saved);

// The fractions to remember for a capsule dropped at `frame`: measured on the first screen whose
// frame holds its centre, else on the panel's own screen; none when there is neither.
std::optional<QPointF> save(const QRectF &frame, const QList<Screen> &screens,
                            const std::optional<Screen> &panelScreen);

// Whether a frame in points holds a point: left and lower edges outside, right edge outside,
// top edge inside, so each pixel of a screen (the topmost row lies at maxY) belongs to one screen.
bool holds(const QRectF &frame, const QPointF &point);

} // namespace CapsulePlacement
