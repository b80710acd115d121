#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <functional>

// Gaussian blur of drawn layers (glows, shadows, the blurred morph words).
namespace LayerBlur {

// Radii at or below this draw without blur.
constexpr qreal minimumRadius = 0.05;

// Blurs `image` in place with a Gaussian of σ = `radius` device pixels reaching 3σ; pixels outside
// the image count as transparent. The image is converted to ARGB32_Premultiplied first: blurring
// straight alpha would darken every soft edge.
void blur(QImage &image, qreal radius);

// Runs `draw` into an offscreen layer covering `rect` (logical coordinates of `painter`, at the
// device's pixel ratio), blurs it by `radius` logical pixels and composites it back with the
// painter's opacity and composition mode. Nothing drawn outside `rect` survives, so the rectangle
// must leave room for the blur's spread (3 × radius). At or below minimumRadius, `draw` paints
// directly on `painter`.
void paintBlurred(QPainter &painter, const QRectF &rect, qreal radius, const std::function<void(QPainter &)> &draw);

// The layer paintBlurred composites, for a caller that draws it itself: `draw` run into an image
// covering `rect` at `ratio` device pixels per logical one (with `hints`), blurred by `radius`
// logical pixels, its device pixel ratio set; paintBlurred draws it at rect's top left. Null for
// an empty rectangle.
QImage blurredLayer(const QRectF &rect, qreal radius, qreal ratio, QPainter::RenderHints hints,
                    const std::function<void(QPainter &)> &draw);

} // namespace LayerBlur
