#include "Indicators/AiOrb.h"

#include "Testing/Images/ImageCompare.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// The distance of outline point i from its blob's centre, relative to the blob's radius, minus
// one: the wobble times the amplitude.
double relativeWobble(const AiOrb::Geometry::Blob &blob, int i) {
    return distance(blob.outline[std::size_t(i)], blob.centre) / blob.radius - 1;
}

} // namespace

TEST(AiOrbGeometry, MatchesAWorkedFrame) {
    // Worked out by hand from the drawing rules.
    const AiOrb::Geometry g = AiOrb::geometry({19, 19}, 38, 1, 0.5, AiOrb::Palette::violet, 1);
    EXPECT_NEAR(g.outerRadius, 19, 1e-12);
    EXPECT_NEAR(g.bodyRadius, 16.91, 1e-9);
    EXPECT_NEAR(g.tilt, 0.4962060772806487, 1e-12);
    EXPECT_TRUE(g.glow);
    EXPECT_NEAR(g.glowOpacity, 0.25, 1e-12);
    EXPECT_NEAR(g.blurRadius(), 0.17 * 16.91, 1e-9);

    const AiOrb::Geometry::Blob &first = g.blobs[0];
    EXPECT_NEAR(first.centre.x(), 14.810274, 1e-6);
    EXPECT_NEAR(first.centre.y(), 23.65467, 1e-5);
    EXPECT_NEAR(first.radius, 15.219, 1e-9);
    EXPECT_NEAR(first.outline[0].x(), 31.649947, 1e-6);
    EXPECT_NEAR(first.outline[0].y(), 23.65467, 1e-5);

    const AiOrb::Geometry::Blob &core = g.blobs[3];
    EXPECT_NEAR(core.centre.x(), 16.193942, 1e-6);
    EXPECT_NEAR(core.centre.y(), 23.942136, 1e-6);
    EXPECT_NEAR(core.radius, 8.7932, 1e-9);

    const AiOrb::Colors c = AiOrb::colors(AiOrb::Palette::violet);
    EXPECT_EQ(g.limb, c.limb);
    EXPECT_EQ(g.blobs[0].colour, c.mid);
    EXPECT_EQ(g.blobs[1].colour, c.mid);
    EXPECT_EQ(g.blobs[2].colour, c.deep);
    EXPECT_EQ(g.blobs[3].colour, c.core);
}

struct EnergyCase {
    double energy, intensity;
    double bodyShare; // r / R
    bool glow;
    double glowOpacity;
    double amplitude; // of the first three blobs; the core's is 1.2 times it
};

class AiOrbGeometryByEnergy : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(AiOrbGeometryByEnergy, SwellsGlowsAndWobblesWithTheEnergy) {
    const EnergyCase &c = GetParam();
    const QPointF centre(40, 30);
    const AiOrb::Geometry g = AiOrb::geometry(centre, 50, 0, c.energy, AiOrb::Palette::cove, c.intensity);
    EXPECT_NEAR(g.bodyRadius, 25 * c.bodyShare, 1e-9);
    EXPECT_EQ(g.glow, c.glow);
    EXPECT_NEAR(g.glowOpacity, c.glowOpacity, 1e-12);

    // At phase 0, θ = π/4 (point 6) of the first blob the wobble is 0.55 + 0.15·sin(π/4); the
    // core's phase offsets make its point 0 wobble by 0.15·sin 13.2 + 0.55·sin 4.4 + 0.3·sin 8.8.
    const double firstWobble = 0.55 + 0.15 * std::sin(std::numbers::pi / 4);
    EXPECT_NEAR(relativeWobble(g.blobs[0], 6), c.amplitude * firstWobble, 1e-9);
    const double coreWobble = 0.15 * std::sin(13.2) + 0.55 * std::sin(4.4) + 0.3 * std::sin(8.8);
    EXPECT_NEAR(relativeWobble(g.blobs[3], 0), 1.2 * c.amplitude * coreWobble, 1e-9);

