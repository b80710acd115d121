#include "Indicators/NotchDrawing.h"

#include "Brand/Logo.h"
#include "Fonts/SymbolIcon.h"
#include "Indicators/LayerBlur.h"
#include "Indicators/ShimmerText.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;
using ContentKind = NotchMotion::Content::Kind;

namespace NotchDrawing {

namespace {

// Anything fainter or smaller than these is not drawn at all.
constexpr double faint = 0.01;
constexpr double tiny = 0.02;

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

// A disc of `radius` about `centre` filled with a radial gradient of the given stops.
void glowDisc(QPainter &painter, QPointF centre, double radius, const QGradientStops &stops) {
    if (radius <= 0)
        return;
    QRadialGradient gradient(centre, radius);
    gradient.setStops(stops);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
}

// The white-into-lilac glow where the ending swallows the content.
void endingGlow(QPainter &painter, QPointF centre, double radius, double strength) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    glowDisc(painter, centre, radius,
             {{0, withAlpha(Qt::white, strength)}, {0.4, withAlpha(lilac, 0.8 * strength)}, {1, withAlpha(lilac, 0)}});
    painter.restore();
}

void drawBars(QPainter &painter, const NotchMotion &motion, const Input &input, double opacity, double f, double b,
              double lo, double hi) {
    if (opacity <= faint)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setPen(Qt::NoPen);
    const auto rects = barRects(motion, input, f, b, lo, hi);
    for (size_t i = 0; i < rects.size(); ++i) {
        const double radius = std::min(rects[i].height(), rects[i].width()) / 2;
        painter.setBrush(barColors[i]);
        painter.drawRoundedRect(rects[i], radius, radius);
    }
    painter.restore();
}

void drawSweep(QPainter &painter, const NotchMotion &motion, const Input &input, double opacity) {
    if (opacity <= faint)
        return;
    const QPointF at = sweepPosition(motion, input);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setPen(Qt::NoPen);

    painter.save();
    painter.translate(at);
    painter.scale(1, 0.22);
    glowDisc(painter, QPointF(), 32, {{0, withAlpha(barColors[2], 0.45)}, {1, withAlpha(barColors[2], 0)}});
    painter.restore();

    const QRectF line(at.x() - 36, at.y() - 2.2, 72, 2.2);
    QLinearGradient gradient(line.left(), 0, line.right(), 0);
    gradient.setStops({{0, withAlpha(barColors[0], 0)},
                       {0.25, withAlpha(barColors[0], 0.9)},
                       {0.5, barColors[2]},
                       {0.75, withAlpha(barColors[4], 0.9)},
                       {1, withAlpha(barColors[4], 0)}});
    painter.fillRect(line, gradient);
    painter.restore();
}

void drawStarIcon(QPainter &painter, QPointF p, double x, double turn, double glintRadius, double glintOpacity) {
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    glowDisc(painter, p, 1.9 * x, {{0, withAlpha(lilac, 0.35)}, {1, withAlpha(lilac, 0)}});
    QLinearGradient gradient(p - QPointF(x, x), p + QPointF(x, x));
    gradient.setStops({{0, barColors[0]}, {0.5, barColors[2]}, {1, barColors[4]}});
    painter.setBrush(gradient);
    painter.drawPath(star(p, x, turn));
    painter.setBrush(withAlpha(Qt::white, glintOpacity));
    painter.drawPath(star(QPointF(p.x() + 1.05 * x, p.y() - 0.95 * x), glintRadius, 0));
}

void drawWord(QPainter &painter, QPointF p, const QString &word, const QColor &colour, double opacity, double blur,
              double scale) {
    if (opacity <= faint)
        return;
    const QFont &font = NotchScene::morphFont();
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(word);
    const QRectF text(-width / 2, -metrics.height() / 2, width, metrics.height());
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.translate(p);
    const auto paintText = [&](QPainter &target) {
        target.scale(scale, scale);
        target.setFont(font);
        target.setPen(colour);
        target.drawText(text, Qt::AlignCenter, word);
    };
    const double spread = 3 * blur + 1;
    const QRectF layer(text.left() * scale - spread, text.top() * scale - spread, text.width() * scale + 2 * spread,
                       text.height() * scale + 2 * spread);
    LayerBlur::paintBlurred(painter, layer, blur > LayerBlur::minimumRadius ? blur : 0, paintText);
    painter.restore();
}

void drawMorph(QPainter &painter, const NotchMotion &motion, const QList<Morph> &morphs, QPointF p, double opacity,
               double scale) {
    const auto frame = morphFrame(motion, morphs, opacity, scale);
    if (!frame)
        return;
    const Morph &pair = morphs[frame->pair];
    drawWord(painter, p, pair.from, Qt::white, frame->fromOpacity, frame->fromBlur, frame->fromScale);
    drawWord(painter, p, pair.to, violet, frame->toOpacity, frame->toBlur, frame->toScale);
}

void drawIcon(QPainter &painter, const NotchMotion &motion, const Icon &icon, QPointF p, double opacity, double k,
              double notchHeight) {
    if (opacity <= faint || k <= tiny)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setPen(Qt::NoPen);
    switch (icon.kind) {
    case Icon::Kind::orb:
        AiOrb::draw(painter, p, 0.8 * notchHeight * k, motion.voice.phase, motion.voice.energy, AiOrb::Palette::violet,
                    1);
        break;
    case Icon::Kind::sparkle: {
        const double x = 8.5 * k;
        drawStarIcon(painter, p, x, 0, 0.38 * 0.88 * x, 0.63);
        break;
    }
    case Icon::Kind::pulse: {
        const double c = motion.clock;
        const double x = 8.5 * k * (0.88 + 0.12 * std::sin(4 * c));
        const double b = 0.5 + 0.5 * std::sin(4 * c + 2);
        drawStarIcon(painter, p, x, 0.26 * std::sin(1.8 * c), 0.38 * x * (0.6 + 0.4 * b), 0.9 * b);
        break;
    }
    case Icon::Kind::check: {
        const double r = 7 * k;
        painter.setBrush(green);
        painter.drawEllipse(p, r, r);
        QPen pen(withAlpha(Qt::black, 0.85), 1.7 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick(p, r, tickTrim(motion)));
        break;
    }
    case Icon::Kind::logo: {
        const QRectF box(p.x() - 12 * k, p.y() - 6 * k, 24 * k, 12 * k);
        painter.setPen(QPen(withAlpha(Qt::white, 0.92), 1.7 * k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Logo::path(box).path);
        break;
    }
    case Icon::Kind::morph:
        drawMorph(painter, motion, icon.morphs, p, 1, k);
        break;
    }
    painter.restore();
}

// The right wing of a content: bars for the voice, the sweep while something works, nothing
// where a label shows instead.
void drawWing(QPainter &painter, const NotchMotion &motion, const Input &input, const Content &content, double opacity,
              double f, double b) {
    switch (content.kind) {
    case ContentKind::voice: {
        const auto layout = motion.wingLayout(input);
        drawBars(painter, motion, input, opacity, f, b, layout.wave.from, layout.wave.to);
        break;
    }
    case ContentKind::working:
    case ContentKind::morph:
        drawSweep(painter, motion, input, opacity);
        break;
    case ContentKind::done:
    case ContentKind::note:
    case ContentKind::card:
    case ContentKind::menu:
        break;
    }
}

void drawEnding(QPainter &painter, const NotchMotion &motion, const Input &input) {
    const auto end = ending(motion, input);
    if (!end)
        return;
    const double h = input.notch.height();
    const QPointF icon(end->iconX, h / 2);
    drawIcon(painter, motion, iconOf(motion.content), icon, end->fade, 1 - 0.7 * end->e, h);
    if (0.7 * end->glow > faint)
        endingGlow(painter, icon, 6 * end->e + 4, 0.7 * end->glow);
    if (motion.content.kind == ContentKind::voice && 1 - end->e > tiny)
        drawBars(painter, motion, input, end->fade, 1 - end->e, 3 * (0.5 * (1 - end->e) + 0.5), end->lo, end->hi);
    if (0.6 * end->glow > faint)
        endingGlow(painter, QPointF(end->lo, h / 2), 5 * end->e + 3, 0.6 * end->glow);
}

void drawContent(QPainter &painter, const NotchMotion &motion, const Input &input) {
    if (motion.mode.kind() == NotchMode::Kind::finished) {
        drawEnding(painter, motion, input);
        return;
    }
    const double h = input.notch.height();
    const QPointF p(motion.wingLayout(input).icon, h / 2);
    const double g = clamp01(motion.presence.value);
    const double k = clamp01(motion.swap.value);
    const double f = 0.4 * g + 0.6;
    const double b = 3 * (0.5 * f + 0.5);
    const Icon current = iconOf(motion.content);
    const bool differ = motion.previous && iconOf(*motion.previous) != current;

    if (motion.previous && k < 1) {
        if (differ)
            drawIcon(painter, motion, iconOf(*motion.previous), p, g * clamp01(1 - 2 * k),
                     (1 - 0.4 * k) * f * motion.iconScale.value, h);
        drawWing(painter, motion, input, *motion.previous, g * (1 - k), f, b);
    }
    const double a = differ ? clamp01(2 * k - 0.8) : 1;
    const double z = differ ? 0.5 * motion.swap.value + 0.5 : 1;
    drawIcon(painter, motion, current, p, g * a, z * f * motion.iconScale.value, h);
    drawWing(painter, motion, input, motion.content, g * k, f, b);
}

} // namespace

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

double smooth(double t) {
    const double c = clamp01(t);
    return c * c * (3 - 2 * c);
}

double ease(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3) / 2; }

