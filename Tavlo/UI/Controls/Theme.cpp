#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/ThemePalette.h"

#include "Fonts/UIFont.h"

#include <QGuiApplication>
#include <QPainter>

#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Triple {
    float r, g, b;
};
struct Pair {
    Triple light, dark;
};

// sRGB components of each role, light then dark, in the order of Theme::Role.
constexpr std::array<Pair, 13> pairs{{
    {{0.98f, 0.976f, 0.961f}, {0.11f, 0.106f, 0.098f}},   // background
    {{0.957f, 0.949f, 0.925f}, {0.137f, 0.133f, 0.125f}}, // sidebar
    {{1.0f, 1.0f, 1.0f}, {0.165f, 0.161f, 0.149f}},       // card
    {{0.957f, 0.953f, 0.937f}, {0.192f, 0.188f, 0.176f}}, // panel
    {{0.882f, 0.875f, 0.851f}, {0.255f, 0.247f, 0.235f}}, // border
    {{0.086f, 0.086f, 0.082f}, {0.961f, 0.957f, 0.941f}}, // ink
    {{1.0f, 1.0f, 1.0f}, {0.086f, 0.086f, 0.082f}},       // inkText
    {{0.42f, 0.412f, 0.392f}, {0.639f, 0.631f, 0.608f}},  // soft
    {{0.835f, 0.937f, 0.851f}, {0.18f, 0.333f, 0.204f}},  // added
    {{0.843f, 0.286f, 0.255f}, {0.937f, 0.494f, 0.459f}}, // removed
    {{0.533f, 0.396f, 0.808f}, {0.706f, 0.604f, 0.937f}}, // accent
    {{0.85f, 0.27f, 0.55f}, {0.97f, 0.53f, 0.76f}},       // highlight
    {{0.086f, 0.086f, 0.082f}, {0.557f, 0.435f, 0.851f}}, // toggle
}};
static_assert(pairs.size() == allCases<Theme::Role>().size());

QColor make(const Triple &t) { return QColor::fromRgbF(t.r, t.g, t.b, 1.0f); }

// Built once; resolving a role is then a lookup.
struct Colors {
    std::array<QColor, 13> light, dark;
    Colors() {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            light[i] = make(pairs[i].light);
            dark[i] = make(pairs[i].dark);
        }
    }
};

const Colors &colors() {
    static const Colors table;
    return table;
}

} // namespace

QColor Theme::color(Role role, bool dark) {
    const auto index = static_cast<std::size_t>(role);
    if (index >= pairs.size())
        return {};
    const Colors &table = colors();
    return dark ? table.dark[index] : table.light[index];
}

QColor Theme::color(Role role) { return color(role, isDark()); }

bool Theme::isDark() {
    if (!qGuiApp)
        return false;
    // HSL lightness (max + min) / 2 below one half, in the colour's own 16-bit channels
    const QRgba64 window = QGuiApplication::palette().color(QPalette::Window).rgba64();
    const int high = std::max({window.red(), window.green(), window.blue()});
    const int low = std::min({window.red(), window.green(), window.blue()});
    return high + low < 65535;
}

QColor Theme::green() {
    static const QColor light = make({0.20f, 0.66f, 0.33f});
    static const QColor dark = make({0.30f, 0.78f, 0.42f});
    return isDark() ? dark : light;
}

QColor Theme::orange() {
    static const QColor light = make({0.93f, 0.52f, 0.10f});
    static const QColor dark = make({1.0f, 0.62f, 0.22f});
    return isDark() ? dark : light;
}

QFont Theme::font(int px, QFont::Weight weight) { return UIFont::system(px, weight); }

QFont Theme::serif(int px) {
    // "serif" is the desktop's alias for its serif face; the hint picks one where the alias is
    // not known.
    QFont font(u"serif"_s);
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(std::max(1, px));
    font.setWeight(QFont::Normal);
    return font;
}