    for (const AiOrb::Geometry::Blob &blob : g.blobs)
        EXPECT_LT(distance(blob.outline.back(), blob.outline.front()), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Energies, AiOrbGeometryByEnergy,
                         ::testing::Values(EnergyCase{0, 1, 0.82, false, 0, 0.08},
                                           EnergyCase{0.03, 1, 0.82 + 0.14 * 0.03, false, 0, 0.0896},
                                           EnergyCase{0.5, 0.4, 0.89, true, 0.1, 0.24},
                                           EnergyCase{1, 1, 0.96, true, 0.5, 0.4},
                                           // an overshoot of the follower draws as full energy
                                           EnergyCase{2.5, 1, 0.96, true, 0.5, 0.4}));

TEST(AiOrbGeometry, RestsAtTheBlobsOffsetsWithoutEnergy) {
    // Energy 0 and phase 0: no tilt, s = 0.12, offsets as at rest.
    const QPointF c(0, 0);
    const AiOrb::Geometry g = AiOrb::geometry(c, 100, 0, 0, AiOrb::Palette::violet, 1);
    const double r = 41;
    EXPECT_NEAR(g.tilt, 0, 1e-12);
    const QPointF expected[] = {{r * -0.22, r * (0.12 + 0.38)},
                                {r * -0.46, r * (0.12 + 0.06)},
                                {r * (0.12 + 0.06), r * 0.5},
                                {r * -0.1, r * (0.7 * 0.12 + 0.32)}};
    const double radii[] = {0.86 * r, 0.44 * r, 0.48 * r, 0.56 * r};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_LT(distance(g.blobs[i].centre, expected[i]), 1e-9) << i;
        EXPECT_NEAR(g.blobs[i].radius, radii[i], 1e-9) << i;
    }
}

// A paint device that records what reaches its engine, in order.
namespace {

struct Fill {
    QString shape; // "ellipse", "polygon" or "path"
    QRectF bounds;
    QBrush brush;
    std::vector<QPointF> points;
    bool winding = false;
};
struct Clip {
    QPainterPath path;
};
struct Layer {
    QRectF rect;
    qreal radius;
};
using Event = std::variant<Fill, Clip, Layer>;

class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    std::vector<Event> events;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &changed) override {
        if (changed.state() & QPaintEngine::DirtyBrush)
            m_brush = changed.brush();
        // (restoring the painter at the end lifts the clip: not a drawing step)
        if ((changed.state() & QPaintEngine::DirtyClipPath) && changed.clipOperation() != Qt::NoClip)
            events.emplace_back(Clip{changed.clipPath()});
    }
    void drawEllipse(const QRectF &rect) override { events.emplace_back(Fill{u"ellipse"_s, rect, m_brush, {}, {}}); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        events.emplace_back(Fill{u"polygon"_s, {}, m_brush, {points, points + count}, mode == WindingMode});
    }
    void drawPath(const QPainterPath &path) override {
        events.emplace_back(Fill{u"path"_s, path.boundingRect(), m_brush, {}, path.fillRule() == Qt::WindingFill});
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}

private:
    QBrush m_brush;
};

class RecordingDevice : public QPaintDevice {
public:
    mutable RecordingEngine engine;
    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 38;
        case PdmWidthMM:
        case PdmHeightMM:
            return 10;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }
};

RecordingEngine *recording = nullptr;

// Stands in for the blur: notes the layer, then draws its content straight onto the recorder.
void recordLayer(QPainter &painter, const QRectF &rect, qreal radius, const std::function<void(QPainter &)> &draw) {
    recording->events.emplace_back(Layer{rect, radius});
    painter.save();
    draw(painter);
    painter.restore();
}

std::vector<Event> record(const AiOrb::Geometry &g) {
    RecordingDevice device;
    recording = &device.engine;
    {
        QPainter painter(&device);
        AiOrb::paint(painter, g, recordLayer);
    }
    recording = nullptr;
    return std::move(device.engine.events);
}

void expectCircle(const QRectF &bounds, QPointF centre, double radius) {
    EXPECT_NEAR(bounds.center().x(), centre.x(), 1e-9);
    EXPECT_NEAR(bounds.center().y(), centre.y(), 1e-9);
    EXPECT_NEAR(bounds.width(), 2 * radius, 1e-9);
    EXPECT_NEAR(bounds.height(), 2 * radius, 1e-9);
}

} // namespace