double halfWidth(const NotchMotion &motion, const Input &input) {
    return std::max(input.notch.width(), motion.width.value) / 2;
}

double shapeHeight(const NotchMotion &motion, const Input &input) {
    return std::max(input.notch.height(), motion.height.value);
}

double bottomRadius(double roundness, double presence, double height, double ear, double halfWidth) {
    const double r = roundness + 10 + 2 * clamp01(presence);
    return std::max(0.0, std::min({r, height - ear, halfWidth}));
}

QPainterPath resting(const NotchMotion &motion, const Input &input) {
    const double c = input.center;
    const double w = halfWidth(motion, input);
    const double hs = shapeHeight(motion, input);
    const double e = motion.ear.value;
    const double r = bottomRadius(motion.roundness.value, motion.presence.value, hs, e, w);
    QPainterPath path;
    path.moveTo(c - w - e, 0);
    path.quadTo(c - w, 0, c - w, e);
    path.lineTo(c - w, hs - r);
    path.quadTo(c - w, hs, c - w + r, hs);
    path.lineTo(c + w - r, hs);
    path.quadTo(c + w, hs, c + w, hs - r);
    path.lineTo(c + w, e);
    path.quadTo(c + w, 0, c + w + e, 0);
    path.closeSubpath();
    return path;
}

