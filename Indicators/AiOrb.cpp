#include "Indicators/AiOrb.h"

#include "Indicators/BandedPaint.h"
#include "Indicators/LayerBlur.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QColor rgb(float r, float g, float b) { return QColor::fromRgbF(r, g, b); }

} // namespace

AiOrbColors colors(AiOrbPalette palette) {
    switch (palette) {
    case AiOrbPalette::violet:
        return {rgb(0.89f, 0.80f, 0.93f), rgb(0.42f, 0.25f, 0.70f), rgb(0.18f, 0.08f, 0.36f), rgb(0.03f, 0.01f, 0.06f)};
    case AiOrbPalette::cove:
        return {rgb(0.80f, 0.93f, 0.94f), rgb(0.13f, 0.52f, 0.62f), rgb(0.04f, 0.22f, 0.30f), rgb(0.01f, 0.04f, 0.06f)};
    case AiOrbPalette::amber:
        return {rgb(0.98f, 0.90f, 0.74f), rgb(0.85f, 0.52f, 0.12f), rgb(0.40f, 0.20f, 0.03f), rgb(0.07f, 0.03f, 0.01f)};
    case AiOrbPalette::ember:
        return {rgb(0.98f, 0.85f, 0.78f), rgb(0.80f, 0.36f, 0.24f), rgb(0.38f, 0.10f, 0.05f), rgb(0.07f, 0.02f, 0.01f)};
    case AiOrbPalette::rose:
        return {rgb(0.97f, 0.83f, 0.89f), rgb(0.80f, 0.30f, 0.52f), rgb(0.38f, 0.06f, 0.20f), rgb(0.06f, 0.01f, 0.03f)};
    }
    return {};
}

void AiOrbMotion::step(double level, double now, double speed) {
    double dt = last ? now - *last : 0;
    last = now;
    dt = std::min(dt, maxStep);
    if (!(dt > 0)) // also a time that is not a number
        return;

    const double l = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    if (!std::isfinite(quietest) || !std::isfinite(loudest) || !std::isfinite(smoothed) || !std::isfinite(velocity) ||
        !std::isfinite(energy) || !std::isfinite(phase)) {
        const std::optional<double> kept = last;
        *this = AiOrbMotion{};
        last = kept;
    }

    quietest = std::min(quietest + 0.01 * dt, l);
    loudest = std::max({l, quietest + 0.04, std::exp(-0.25 * dt) * loudest});
    const double floor = quietest + 0.006;
    const double x = std::clamp((l - floor) / std::max(loudest - floor, 0.02), 0.0, 1.0);
    const double target = std::pow(x, 0.7);
    smoothed += (1 - std::exp(-dt / 0.035)) * (target - smoothed);

    // A stiff, quick rise and a softer fall.
    const bool rising = energy < smoothed;
    const double stiffness = rising ? 256 : 64;
    const double damping = rising ? 32 : 16;
    velocity += dt * ((smoothed - energy) * stiffness - velocity * damping);
    energy = std::max(energy + dt * velocity, 0.0);
    phase += speed * dt * (1 + 5 * std::min(energy, 1.0));
}

AiOrbGeometry AiOrb::geometry(QPointF centre, double size, double phase, double energy, Palette palette,
                              double intensity) {
    const double phi = phase;
    Geometry g;
    g.centre = centre;
    g.outerRadius = size / 2;
    const double e = std::min(energy, 1.0);
    const double r = g.outerRadius * (0.82 + 0.14 * e);
    g.bodyRadius = r;
    g.glow = e > 0.03;
    g.glowOpacity = g.glow ? 0.5 * e * intensity : 0.0;
    g.tilt = 0.45 * std::sin(0.55 * phi) + 0.7 * e * std::sin(1.3 * phi + 1);

    const Colors c = ::colors(palette);
    g.limb = c.limb;

    const double s = 0.12 + 0.1 * e;
    const double k = e * intensity;
    const double w = 0.08 + 0.32 * e;
    struct Spec {
        QColor colour;
        double ox, oy, radius, amplitude, p1, p2, p3;
    };
    const std::array<Spec, 4> specs{{
        {c.mid, s * std::sin(0.9 * phi) - 0.22, s * std::cos(0.7 * phi) + 0.38 - 0.3 * k, r * (0.86 + 0.08 * k), w, 0,
         0, 0},
        {c.mid, s * std::sin(1.3 * phi) - 0.46, s * std::cos(1.1 * phi) + 0.06 - 0.2 * k, 0.44 * r, w, 5.1, 1.7, 3.4},
        {c.deep, s * std::cos(1.2 * phi) + 0.06, 0.8 * s * std::sin(phi) + 0.5, 0.48 * r, w, 9.3, 3.1, 6.2},
        {c.core, 0.7 * s * std::sin(0.9 * phi) - 0.1, 0.7 * s * std::cos(0.7 * phi) + 0.32 - 0.15 * k,
         r * (0.56 - 0.08 * k), 1.2 * w, 13.2, 4.4, 8.8},
    }};

    const double cosT = std::cos(g.tilt), sinT = std::sin(g.tilt);
    constexpr int steps = Geometry::outlinePoints - 1;
    for (std::size_t b = 0; b < specs.size(); ++b) {
        const Spec &spec = specs[b];
        Geometry::Blob &blob = g.blobs[b];
        blob.colour = spec.colour;
        blob.radius = spec.radius;
        blob.centre = QPointF(centre.x() + r * (spec.ox * cosT - spec.oy * sinT),
                              centre.y() + r * (spec.ox * sinT + spec.oy * cosT));
        for (int i = 0; i <= steps; ++i) {
            const double theta = 2 * std::numbers::pi * i / steps;
            const double wobble = 0.15 * std::sin(1.7 * phi + 5 * theta + spec.p1) +
                                  0.55 * std::sin(1.3 * phi + 2 * theta + spec.p2) +
                                  0.3 * std::sin(3 * theta - 0.9 * phi + spec.p3);
            const double rho = spec.radius * (1 + spec.amplitude * wobble);
            blob.outline[std::size_t(i)] = blob.centre + rho * QPointF(std::cos(theta), std::sin(theta));
        }
    }
    return g;
}

