#include "LumettesKit/Geometry/Web.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

double length(const Vec3 &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Nearness towards the viewer from a unit depth: 0 at the back, 1 at the front.
double nearness(double depth) { return (depth + 1) / 2; }

// Node i of n at time t: its Fibonacci direction, jittered by slow noise and pulled back onto
// the unit sphere.
Vec3 nodeDirection(int i, int n, double t) {
    const double jx = vnoise(0.31 * i + 9, 0.24 * t);
    const double jy = vnoise(0.53 * i + 27, 0.21 * t);
    const double jz = vnoise(0.77 * i + 55, 0.27 * t);
    const double y = 1 - (i + 0.5) * 2 / n;
    const double rho = std::sqrt(1 - y * y);
    const double theta = i * 2.399963229728653;
    const Vec3 v{std::cos(theta) * rho + 0.6 * (jx - 0.5), y + 0.6 * (jy - 0.5),
                 std::sin(theta) * rho + 0.6 * (jz - 0.5)};
    const double len = length(v);
    return {v.x / len, v.y / len, v.z / len};
}

// Which of n nodes a hash in [0, 1] picks; a hash of exactly 1 (frac of a tiny negative number)
// must not pick one past the end.
int pickNode(int n, double h) { return std::min(int(std::floor(n * h)), n - 1); }

} // namespace

namespace Web {

void appendLinks(std::span<const Node> nodes, double thr, double width, std::vector<Line> &lines) {
    const std::size_t n = nodes.size();
    for (std::size_t a = 0; a + 1 < n; ++a) {
        const Node &na = nodes[a];
        for (std::size_t b = a + 1; b < n; ++b) {
            const Node &nb = nodes[b];
            const double dist = length({na.p.x - nb.p.x, na.p.y - nb.p.y, na.p.z - nb.p.z});
            if (!(dist < thr))
                continue;
            const double alpha = (1 - dist / thr) * (0.3 + 0.55 * nearness((na.s.depth + nb.s.depth) / 2));
            lines.push_back(Line{na.s.x, na.s.y, nb.s.x, nb.s.y, 0.42, alpha, width});
        }
    }
}

void appendSignal(std::span<const Node> nodes, int k, double t, const ViewRotation &view, double scale, double rs,
                  double nodeR, double nodeRDepth, std::vector<Dot> &dots) {
    const int n = int(nodes.size());
    if (n == 0)
        return;
    const double e = 0.55 * t + 7.31 * k;
    const double hop = std::floor(e);
    const double f = e - hop;
    const int from = pickNode(n, hashD(hop, 3.1 * k + 1.7));
    const int to = pickNode(n, hashD(hop, 5.7 * k + 4.2));
    if (from == to)
        return;
    const Vec3 &p0 = nodes[std::size_t(from)].p;
    const Vec3 &p1 = nodes[std::size_t(to)].p;
    const Vec3 chord{p0.x + (p1.x - p0.x) * f, p0.y + (p1.y - p0.y) * f, p0.z + (p1.z - p0.z) * f};
    // Two opposite nodes meet at the centre half way; the floor keeps that from dividing by zero.
    const double len = std::max(length(chord), 0.000001);
    const ScreenPoint s = view.project(chord.x / len, chord.y / len, chord.z / len, scale);
    const double d = nearness(s.depth);
    dots.push_back(Dot{s.x, s.y, s.depth, rs * (1.5 * nodeR + nodeRDepth * d), 0.05, 0.5 + 0.5 * d});
}

} // namespace Web

OrbFrame frameWeb(double size, double t, const OrbParams &opts) {
    t = frameTime(t);
    const double spread = opts.value(u"spread"_s, 1);
    const int nodeN = countOf(opts.value(u"nodeN"_s, 30));
    const double thr = opts.value(u"thr"_s, 0.72);
    const double nodeR = opts.value(u"nodeR"_s, 1.4);
    const double nodeRDepth = opts.value(u"nodeRDepth"_s, 1.8);
    const double lineW = opts.value(u"lineW"_s, 0.8);
    const int signalCount = countOf(opts.value(u"signals"_s, 5));
    const double rs = radiusScale(size, opts.value(u"rsPow"_s, 0.6));
    const double rMin = opts.value(u"rMin"_s, 0.3);

    const double scale = 0.8 * (size / 2) * spread;
    const ViewRotation view(size, 0.12 * t, 0.32);

    // The resolved node counts (41 at most) fit on the stack; a larger count takes one vector.
    std::array<Web::Node, 64> buffer;
    std::vector<Web::Node> heap;
    std::span<Web::Node> nodes;
    if (std::size_t(nodeN) <= buffer.size()) {
        nodes = std::span(buffer).first(std::size_t(nodeN));
    } else {
        heap.resize(std::size_t(nodeN));
        nodes = heap;
    }
    for (int i = 0; i < nodeN; ++i) {
        const Vec3 p = nodeDirection(i, nodeN, t);
        nodes[std::size_t(i)] = {p, view.project(p, scale)};
    }

    std::vector<Line> lines;
    lines.reserve(std::size_t(nodeN) * std::size_t(std::max(nodeN - 1, 0)) / 2);
    Web::appendLinks(nodes, thr, Web::linkWidth(rs, lineW), lines);

    std::vector<Dot> dots;
    dots.reserve(std::size_t(nodeN) + std::size_t(signalCount));
    for (int i = 0; i < nodeN; ++i) {
        const ScreenPoint &s = nodes[std::size_t(i)].s;
        const double pulse = std::sin(1.4 * t + 2.7 * i);
        const double d = nearness(s.depth);
        dots.push_back(Dot{s.x, s.y, s.depth, rs * (1 + 0.25 * pulse) * (nodeR + nodeRDepth * d), 0.55 - 0.45 * d, 1});
    }
    for (int k = 0; k < signalCount; ++k)
        Web::appendSignal(nodes, k, t, view, scale, rs, nodeR, nodeRDepth, dots);

    return finalizeFrame(std::move(dots), std::move(lines), rMin);
}