QTransform shapeTransform(const NotchMotion &motion, const Input &input) {
    const double lift = std::max(motion.lift.value, 0.0);
    QTransform transform;
    transform.translate(input.center + motion.shift, 0);
    transform.scale(1 + 0.04 * lift, 1 + 0.08 * lift);
    transform.translate(-input.center, 0);
    return transform;
}

QPainterPath contentClip(const NotchMotion &motion, const Input &input) {
    QPainterPath clip = resting(motion, input);
    const QSizeF n = input.notch;
    clip.addRect(QRectF(input.center - n.width() / 2, 0, n.width(), n.height()));
    clip.setFillRule(Qt::OddEvenFill);
    return clip;
}

Icon iconOf(const Content &content) {
    switch (content.kind) {
    case ContentKind::voice:
        return {Icon::Kind::orb, {}};
    case ContentKind::note:
        return {Icon::Kind::sparkle, {}};
    case ContentKind::working:
        return {Icon::Kind::pulse, {}};
    case ContentKind::done:
    case ContentKind::card:
        return {Icon::Kind::check, {}};
    case ContentKind::menu:
        return {Icon::Kind::logo, {}};
    case ContentKind::morph:
        return {Icon::Kind::morph, content.morphs};
    }
    return {};
}

std::optional<Label> labelOf(const Content &content) {
    switch (content.kind) {
    case ContentKind::working:
        return Label{content.text, Label::Style::working, {}, 0, 1};
    case ContentKind::done:
        return Label{content.text, Label::Style::offer, {}, 0, 1};
    case ContentKind::note:
    case ContentKind::card:
        return Label{content.text, Label::Style::note, {}, 0, 1};
    case ContentKind::menu:
        return Label{u"gearshape"_s, Label::Style::symbol, {}, 0, 1};
    case ContentKind::voice:
    case ContentKind::morph:
        break;
    }
    return std::nullopt;
}

QList<Label> labels(const NotchMotion &motion, const Input &input) {
    QList<Label> result;
    const double h = input.notch.height();
    if (motion.mode.kind() == NotchMode::Kind::finished) {
        if (!motion.ending || *motion.ending >= 1)
            return result;
        if (auto label = labelOf(motion.content)) {
            const double e = std::pow(clamp01(*motion.ending), 2);
            const double target = input.center + input.notch.width() / 2;
            label->center = QPointF(motion.start.label + e * (target - motion.start.label), h / 2);
            label->opacity = 1 - e;
            label->scale = 1 - 0.4 * e;
            result.append(*label);
        }
        return result;
    }
    if (motion.presence.value <= faint)
        return result;
    const double x = motion.wingLayout(input).label + motion.shift;
    const double o = std::min(motion.presence.value, 1.0);
    const double l = clamp01(motion.swap.value);
    if (motion.previous && l < 1) {
        if (auto label = labelOf(*motion.previous)) {
            label->center = QPointF(x, h / 2 - 3 * l);
            label->opacity = o * clamp01(1 - 2 * l);
            result.append(*label);
        }
    }
    if (auto label = labelOf(motion.content)) {
        label->center = QPointF(x, h / 2 + 3 * (1 - l));
        label->opacity = o * clamp01(2 * l - 1);
        result.append(*label);
    }
    return result;
}