QColor Theme::mix(const QColor &from, const QColor &to, double t) {
    const auto lerp = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

QPainterPath Theme::roundedRect(const QRectF &rect, qreal radius) {
    QPainterPath path;
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

namespace {

QPainterPath ringPath(const QRectF &rect, qreal radius) {
    QPainterPath ring = Theme::roundedRect(rect, radius);
    ring.addPath(Theme::roundedRect(rect.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1)));
    ring.setFillRule(Qt::OddEvenFill);
    return ring;
}

// Any rounded shape as paths: right for every transform and colour, but antialiasing a path as
// large as a card costs more than the rest of its paint.
void paintRoundedPaths(QPainter &painter, const QRectF &rect, qreal radius, const QColor *fill, const QColor *outline) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill)
        painter.fillPath(Theme::roundedRect(rect, radius), *fill);
    if (outline && rect.width() > 2 && rect.height() > 2)
        painter.fillPath(ringPath(rect, radius), *outline);
    painter.restore();
}

// The four corners of a shape drawn once, as a circle of the radius, and cut from it at each
// paint: only the corners need antialiasing, the rest is whole-pixel rectangles.
const QImage &cornerTile(int radius, const QColor *fill, const QColor *outline) {
    struct Key {
        int radius;
        QRgb fill, outline;
        bool operator==(const Key &) const = default;
    };
    struct Entry {
        Key key;
        QImage tile;
    };
    // the main thread's; a page shows a handful of shapes in two appearances
    static std::vector<Entry> cache;
    const Key key{radius, fill ? fill->rgba() : 0u, outline ? outline->rgba() : 0u};
    for (const Entry &entry : cache)
        if (entry.key == key)
            return entry.tile;
    if (cache.size() >= 32)
        cache.clear();
    QImage tile(2 * radius, 2 * radius, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter painter(&tile);
        paintRoundedPaths(painter, QRectF(tile.rect()), radius, fill, outline);
    }
    cache.push_back({key, std::move(tile)});
    return cache.back().tile;
}

// Opaque colours, a whole-pixel rectangle, a whole radius, and a device reached by a whole-pixel
// translation only.
bool tileable(const QPainter &painter, const QRectF &rect, qreal radius, const QColor *fill, const QColor *outline) {
    const QTransform transform = painter.deviceTransform();
    return (!fill || fill->alpha() == 255) && (!outline || outline->alpha() == 255) &&
           transform.type() <= QTransform::TxTranslate && transform.dx() == std::round(transform.dx()) &&
           transform.dy() == std::round(transform.dy()) && rect == QRectF(rect.toRect()) &&
           radius == std::round(radius) && radius >= 1 && radius <= 64 &&
           2 * radius <= std::min(rect.width(), rect.height());
}

// A rounded rectangle filled with `fill` and ringed just inside its edge with `outline`; either
// may be left out.
void paintRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor *fill, const QColor *outline) {
    if (!tileable(painter, rect, radius, fill, outline)) {
        paintRoundedPaths(painter, rect, radius, fill, outline);
        return;
    }
    const int r = int(radius);
    const QRect box = rect.toRect();
    const QImage &tile = cornerTile(r, fill, outline);
    painter.drawImage(QPoint(box.left(), box.top()), tile, QRect(0, 0, r, r));
    painter.drawImage(QPoint(box.right() + 1 - r, box.top()), tile, QRect(r, 0, r, r));
    painter.drawImage(QPoint(box.right() + 1 - r, box.bottom() + 1 - r), tile, QRect(r, r, r, r));
    painter.drawImage(QPoint(box.left(), box.bottom() + 1 - r), tile, QRect(0, r, r, r));
    const int middleWidth = box.width() - 2 * r, middleHeight = box.height() - 2 * r;
    if (fill) {
        painter.fillRect(QRect(box.left() + r, box.top(), middleWidth, box.height()), *fill);
        painter.fillRect(QRect(box.left(), box.top() + r, r, middleHeight), *fill);
        painter.fillRect(QRect(box.right() + 1 - r, box.top() + r, r, middleHeight), *fill);
    }
    if (outline) {
        painter.fillRect(QRect(box.left() + r, box.top(), middleWidth, 1), *outline);
        painter.fillRect(QRect(box.left() + r, box.bottom(), middleWidth, 1), *outline);
        painter.fillRect(QRect(box.left(), box.top() + r, 1, middleHeight), *outline);
        painter.fillRect(QRect(box.right(), box.top() + r, 1, middleHeight), *outline);
    }
}

} // namespace

