#include "LumettesKit/OrbPaint.h"

#include <QPainter>
#include <QPen>

#include <QTransform>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

namespace {

constexpr int offsetSteps = 16;  // places of a dot's centre within its pixel, per axis
constexpr int radiusSteps = 16;  // radii per pixel
constexpr int largestRadius = 8; // in device pixels; a larger dot is filled by Qt

// The coverage of a disc of one radius with its centre at each of the offsetSteps² places within
// the pixel `margin` pixels from a mask's corner, as Qt's antialiased fill makes it.
struct RadiusMasks {
    int margin = 0;
    int side = 0;                       // of each square mask, in pixels
    std::vector<std::uint8_t> coverage; // offsetSteps² masks of side² bytes, row by row

    const std::uint8_t *mask(int qx, int qy) const {
        return coverage.data() + std::size_t((qy * offsetSteps + qx) * side * side);
    }
};

RadiusMasks makeMasks(int radiusIndex) {
    const double radius = double(radiusIndex) / radiusSteps;
    RadiusMasks masks;
    // the disc stays strictly inside: margin - 0 - radius > 0 and margin + 1 + radius < side
    masks.margin = int(std::floor(radius)) + 1;
    masks.side = 2 * masks.margin + 1;
    const int side = masks.side;
    // all the places in one picture, each in a cell of its own
    QImage grid(side * offsetSteps, side * offsetSteps, QImage::Format_ARGB32_Premultiplied);
    grid.fill(Qt::transparent);
    {
        QPainter painter(&grid);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (int qy = 0; qy < offsetSteps; ++qy)
            for (int qx = 0; qx < offsetSteps; ++qx) {
                const double cx = qx * side + masks.margin + double(qx) / offsetSteps;
                const double cy = qy * side + masks.margin + double(qy) / offsetSteps;
                painter.drawEllipse(QRectF(cx - radius, cy - radius, 2 * radius, 2 * radius));
            }
    }
    masks.coverage.resize(std::size_t(offsetSteps * offsetSteps * side * side));
    std::uint8_t *out = masks.coverage.data();
    for (int qy = 0; qy < offsetSteps; ++qy)
        for (int qx = 0; qx < offsetSteps; ++qx)
            for (int y = 0; y < side; ++y) {
                const QRgb *row = reinterpret_cast<const QRgb *>(grid.constScanLine(qy * side + y)) + qx * side;
                for (int x = 0; x < side; ++x)
                    *out++ = std::uint8_t(qAlpha(row[x]));
            }
    return masks;
}

// Per thread: a snapshot may be drawn away from the main thread.
const RadiusMasks &masksFor(int radiusIndex) {
    thread_local std::array<std::unique_ptr<RadiusMasks>, largestRadius * radiusSteps + 1> cache;
    std::unique_ptr<RadiusMasks> &slot = cache[std::size_t(radiusIndex)];
    if (!slot)
        slot = std::make_unique<RadiusMasks>(makeMasks(radiusIndex));
    return *slot;
}

// x times a / 255 in each byte, rounded as Qt's blending does it.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

// Where a dot lands in device pixels, and whether masks can stand for it.
struct Stamp {
    int radiusIndex = 0;
    int left = 0, top = 0; // the mask's corner, device pixels
    int qx = 0, qy = 0;
};

std::optional<Stamp> stampOf(double x, double y, double w, double h, const QTransform &device) {
    if (w != h || !(w > 0))
        return std::nullopt;
    const double scale = device.m11();
    const double radius = w / 2 * scale;
    const double cx = (x + w / 2) * scale + device.dx();
    const double cy = (y + h / 2) * device.m22() + device.dy();
    if (!(radius <= largestRadius) || !std::isfinite(cx) || !std::isfinite(cy) || std::abs(cx) > 1e6 ||
        std::abs(cy) > 1e6)
        return std::nullopt;
    Stamp stamp;
    stamp.radiusIndex = int(std::lround(radius * radiusSteps));
    if (stamp.radiusIndex == 0)
        return std::nullopt;
    const auto place = [](double c, int &pixel, int &q) {
        pixel = int(std::floor(c));
        q = int(std::lround((c - pixel) * offsetSteps));
        if (q == offsetSteps) {
            ++pixel;
            q = 0;
        }
    };
    int px = 0, py = 0;
    place(cx, px, stamp.qx);
    place(cy, py, stamp.qy);
    const int margin = int(std::floor(double(stamp.radiusIndex) / radiusSteps)) + 1;
    stamp.left = px - margin;
    stamp.top = py - margin;
    return stamp;
}

} // namespace