std::array<QRectF, NotchMotion::barCount> barRects(const NotchMotion &motion, const Input &input, double f, double b,
                                                   double lo, double hi) {
    const double h = input.notch.height();
    const double span = std::min(hi - lo, 5 * b + 14);
    std::array<QRectF, NotchMotion::barCount> rects;
    for (int i = 0; i < NotchMotion::barCount; ++i) {
        const double height = f * std::max(b, 0.6 * h * clamp01(motion.bars[size_t(i)].value));
        const double x = (lo + hi - span) / 2 + (span - b) * i / 4;
        rects[size_t(i)] = QRectF(x, h / 2 - height / 2, b, height);
    }
    return rects;
}

QPointF sweepPosition(const NotchMotion &motion, const Input &input) {
    const double w = halfWidth(motion, input);
    const double q = ease(std::fmod(motion.clock, 1.6) / 1.6);
    return QPointF(input.center - w - 45 + q * (2 * w + 90), shapeHeight(motion, input));
}

std::optional<Ending> ending(const NotchMotion &motion, const Input &input) {
    if (motion.mode.kind() != NotchMode::Kind::finished || !motion.ending || *motion.ending >= 1)
        return std::nullopt;
    Ending end;
    end.e = std::pow(clamp01(*motion.ending), 2);
    end.fade = 1 - 0.6 * smooth((end.e - 0.7) / 0.3);
    end.glow = smooth((end.e - 0.3) / 0.7);
    const double left = input.center - input.notch.width() / 2 + 2;
    const double right = input.center + input.notch.width() / 2 - 2;
    end.iconX = motion.start.icon + end.e * (left - motion.start.icon);
    end.lo = motion.start.wave.from + end.e * (right - motion.start.wave.from);
    end.hi = motion.start.wave.to + end.e * (right - motion.start.wave.to);
    return end;
}

double tickTrim(const NotchMotion &motion) {
    const auto kind = motion.content.kind;
    if ((kind != ContentKind::done && kind != ContentKind::card) || !motion.previous)
        return 1;
    switch (motion.previous->kind) {
    case ContentKind::working:
    case ContentKind::note:
    case ContentKind::morph:
    case ContentKind::voice:
    case ContentKind::menu:
        return clamp01((motion.swap.value - 0.15) / 0.6);
    case ContentKind::done:
    case ContentKind::card:
        break;
    }
    return 1;
}

QPainterPath tick(QPointF p, double radius, double trim) {
    const std::array points{p + QPointF(-0.42, 0.02) * radius, p + QPointF(-0.1, 0.34) * radius,
                            p + QPointF(0.45, -0.3) * radius};
    const QLineF first(points[0], points[1]);
    const QLineF second(points[1], points[2]);
    double left = clamp01(trim) * (first.length() + second.length());
    QPainterPath path;
    if (left <= 0)
        return path;
    path.moveTo(points[0]);
    if (left <= first.length()) {
        path.lineTo(first.pointAt(left / first.length()));
        return path;
    }
    path.lineTo(points[1]);
    left -= first.length();
    path.lineTo(left >= second.length() ? points[2] : second.pointAt(left / second.length()));
    return path;
}

std::optional<MorphFrame> morphFrame(const NotchMotion &motion, const QList<Morph> &morphs, double opacity,
                                     double scale) {
    if (opacity <= faint || scale <= tiny || morphs.isEmpty())
        return std::nullopt;
    constexpr double cycle = 1.6;
    MorphFrame frame;
    const double age = std::max(motion.clock - motion.morphStart, 0.0);
    frame.t = std::fmod(age, cycle);
    frame.pair = qsizetype(std::fmod(std::floor(age / cycle), double(morphs.size())));
    frame.m = ease(clamp01((frame.t - 0.5) * 2));
    const double m = frame.m;
    frame.fromOpacity = opacity * clamp01(frame.t / 0.15) * (1 - m);
    frame.fromBlur = 4 * m;
    frame.fromScale = scale * (1 - 0.25 * m);
    const double out = clamp01((frame.t - 1.45) / 0.15);
    frame.toOpacity = (1 - out) * opacity * m;
    frame.toBlur = 2 * out + 4 * (1 - m);
    frame.toScale = scale * (1.25 - 0.25 * m);
    return frame;
}

