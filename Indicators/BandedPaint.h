#pragma once

#include <QRectF>

#include <functional>

class QPainter;

// Qt's raster engine splits every fill of 96 spans or more over the global thread pool, unless the
// painting thread is one of that pool's own, and waits for it: an animation painting large soft
// fills would wake four threads on every frame. Painting such a fill a few device rows at a time,
// each band an image over the target's own rows (its memory, not a copy), keeps every fill under
// that size on the painting thread and leaves the same pixels.
namespace BandedPaint {

// An upper bound of the spans one device row of the drawing takes.
using RowSpans = std::function<int(int row)>;

// The spans a filled circle can take in `row`: the partly covered pixels of its two edges and one
// run between them. `centreY` and `radius` are in device pixels.
int circleSpans(double centreY, double radius, int row);

// Whether `painter` paints straight into an image this can cut into bands (a raster image with no
// clip of the painter's own). Otherwise paintInBands draws once, as it was given.
bool canBand(const QPainter &painter);

// Runs `draw` once per band of device rows over the device rectangle of `bounds` (logical
// coordinates of `painter`), each band taking at most `limit` spans by `spans`. Each run gets a
// painter on the band with the same transform (shifted to the band), render hints, opacity,
// composition mode and the system clip. Rows outside `bounds` are not touched.
void paintInBands(QPainter &painter, const QRectF &bounds, const RowSpans &spans,
                  const std::function<void(QPainter &)> &draw);

// Below Qt's threshold of 96.
constexpr int limit = 95;

} // namespace BandedPaint