void Theme::strokeInside(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color) {
    paintRounded(painter, rect, radius, nullptr, &color);
}

void Theme::fillRoundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color) {
    paintRounded(painter, rect, radius, &color, nullptr);
}

void Theme::paintCard(QPainter &painter, const QRectF &rect, bool hovered) {
    const QColor fill = color(Role::card), outline = cardOutline(hovered);
    paintRounded(painter, rect, Metric::cardRadius, &fill, &outline);
}

void Theme::paintCardFill(QPainter &painter, const QRectF &rect) {
    fillRoundedRect(painter, rect, Metric::cardRadius, color(Role::card));
}

QColor Theme::cardOutline(bool hovered) {
    const bool dark = isDark();
    if (!hovered)
        return color(Role::border, dark);
    // ink at 0.35 over the card it outlines, as one opaque colour: blending on the fly costs
    // far more than the whole card
    const QColor ink = color(Role::ink, dark), card = color(Role::card, dark);
    const auto mix = [](float top, float bottom) { return 0.35f * top + 0.65f * bottom; };
    return QColor::fromRgbF(mix(ink.redF(), card.redF()), mix(ink.greenF(), card.greenF()),
                            mix(ink.blueF(), card.blueF()), 1.0f);
}

void Theme::paintCardOutline(QPainter &painter, const QRectF &rect, bool hovered) {
    strokeInside(painter, rect, Metric::cardRadius, cardOutline(hovered));
}

void Theme::paintPanel(QPainter &painter, const QRectF &rect) {
    fillRoundedRect(painter, rect, Metric::panelRadius, color(Role::panel));
}

QPalette Theme::palette(const QPalette &base, bool dark) {
    QPalette out = base;
    const QColor ink = color(Role::ink, dark);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        out.setColor(group, QPalette::Window, color(Role::background, dark));
        out.setColor(group, QPalette::Base, color(Role::card, dark));
        out.setColor(group, QPalette::AlternateBase, color(Role::panel, dark));
        out.setColor(group, QPalette::Button, color(Role::panel, dark));
        out.setColor(group, QPalette::PlaceholderText, color(Role::soft, dark));
        out.setColor(group, QPalette::Highlight, color(Role::accent, dark));
        out.setColor(group, QPalette::HighlightedText, color(Role::inkText, dark));
        QColor text = ink;
        if (group == QPalette::Disabled)
            text = color(Role::soft, dark);
        out.setColor(group, QPalette::WindowText, text);
        out.setColor(group, QPalette::Text, text);
        out.setColor(group, QPalette::ButtonText, text);
    }
    return out;
}

QPalette Theme::palette(const QPalette &base) { return palette(base, isDark()); }

QPalette Theme::applicationPalette(bool dark) {
    // Button and window colours give the shades stock widgets draw edges with.
    QPalette out = palette(QPalette(color(Role::panel, dark), color(Role::background, dark)), dark);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        out.setColor(group, QPalette::ToolTipBase, color(Role::card, dark));
        out.setColor(group, QPalette::ToolTipText, color(Role::ink, dark));
        out.setColor(group, QPalette::Link, color(Role::accent, dark));
        out.setColor(group, QPalette::LinkVisited, color(Role::accent, dark));
        out.setColor(group, QPalette::BrightText, color(Role::ink, dark));
    }
    return out;
}
