#pragma once

#include "Base/EnumTable.h"
#include "Base/FrameTicker.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <utility>

class QPainter;

// The orb's colour schemes.
enum class AiOrbPalette { violet, cove, amber, ember, rose };

template <> struct EnumTable<AiOrbPalette> {
    static constexpr std::array cases{std::pair{AiOrbPalette::violet, u"violet"},
                                      std::pair{AiOrbPalette::cove, u"cove"}, std::pair{AiOrbPalette::amber, u"amber"},
                                      std::pair{AiOrbPalette::ember, u"ember"}, std::pair{AiOrbPalette::rose, u"rose"}};
};

// A palette's four colours, from the rim inwards.
struct AiOrbColors {
    QColor limb, mid, deep, core;
    bool operator==(const AiOrbColors &) const = default;
};

AiOrbColors colors(AiOrbPalette palette);

// Turns a raw, noisy microphone level into a smooth energy (usually 0…1) and an advancing phase.
// It follows the room: the floor drops at once to any quieter level and creeps back up, the peak
// jumps up at once and decays, so a steady sound fades out and the orb settles.
struct AiOrbMotion {
    static constexpr double initialQuietest = 0.02;
    static constexpr double initialLoudest = 0.08;
    // Longer gaps (an orb that was hidden) advance the follower by this much only.
    static constexpr double maxStep = 0.05;

    std::optional<double> last; // time of the previous step, seconds
    double quietest = initialQuietest;
    double loudest = initialLoudest;
    double smoothed = 0;
    double velocity = 0;
    double energy = 0;
    double phase = 0;

    // `now` in seconds on any steady time base; the first call only records it.
    void step(double level, double now, double speed);

    bool operator==(const AiOrbMotion &) const = default;
};

// What one orb frame paints, computed apart from the painting so it can be checked.
struct AiOrbGeometry {
    static constexpr int outlinePoints = 49; // closed: the last point repeats the first

    struct Blob {
        QColor colour;
        QPointF centre;
        double radius = 0;
        std::array<QPointF, outlinePoints> outline{};
    };

    QPointF centre;
    double outerRadius = 0; // R: half the size, the reach of the glow
    double bodyRadius = 0;  // r
    bool glow = false;      // only above a trace of energy
    double glowOpacity = 0; // of the limb colour inside the body's reach
    double tilt = 0;
    QColor limb;
    std::array<Blob, 4> blobs{};

    double blurRadius() const { return 0.17 * bodyRadius; }
};

// A small glowing orb that breathes with the microphone level: a glow, a disc and four soft,
// wobbling blobs. It steps its own follower on every frame of the ticker while visible.
class AiOrb : public QWidget {
    Q_OBJECT

public:
    using Palette = AiOrbPalette;
    using Colors = AiOrbColors;
    using Motion = AiOrbMotion;
    using Geometry = AiOrbGeometry;

    AiOrb(float level, double size, double speed, Palette palette, double intensity, FrameTicker &ticker,
          QWidget *parent = nullptr);

    static Colors colors(Palette palette) { return ::colors(palette); }

    // The frame `draw` paints about `centre`; `size` is the diameter of the space available.
    static Geometry geometry(QPointF centre, double size, double phase, double energy, Palette palette,
                             double intensity);
    static void draw(QPainter &painter, QPointF centre, double size, double phase, double energy, Palette palette,
                     double intensity);

    // How the blobs' layer is blurred: LayerBlur::paintBlurred's signature. Tests pass one that
    // records the layer instead of blurring it.
    using BlurLayer = void (*)(QPainter &painter, const QRectF &rect, qreal radius,
                               const std::function<void(QPainter &)> &draw);
    static void paint(QPainter &painter, const Geometry &geometry, BlurLayer layer);

    // Written at audio rate: read on the next frame, no repaint of its own.
    void setLevel(float level) { m_level = level; }
    float level() const { return m_level; }
    double orbSize() const { return m_size; }
    double speed() const { return m_speed; }
    // (not palette(): that is the widget's QPalette)
    Palette orbPalette() const { return m_palette; }
    double intensity() const { return m_intensity; }
    const Motion &motion() const { return m_motion; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void frame(double t);

    float m_level;
    double m_size;
    double m_speed;
    Palette m_palette;
    double m_intensity;
    FrameTicker &m_ticker;
    FrameTicker::Subscription m_frames;
    Motion m_motion;
};
