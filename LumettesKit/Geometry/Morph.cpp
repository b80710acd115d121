#include "LumettesKit/Geometry/Morph.h"
#include "LumettesKit/Geometry/MorphDetail.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace MorphDetail {

PolyPath::PolyPath(std::vector<Point> verts) : m_verts(std::move(verts)) {
    const std::size_t n = m_verts.size();
    m_segLengths.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Point &a = m_verts[k];
        const Point &b = m_verts[(k + 1) % n];
        m_segLengths.push_back(std::hypot(b.x - a.x, b.y - a.y));
        m_total += m_segLengths.back();
    }
}

Point PolyPath::point(double u) const {
    if (m_verts.empty())
        return {};
    double g = u * m_total;
    std::size_t k = 0;
    const std::size_t last = m_verts.size() - 1;
    while (k < last && m_segLengths[k] < g) {
        g -= m_segLengths[k];
        ++k;
    }
    const double length = m_segLengths[k];
    const double f = length == 0 ? 0 : std::min(g / length, 1.0);
    const Point &a = m_verts[k];
    const Point &b = m_verts[(k + 1) % m_verts.size()];
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

const PolyPath &TRIANGLE() {
    static const PolyPath path({{0, -0.26}, {0.24, 0.16}, {-0.24, 0.16}});
    return path;
}

const PolyPath &SQUARE() {
    static const PolyPath path({{0, -0.2}, {0.2, -0.2}, {0.2, 0.2}, {-0.2, 0.2}, {-0.2, -0.2}});
    return path;
}

const std::array<Shape, 3> &CYCLE() {
    static const std::array<Shape, 3> cycle{Shape{Circle{}}, Shape{&TRIANGLE()}, Shape{&SQUARE()}};
    return cycle;
}

Point shapePoint(const Shape &shape, double u) {
    if (const auto *poly = std::get_if<const PolyPath *>(&shape))
        return (*poly)->point(u);
    const double a = 2 * std::numbers::pi * u - std::numbers::pi / 2;
    return {0.24 * std::cos(a), 0.24 * std::sin(a)};
}

Phase phaseAt(double t) {
    constexpr double slotLength = 2.3;
    const double s = std::fmod(t, 3 * slotLength);
    const double slot = std::floor(s / slotLength);
    // A negative or NaN time would otherwise index past the cycle.
    const int index = !(slot >= 0) ? 0 : slot >= 2 ? 2 : int(slot);
    Phase phase;
    phase.slot = index;
    phase.local = std::isfinite(s) ? std::clamp(s - slotLength * index, 0.0, slotLength) : 0;
    if (phase.local > 1.4) {
        const double q = (phase.local - 1.4) / 0.9;
        phase.m = q * q * (3 - 2 * q);
    }
    return phase;
}

} // namespace MorphDetail

using namespace MorphDetail;

OrbFrame frameMorph(double size, double t, const OrbParams &opts) {
    t = frameTime(t);
    const double spread = opts.value(u"spread"_s, 1);
    const double iconD = opts.value(u"iconD"_s, 1);
    const double rDot = opts.value(u"rDot"_s, 0.021);
    const double rMin = opts.value(u"rMin"_s, 0.3);

    const Phase phase = phaseAt(t);
    const Shape &from = CYCLE()[phase.slot];
    const Shape &to = CYCLE()[(phase.slot + 1) % 3];

    constexpr int outlinePoints = 160;
    std::array<Point, outlinePoints> outline;
    for (int i = 0; i < outlinePoints; ++i) {
        const double u = double(i) / outlinePoints;
        const Point a = shapePoint(from, u);
        const Point b = shapePoint(to, u);
        outline[i] = {spread * (a.x + phase.m * (b.x - a.x)), spread * (a.y + phase.m * (b.y - a.y))};
    }
    std::array<double, outlinePoints> sides;
    double perimeter = 0;
    for (int i = 0; i < outlinePoints; ++i) {
        const Point &a = outline[i];
        const Point &b = outline[(i + 1) % outlinePoints];
        sides[i] = std::hypot(b.x - a.x, b.y - a.y);
        perimeter += sides[i];
    }

    const double wanted = std::round(34 * iconD);
    const int n = !(wanted >= 6) ? 6 : wanted >= 1e6 ? 1000000 : int(wanted);
    const double radius = std::max(size * spread * (1.35 * rDot), 0.35);
    const double pulse = 1 + 0.02 * std::sin(3.1 * phase.local);

    std::vector<Dot> dots;
    dots.reserve(std::size_t(n));
    int current = 0;
    double passed = 0;
    for (int k = 0; k < n; ++k) {
        const double target = perimeter * k / n;
        while (current <= 158 && passed + sides[current] < target) {
            passed += sides[current];
            ++current;
        }
        const double length = sides[current];
        const double f = length == 0 ? 0 : std::min((target - passed) / length, 1.0);
        const Point &a = outline[current];
        const Point &b = outline[(current + 1) % outlinePoints];
        const double qx = a.x + (b.x - a.x) * f;
        const double qy = a.y + (b.y - a.y) * f;
        dots.push_back({size / 2 + qx * pulse * size, size / 2 + qy * pulse * size, 0, radius, 0.1, 1});
    }
    return finalizeFrame(std::move(dots), {}, rMin);
}