PainterOrbCanvas::PainterOrbCanvas(QPainter &painter) : m_painter(painter) {
    m_painter.setRenderHint(QPainter::Antialiasing, true);
}

PainterOrbCanvas::~PainterOrbCanvas() { finish(); }

void PainterOrbCanvas::strokeLine(double x1, double y1, double x2, double y2, double width, const QColor &colour) {
    finish(); // over the dots asked for before it
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap);
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void PainterOrbCanvas::fillEllipse(double x, double y, double w, double h, const QColor &colour) {
    m_dots.push_back({x, y, w, h, colour});
}

void PainterOrbCanvas::fillWithQt(const PendingDot &dot) {
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(dot.colour);
    m_painter.drawEllipse(QRectF(dot.x, dot.y, dot.w, dot.h));
}

void PainterOrbCanvas::finish() {
    if (m_dots.empty())
        return;
    const std::vector<PendingDot> dots = std::exchange(m_dots, {});
    if (!m_painter.isActive())
        return;
    const QTransform device = m_painter.deviceTransform();
    const bool stampable = device.type() <= QTransform::TxScale && device.m11() > 0 &&
                           std::abs(device.m11() - device.m22()) < 1e-9 && m_painter.opacity() == 1 &&
                           m_painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (!stampable) {
        for (const PendingDot &dot : dots)
            fillWithQt(dot);
        return;
    }
    std::vector<std::optional<Stamp>> stamps;
    stamps.reserve(dots.size());
    for (const PendingDot &dot : dots)
        stamps.push_back(stampOf(dot.x, dot.y, dot.w, dot.h, device));

    // Each run of dots the masks stand for goes into one layer, laid over the surface before the
    // next dot that Qt fills.
    std::size_t i = 0;
    while (i < dots.size()) {
        if (!stamps[i]) {
            fillWithQt(dots[i++]);
            continue;
        }
        std::size_t end = i;
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (; end < dots.size() && stamps[end]; ++end) {
            const Stamp &s = *stamps[end];
            const int side = masksFor(s.radiusIndex).side;
            left = std::min(left, s.left);
            top = std::min(top, s.top);
            right = std::max(right, s.left + side);
            bottom = std::max(bottom, s.top + side);
        }
        QImage layer(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull()) {
            for (; i < end; ++i)
                fillWithQt(dots[i]);
            continue;
        }
        layer.fill(Qt::transparent);
        const qsizetype stride = layer.bytesPerLine() / qsizetype(sizeof(QRgb));
        QRgb *const pixels = reinterpret_cast<QRgb *>(layer.bits());
        for (; i < end; ++i) {
            const Stamp &s = *stamps[i];
            const RadiusMasks &masks = masksFor(s.radiusIndex);
            const std::uint32_t colour = qPremultiply(dots[i].colour.rgba64()).toArgb32();
            const std::uint8_t *cover = masks.mask(s.qx, s.qy);
            for (int y = 0; y < masks.side; ++y) {
                QRgb *row = pixels + (s.top - top + y) * stride + (s.left - left);
                for (int x = 0; x < masks.side; ++x, ++cover) {
                    if (!*cover)
                        continue;
                    const std::uint32_t src = *cover == 255 ? colour : byteMul(colour, *cover);
                    row[x] = src + byteMul(row[x], 255 - qAlpha(src));
                }
            }
        }
        // laid on in device pixels: the layer's pixel (0, 0) on the device's (left, top)
        const QTransform world = m_painter.worldTransform();
        const QTransform toDevice = world.inverted() * device; // what the painter adds below its own
        m_painter.save();
        m_painter.setWorldTransform(QTransform::fromTranslate(left, top) * toDevice.inverted());
        m_painter.drawImage(QPointF(0, 0), layer);
        m_painter.restore();
    }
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
    canvas.finish();
}

double orbDrawTime(std::optional<double> frozen, bool still, double presetSpeed, double speed, double frameTime) {
    if (frozen)
        return *frozen;
    const double v = presetSpeed * speed;
    return still ? 0.6 * v : v * frameTime;
}