TEST(AiOrbDrawing, PaintsGlowClipBodyAndOneLayerOfFourBlobs) {
    for (const double energy : {0.0, 0.03, 0.031, 0.5, 1.0}) {
        SCOPED_TRACE(energy);
        const AiOrb::Geometry g = AiOrb::geometry({19, 19}, 38, 2.3, energy, AiOrb::Palette::amber, 0.8);
        const std::vector<Event> events = record(g);
        const bool glow = energy > 0.03;
        ASSERT_EQ(events.size(), (glow ? 1u : 0u) + 7u);
        std::size_t at = 0;

        if (glow) {
            const Fill &fill = std::get<Fill>(events[at++]);
            EXPECT_EQ(fill.shape, u"ellipse"_s);
            expectCircle(fill.bounds, g.centre, 19);
            ASSERT_EQ(fill.brush.style(), Qt::RadialGradientPattern);
            const auto *gradient = static_cast<const QRadialGradient *>(fill.brush.gradient());
            EXPECT_EQ(gradient->center(), g.centre);
            EXPECT_NEAR(gradient->radius(), 19, 1e-9);
            const QGradientStops stops = gradient->stops();
            ASSERT_EQ(stops.size(), 3);
            const double opacity = 0.5 * energy * 0.8;
            EXPECT_NEAR(stops[0].first, 0, 1e-9);
            EXPECT_NEAR(stops[1].first, 0.92 * g.bodyRadius / 19, 1e-9);
            EXPECT_NEAR(stops[2].first, 1, 1e-9);
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(stops[i].second.rgb(), g.limb.rgb());
                EXPECT_NEAR(stops[i].second.alphaF(), opacity, 1e-3);
            }
            EXPECT_EQ(stops[2].second.alpha(), 0);
        }

        const Clip &clip = std::get<Clip>(events[at++]);
        EXPECT_EQ(clip.path.fillRule(), Qt::WindingFill);
        expectCircle(clip.path.boundingRect(), g.centre, g.bodyRadius);

        const Fill &body = std::get<Fill>(events[at++]);
        EXPECT_EQ(body.shape, u"ellipse"_s);
        expectCircle(body.bounds, g.centre, g.bodyRadius);
        EXPECT_EQ(body.brush, QBrush(g.limb));

        const Layer &layer = std::get<Layer>(events[at++]);
        EXPECT_NEAR(layer.radius, 0.17 * g.bodyRadius, 1e-12);
        expectCircle(layer.rect, g.centre, g.bodyRadius);

        for (const AiOrb::Geometry::Blob &blob : g.blobs) {
            const Fill &fill = std::get<Fill>(events[at++]);
            EXPECT_EQ(fill.shape, u"polygon"_s);
            EXPECT_TRUE(fill.winding);
            EXPECT_EQ(fill.brush, QBrush(blob.colour));
            EXPECT_EQ(fill.points, std::vector<QPointF>(blob.outline.begin(), blob.outline.end()));
        }
    }
}

namespace {

QImage drawOrb(double energy, double phase) {
    QImage image(76, 76, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    AiOrb::draw(painter, {19, 19}, 38, phase, energy, AiOrb::Palette::violet, 1);
    return image;
}

} // namespace

TEST(AiOrbDrawing, LooksAsTheGoldens) {
    const ImageCompare::Tolerance blur{6, 0};
    EXPECT_TRUE(ImageCompare::matchesGolden(drawOrb(0, 1), TAVLO_GOLDEN("ai-orb-violet-energy-0.png"), blur));
    EXPECT_TRUE(ImageCompare::matchesGolden(drawOrb(0.5, 1), TAVLO_GOLDEN("ai-orb-violet-energy-0.5.png"), blur));
    EXPECT_TRUE(ImageCompare::matchesGolden(drawOrb(1, 1), TAVLO_GOLDEN("ai-orb-violet-energy-1.png"), blur));
}

TEST(AiOrbDrawing, StaysInsideItsSquareAndClearOutsideTheBody) {
    // Without glow nothing reaches past the body; the square's corners stay clear at any energy.
    const QImage still = drawOrb(0, 4);
    const double r = 0.82 * 19 * 2; // device pixels
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x)
            if (std::hypot(x + 0.5 - 38, y + 0.5 - 38) > r + 1.5) {
                ASSERT_EQ(qAlpha(still.pixel(x, y)), 0) << x << "," << y;
            }
    const QImage loud = drawOrb(1, 4);
    for (const QPoint corner : {QPoint(0, 0), QPoint(75, 0), QPoint(0, 75), QPoint(75, 75)})
        EXPECT_EQ(qAlpha(loud.pixel(corner)), 0);
    // The glow lies between the body and the edge of the square.
    EXPECT_GT(qAlpha(loud.pixel(38, 1)), 0);
    EXPECT_EQ(qAlpha(still.pixel(38, 1)), 0);
}