QPainterPath star(QPointF center, double radius, double turn) {
    std::array<QPointF, 4> tips;
    for (int j = 0; j < 4; ++j) {
        const double angle = turn - std::numbers::pi / 2 + j * std::numbers::pi / 2;
        tips[size_t(j)] = center + radius * QPointF(std::cos(angle), std::sin(angle));
    }
    const auto quarter = [&](QPointF tip) { return center + (tip - center) / 4; };
    QPainterPath path;
    path.moveTo(tips[0]);
    for (size_t j = 0; j < 4; ++j) {
        const QPointF from = tips[j];
        const QPointF to = tips[(j + 1) % 4];
        path.cubicTo(quarter(from), quarter(to), to);
    }
    path.closeSubpath();
    return path;
}

Zones zones(const Input &input) {
    const double n = input.notch.width();
    const double side = input.side;
    const double height = input.notch.height() + 4;
    const double left = input.center - n / 2 - side;
    return {QRectF(left, 0, side, height), QRectF(left + side, 0, n, height), QRectF(left + side + n, 0, side, height)};
}

QRectF highlightRect(const QRectF &zone, QPointF offset, double scale) {
    const QSizeF size = QSizeF(38, 26) * scale;
    const QPointF centre = zone.center() + offset;
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

QRectF tapStrip(const Input &input) {
    const double width = input.notch.width() + 2 * input.side;
    return QRectF(input.center - width / 2, 0, width, input.notch.height());
}

QRectF cardRect(const Input &input, QSizeF cardSize) {
    return QRectF(input.center - cardSize.width() / 2, input.notch.height(), cardSize.width(), cardSize.height());
}

QRectF paintedBounds(const NotchMotion &motion, const Input &input) {
    QRectF bounds = shapeTransform(motion, input).mapRect(resting(motion, input).boundingRect());
    if (motion.lift.value > faint) {
        const double g = 0.55 * 2 * halfWidth(motion, input);
        const double y = shapeHeight(motion, input) + 5 + 5 * motion.lift.value;
        bounds |= QRectF(input.center - g, y - 0.16 * g, 2 * g, 0.32 * g);
    }
    return bounds.adjusted(-2, -2, 2, 2);
}

void draw(QPainter &painter, const NotchMotion &motion, const Input &input, double) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (motion.lift.value > faint) {
        const double g = 0.55 * 2 * halfWidth(motion, input);
        painter.save();
        painter.translate(input.center, shapeHeight(motion, input) + 5 + 5 * motion.lift.value);
        painter.scale(1, 0.16);
        glowDisc(painter, QPointF(), g,
                 {{0, withAlpha(Qt::black, std::min(0.8 * motion.lift.value, 0.7))}, {1, withAlpha(Qt::black, 0)}});
        painter.restore();
    }
    painter.setTransform(shapeTransform(motion, input), true);
    painter.setBrush(Qt::black);
    painter.drawPath(resting(motion, input));
    painter.setClipPath(contentClip(motion, input), Qt::IntersectClip);
    drawContent(painter, motion, input);
    painter.restore();
}

void paintLabel(QPainter &painter, const Label &label, double time) {
    if (label.opacity <= faint || label.scale <= tiny)
        return;
    const QFont &font = NotchScene::labelFont();
    painter.save();
    painter.setOpacity(painter.opacity() * label.opacity);
    painter.translate(label.center);
    painter.scale(label.scale, label.scale);
    const auto plain = [&](const QColor &colour) {
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(label.text);
        painter.setFont(font);
        painter.setPen(colour);
        // drawText at a point never wraps, elides or reads markup
        painter.drawText(QPointF(-width / 2, -metrics.height() / 2 + metrics.ascent()), label.text);
    };
    switch (label.style) {
    case Label::Style::working:
        ShimmerText::paint(painter, QPointF(), label.text, font, 0.72, time);
        break;
    case Label::Style::offer:
        plain(QColor::fromRgbF(0.93f, 0.70f, 0.95f));
        break;
    case Label::Style::note:
        plain(withAlpha(Qt::white, 0.82));
        break;
    case Label::Style::symbol:
        SymbolIcon::paint(painter, label.text, QRectF(-10, -10, 20, 20), withAlpha(Qt::white, 0.82), 14);
        break;
    }
    painter.restore();
}

} // namespace NotchDrawing
