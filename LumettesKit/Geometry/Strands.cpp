#include "LumettesKit/Geometry/Strands.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr double twoPi = 2 * std::numbers::pi;

} // namespace

namespace Strands {

void appendGhostShell(int count, double R, const ViewRotation &view, double rs, std::vector<Dot> &dots) {
    for (int i = 0; i < count; ++i) {
        const double y = 1 - (i + 0.5) * 2 / count;
        const double rho = std::sqrt(1 - y * y);
        const double theta = i * 2.399963229728653;
        const ScreenPoint s = view.project(R * std::cos(theta) * rho, R * y, R * std::sin(theta) * rho, 1);
        dots.push_back(Dot{s.x, s.y, s.depth, 0.8 * rs, 0.78, 0.1 + 0.22 * (s.depth / R + 1) / 2});
    }
}

BandAxes bandAxes(double t, double spin, bool faceOn) {
    const double beta = 0.24 * t * spin;
    const double tilt = faceOn ? -0.3 : 0.55 + 0.3 * spin * std::sin(0.18 * t);
    const double cb = std::cos(beta);
    const double sb = std::sin(beta);
    const double co = std::cos(tilt);
    const double so = std::sin(tilt);
    return {beta, tilt, {cb, 0, sb}, {-sb * so, co, cb * so}, {-sb * co, -so, cb * co}};
}

Lanes laneLayout(double lanes, double bandMul) {
    const double n = std::round(lanes * bandMul);
    if (!(n >= 2))
        return {};
    const int count = n >= 1e6 ? 1000000 : int(n);
    return {count, (count - 1) / 2.0};
}

} // namespace Strands

OrbFrame frameBraid(double size, double t, const OrbParams &opts) {
    t = frameTime(t);
    const int ghostN = countOf(opts.value(u"ghostN"_s, 150));
    const int strandN = countOf(opts.value(u"strandN"_s, 52));
    const double turns = opts.value(u"turns"_s, 3);
    const double rBase = opts.value(u"rBase"_s, 1.2);
    const double rDepth = opts.value(u"rDepth"_s, 1.8);
    const double rs = radiusScale(size, opts.value(u"rsPow"_s, 0.6));
    const double rMin = opts.value(u"rMin"_s, 0.3);

    const double R = 0.76 * (size / 2);
    const ViewRotation view(size, 0.4 * t, 0.3);

    std::vector<Dot> dots;
    dots.reserve(std::size_t(ghostN) + 3 * std::size_t(strandN));
    Strands::appendGhostShell(ghostN, R, view, rs, dots);
    for (int s = 0; s < 3; ++s) {
        const double v = s / 3.0 * twoPi;
        for (int j = 0; j < strandN; ++j) {
            const double h = (2 * frac(0.045 * t + double(j) / strandN) - 1) * 0.96;
            const double A = turns * std::numbers::pi * h;
            const double b = 1 + 0.075 * std::sin(0.8 * t + 2 * v + 2 * A);
            const double radius = R * std::sqrt(std::max(1 - h * h, 0.0)) * b;
            const ScreenPoint p = view.project(std::cos(v + A) * radius, R * h * b, std::sin(v + A) * radius, 1);
            const double d = (p.depth / R + 1) / 2;
            dots.push_back(Dot{p.x, p.y, p.depth, rs * (rBase + d * rDepth), 0.55 - 0.45 * d,
                               Strands::braidFade(h) * (0.45 + 0.55 * d)});
        }
    }
    return finalizeFrame(std::move(dots), {}, rMin);
}

OrbFrame frameRibbon(double size, double t, const OrbParams &opts) {
    t = frameTime(t);
    const bool faceOn = opts.value(u"faceOn"_s, 0) != 0;
    const int ghostN = countOf(opts.value(u"ghostN"_s, 150));
    const double rBase = opts.value(u"rBase"_s, 1.1);
    const double rDepth = opts.value(u"rDepth"_s, 1.7);
    const double spin = opts.value(u"spin"_s, 1);
    const double lanesParam = opts.value(u"lanes"_s, 5);
    const int segs = countOf(opts.value(u"segs"_s, 88));
    const double bandMul = opts.value(u"bandMul"_s, 1);
    const double wobMul = opts.value(u"wobMul"_s, 1);
    const double rs = radiusScale(size, opts.value(u"rsPow"_s, 0.6));
    const double rMin = opts.value(u"rMin"_s, 0.3);

    const double R = 0.78 * (size / 2);
    const ViewRotation view(size, 0.1 * t * spin, 0.3);
    const Strands::BandAxes axes = Strands::bandAxes(t, spin, faceOn);
    const double U = faceOn ? R / (1 + 0.85 * 0.23 * wobMul) : R;
    const Strands::Lanes lanes = Strands::laneLayout(lanesParam, bandMul);

    std::vector<Dot> dots;
    dots.reserve(std::size_t(ghostN) + std::size_t(lanes.count) * std::size_t(segs));
    Strands::appendGhostShell(ghostN, R, view, rs, dots);
    for (int i = 0; i < lanes.count; ++i) {
        const double offset = lanes.offset(i);
        const double e = lanes.edge(i);
        for (int j = 0; j < segs; ++j) {
            const double H = double(j) / segs * twoPi;
            const double wob =
                wobMul * (0.07 * std::sin(1.1 * t + 5 * H) + 0.16 * std::sin(0.22 * i + 3 * H - 1.7 * t));
            const double N = faceOn ? U * (1 + wob) : U;
            const double m = faceOn ? offset : offset + wob;
            const double ch = std::cos(H);
            const double sh = std::sin(H);
            const Vec3 q{ch * axes.a1.x + sh * axes.a2.x + m * axes.nb.x,
                         ch * axes.a1.y + sh * axes.a2.y + m * axes.nb.y,
                         ch * axes.a1.z + sh * axes.a2.z + m * axes.nb.z};
            const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
            const ScreenPoint p = view.project(N * q.x / len, N * q.y / len, N * q.z / len, 1);
            const double d = (p.depth / R + 1) / 2;
            dots.push_back(Dot{p.x, p.y, p.depth, rs * (1 - 0.25 * e) * (rBase + d * rDepth),
                               0.52 - 0.44 * d + 0.18 * e, 0.4 + 0.6 * d});
        }
    }
    return finalizeFrame(std::move(dots), {}, rMin);
}