namespace {

void fillGlow(QPainter &painter, const AiOrbGeometry &g) {
    const double R = g.outerRadius, r = g.bodyRadius;
    QColor inner = g.limb;
    inner.setAlphaF(float(std::clamp(g.glowOpacity, 0.0, 1.0)));
    QColor clear = g.limb; // the limb's own colour fading out, so the edge doesn't darken
    clear.setAlphaF(0);
    QRadialGradient gradient(g.centre, R);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(std::clamp(0.92 * r / R, 0.0, 1.0), inner);
    gradient.setColorAt(1, clear);
    painter.setBrush(gradient);
    painter.drawEllipse(g.centre, R, R);
}

QPainterPath bodyPath(const AiOrbGeometry &g) {
    QPainterPath body;
    body.setFillRule(Qt::WindingFill);
    body.addEllipse(g.centre, g.bodyRadius, g.bodyRadius);
    return body;
}

void fillBlobs(QPainter &p, const AiOrbGeometry &g) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const AiOrbGeometry::Blob &blob : g.blobs) {
        p.setBrush(blob.colour);
        p.drawPolygon(blob.outline.data(), int(blob.outline.size()), Qt::WindingFill);
    }
}

// The same frame with its large fills painted in bands: the glow, then the clipped disc and the
// blurred layer.
void paintInBands(QPainter &painter, const AiOrbGeometry &g) {
    const double R = g.outerRadius, r = g.bodyRadius;
    const QTransform toDevice = painter.deviceTransform();
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    const double centreY = toDevice.map(g.centre).y();
    const QRectF bounds(g.centre.x() - r, g.centre.y() - r, 2 * r, 2 * r);

    if (g.glow && R > 0)
        BandedPaint::paintInBands(
            painter, QRectF(g.centre.x() - R, g.centre.y() - R, 2 * R, 2 * R),
            [=](int row) { return BandedPaint::circleSpans(centreY, R * scale, row); },
            [&g](QPainter &p) { fillGlow(p, g); });

    const QPainterPath body = bodyPath(g);
    const qreal radius = g.blurRadius();
    if (radius <= LayerBlur::minimumRadius) {
        painter.save();
        painter.setClipPath(body, Qt::IntersectClip);
        painter.setBrush(g.limb);
        painter.drawEllipse(g.centre, r, r);
        fillBlobs(painter, g);
        painter.restore();
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage layer =
        LayerBlur::blurredLayer(bounds, radius, ratio, painter.renderHints(), [&g](QPainter &p) { fillBlobs(p, g); });
    // Inside the clip a fill's spans are cut at the clip's own: the disc is the clip's circle
    // itself, and the layer's rectangle has at most three a row.
    BandedPaint::paintInBands(
        painter, bounds, [=](int row) { return BandedPaint::circleSpans(centreY, r * scale, row) + 3; },
        [&](QPainter &p) {
            p.setClipPath(body, Qt::IntersectClip);
            p.setBrush(g.limb);
            p.drawEllipse(g.centre, r, r);
            if (!layer.isNull())
                p.drawImage(QRectF(bounds.topLeft(), layer.deviceIndependentSize()), layer);
        });
}

} // namespace

void AiOrb::paint(QPainter &painter, const Geometry &g, BlurLayer layer) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (layer == LayerBlur::paintBlurred && BandedPaint::canBand(painter)) {
        paintInBands(painter, g);
        painter.restore();
        return;
    }
    const double R = g.outerRadius, r = g.bodyRadius;
    if (g.glow && R > 0)
        fillGlow(painter, g);
    painter.setClipPath(bodyPath(g), Qt::IntersectClip);
    painter.setBrush(g.limb);
    painter.drawEllipse(g.centre, r, r);

    const QRectF bounds(g.centre.x() - r, g.centre.y() - r, 2 * r, 2 * r);
    layer(painter, bounds, g.blurRadius(), [&g](QPainter &p) { fillBlobs(p, g); });
    painter.restore();
}

void AiOrb::draw(QPainter &painter, QPointF centre, double size, double phase, double energy, Palette palette,
                 double intensity) {
    paint(painter, geometry(centre, size, phase, energy, palette, intensity), LayerBlur::paintBlurred);
}

AiOrb::AiOrb(float level, double size, double speed, Palette palette, double intensity, FrameTicker &ticker,
             QWidget *parent)
    : QWidget(parent), m_level(level), m_size(size), m_speed(speed), m_palette(palette), m_intensity(intensity),
      m_ticker(ticker) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize AiOrb::sizeHint() const {
    const int side = int(std::ceil(std::max(m_size, 0.0)));
    return {side, side};
}

void AiOrb::frame(double t) {
    m_motion.step(double(m_level), t, m_speed);
    update();
}

void AiOrb::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const double w = width(), h = height();
    draw(painter, QPointF(w / 2, h / 2), std::min(w, h), m_motion.phase, m_motion.energy, m_palette, m_intensity);
}

void AiOrb::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_frames)
        m_frames = m_ticker.subscribe([this](double t) { frame(t); });
}

void AiOrb::hideEvent(QHideEvent *event) {
    m_frames.reset();
    QWidget::hideEvent(event);
}
