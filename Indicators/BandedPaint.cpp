#include "Indicators/BandedPaint.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The band images of the last frames. Painting on an image makes it a paint engine of its own,
// which costs more than a band's fills; an animation paints the same bands of the same target
// frame after frame, so their images (and engines) are kept. An image only ever paints when its
// memory is, by address, row length and format, the target's rows being painted now.
struct Band {
    uchar *bits;
    qsizetype stride;
    QImage::Format format;
    QSize size;
    QImage image;
};

QImage &bandImage(uchar *bits, qsizetype stride, QImage::Format format, QSize size) {
    thread_local std::vector<Band> bands;
    for (Band &band : bands)
        if (band.bits == bits && band.stride == stride && band.format == format && band.size == size)
            return band.image;
    constexpr std::size_t kept = 64;
    if (bands.size() == kept)
        bands.erase(bands.begin());
    bands.push_back({bits, stride, format, size, QImage(bits, size.width(), size.height(), stride, format)});
    return bands.back().image;
}

} // namespace

int BandedPaint::circleSpans(double centreY, double radius, int row) {
    const double top = row, bottom = row + 1.0;
    if (!(radius > 0) || bottom <= centreY - radius || top >= centreY + radius)
        return 0;
    // Half the chord at height y, zero outside the circle.
    const auto half = [&](double y) {
        const double d = y - centreY;
        return std::sqrt(std::max(0.0, radius * radius - d * d));
    };
    const double a = half(top), b = half(bottom);
    // The row holding the widest chord reaches the full radius between its two edges.
    const double widest = top <= centreY && centreY <= bottom ? radius : std::max(a, b);
    // An edge crossing d pixels across the row touches at most ceil(d) + 1 of them (one more for
    // the flattened outline straying from the circle), each a span of its own coverage.
    const int edge = int(std::ceil(widest - std::min(a, b))) + 2;
    return 2 * edge + 1;
}

bool BandedPaint::canBand(const QPainter &painter) {
    const QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping())
        return false;
    const QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    const auto *image = static_cast<const QImage *>(device);
    // A shared image would be copied by bits(), and the bands would paint the copy.
    return !image->isNull() && image->isDetached() && image->depth() >= 8;
}

void BandedPaint::paintInBands(QPainter &painter, const QRectF &bounds, const RowSpans &spans,
                               const std::function<void(QPainter &)> &draw) {
    if (!canBand(painter)) {
        draw(painter);
        return;
    }
    QPaintEngine *engine = painter.paintEngine();
    auto *image = static_cast<QImage *>(engine->paintDevice());
    const QTransform toDevice = painter.deviceTransform();
    const QRegion systemClip = engine->systemClip();
    QRect area = toDevice.mapRect(bounds).toAlignedRect() & image->rect();
    if (!systemClip.isEmpty())
        area &= systemClip.boundingRect();
    if (area.isEmpty())
        return;

    // Whole rows of the target: every pixel keeps its own address (and so the alignment Qt's
    // vector loops see) and its own x, only the rows move.
    area.setLeft(0);
    area.setRight(image->width() - 1);
    const qsizetype stride = image->bytesPerLine();
    uchar *const bits = image->bits();
    for (int top = area.top(); top <= area.bottom();) {
        int bottom = top, taken = spans(top);
        while (bottom < area.bottom()) {
            const int next = spans(bottom + 1);
            if (taken + next > limit)
                break;
            taken += next;
            ++bottom;
        }
        const QRect band(area.left(), top, area.width(), bottom - top + 1);
        QImage &rows = bandImage(bits + band.top() * stride, stride, image->format(), band.size());
        {
            QPainter p(&rows);
            if (!systemClip.isEmpty())
                p.setClipRegion(systemClip.translated(-band.topLeft()));
            p.setTransform(toDevice * QTransform::fromTranslate(0, -band.top()));
            p.setRenderHints(painter.renderHints());
            p.setOpacity(painter.opacity());
            p.setCompositionMode(painter.compositionMode());
            p.setPen(painter.pen());
            p.setBrush(painter.brush());
            draw(p);
        }
        top = bottom + 1;
    }
}
