#include "Tavlo/UI/Theme.h"

#include "Indicators/UIFont.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <array>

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
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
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

QPainterPath Theme::roundedRect(const QRectF &rect, qreal radius) {
    QPainterPath path;
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

void Theme::strokeInside(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color) {
    const QRectF line = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    if (line.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.0);
    pen.setCosmetic(false);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(line, std::max(0.0, radius - 0.5)));
    painter.restore();
}

void Theme::paintCard(QPainter &painter, const QRectF &rect, bool hovered) {
    paintCardFill(painter, rect);
    paintCardOutline(painter, rect, hovered);
}

void Theme::paintCardFill(QPainter &painter, const QRectF &rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(rect, Metric::cardRadius), color(Role::card));
    painter.restore();
}

void Theme::paintCardOutline(QPainter &painter, const QRectF &rect, bool hovered) {
    QColor outline = color(hovered ? Role::ink : Role::border);
    if (hovered)
        outline.setAlphaF(0.35f);
    strokeInside(painter, rect, Metric::cardRadius, outline);
}

void Theme::paintPanel(QPainter &painter, const QRectF &rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(rect, Metric::panelRadius), color(Role::panel));
    painter.restore();
}

QPalette Theme::palette(const QPalette &base) {
    const bool dark = isDark();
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
