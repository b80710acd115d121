#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;

// The capsule's glass: a dark, see-through fill with a thin light rim that fades downwards.
// X11 has no general way to blur what lies behind a window, so a flat black layer stands in for
// the blur beneath the tint; without a compositor the fill is plain black.
namespace GlassBackground {

// Opacity of the layer standing in for the behind-window blur, and of the tint over it.
constexpr double blurStandIn = 0.45;
constexpr double tint = 0.42;
// The rim's gradient, top to bottom, and its width.
constexpr double rimTop = 0.40;
constexpr double rimBottom = 0.06;
constexpr double rimWidth = 1;

// The capsule shape of `rect`: ends rounded with half the shorter side.
QPainterPath capsule(const QRectF &rect);

// Beneath the content: the fill, clipped to the capsule. `translucent` false paints it opaque.
void paintBehind(QPainter &painter, const QRectF &rect, bool translucent);
// Over the content: the rim, inside the capsule's edge.
void paintOver(QPainter &painter, const QRectF &rect);

} // namespace GlassBackground
