#include "LumettesKit/Geometry/Lattice.h"

#include "LumettesKit/Geometry/LatticeDetail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

using namespace Qt::StringLiterals;

namespace {

// Nearness from 0 (the back of the unit sphere) to 1 (the front).
double nearness(double depth) { return (depth + 1) / 2; }

struct Radii {
    double rs;
    double rBase;
    double rDepth;
    double rMin;
};

Radii readRadii(double size, const OrbParams &opts) {
    return {radiusScale(size, opts.value(u"rsPow"_s, 0.6)), opts.value(u"rBase"_s, 0.6), opts.value(u"rDepth"_s, 1.7),
            opts.value(u"rMin"_s, 0.3)};
}

// A move count parameter as a count: truncated, none when negative or not a number.
int moveCountOf(double value) {
    if (!(value >= 1))
        return 0;
    return value >= 1e6 ? 1000000 : int(value);
}

} // namespace

namespace LatticeDetail {

Move makeMove(int i) {
    const int axis = std::min(int(std::floor(3 * hashD(i, 2.3))), 2);
    const int slab = std::min(int(std::floor(4 * hashD(i, 5.9))), 3);
    const double lo = slab * 0.5 - 1;
    const double ang = hashD(i, 7.7) < 0.5 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    return {axis, lo, lo + 0.5, ang};
}

std::vector<Move> makeMoves(int count) {
    std::vector<Move> moves;
    if (count < 1)
        return moves;
    moves.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        moves.push_back(makeMove(i));
    return moves;
}

Turn turnOf(const Move &move, double progress) {
    const double theta = progress * move.ang;
    return {move.axis, move.lo, move.hi, std::cos(theta), std::sin(theta)};
}

bool turnThrough(std::span<const Turn> turns, int active, Vec3 &p) {
    bool onActive = false;
    for (std::size_t k = 0; k < turns.size(); ++k) {
        const Turn &m = turns[k];
        const double coordinate = m.axis == 0 ? p.x : m.axis == 1 ? p.y : p.z;
        if (!(m.lo <= coordinate && coordinate < m.hi))
            continue;
        const double c = m.cosA;
        const double s = m.sinA;
        if (m.axis == 0) {
            const double z = c * p.z + s * p.y;
            const double y = c * p.y - s * p.z;
            p.z = z;
            p.y = y;
        } else if (m.axis == 1) {
            const double z = c * p.z - s * p.x;
            const double x = s * p.z + c * p.x;
            p.z = z;
            p.x = x;
        } else {
            const double x = c * p.x - s * p.y;
            const double y = c * p.y + s * p.x;
            p.x = x;
            p.y = y;
        }
        if (int(k) == active)
            onActive = true;
    }
    return onActive;
}

SolvePhase solvePhase(double t, int count, double moveTime, double hold) {
    if (count < 1 || !(moveTime > 0))
        return {};
    // The view never passes such a time, but a snapshot takes its time from any caller: a
    // negative slot would index outside the moves.
    if (!(t >= 0) || std::isinf(t))
        t = 0;
    const double busy = moveTime * 2 * count;
    const double s = std::fmod(t, hold + busy);
    if (!(s < busy))
        return {};
    // Rounding can put s / moveTime on the far side of the last slot's end.
    const int slot = std::clamp(int(std::floor(s / moveTime)), 0, 2 * count - 1);
    const double u = (s - slot * moveTime) / moveTime;
    // Ease-out: the turn completes in the first 70 % of its slot and holds for the rest.
    const double rest = 1 - std::min(u / 0.7, 1.0);
    const double e = rest * rest * rest;
    if (slot < count)
        return {slot, 1 - e};
    return {2 * count - 1 - slot, e};
}

SolveCycle solveCycle(double t, int count, double moveTime, double hold) {
    SolveCycle cycle;
    cycle.progress.assign(std::size_t(std::max(count, 0)), 0.0);
    const SolvePhase phase = solvePhase(t, count, moveTime, hold);
    cycle.active = phase.active;
    if (phase.active >= 0) {
        std::fill_n(cycle.progress.begin(), phase.active, 1.0);
        cycle.progress[std::size_t(phase.active)] = phase.activeProgress;
    }
    return cycle;
}

} // namespace LatticeDetail

OrbFrame frameGlobe(double size, double t, const OrbParams &opts) {
    t = frameTime(t);
    const ViewRotation view(size, 0.5 * t, 0.4 + 0.06 * std::sin(0.35 * t));
    const auto scanMul = opts.constFind(u"scanMul"_s);
    const double h = scanMul != opts.constEnd() ? t * (1.2 * scanMul.value() + 0.5) : t * 1.7;
    const Radii radii = readRadii(size, opts);
    const double dimBase = opts.value(u"dimBase"_s, 1);
    const double rBoost = opts.value(u"rBoost"_s, 1);
    const double inkFar = opts.value(u"inkFar"_s, 0.62);
    const double inkSpan = opts.value(u"inkSpan"_s, 0.54);
    const int rings = latticeRingCount(opts.value(u"latRings"_s, 17));
    const double density = opts.value(u"lonDensity"_s, 44);
    const double R = 0.82 * size / 2;

    std::vector<Dot> dots;
    dots.reserve(std::size_t(latticeSize(rings, density)));
    forEachLatticePoint(rings, density, [&](const LatticePoint &lp) {
        const ScreenPoint sp = view.project(lp.p, R);
        const double delta = angleDelta(0.5 * t + lp.lambda, h);
        const double g = std::exp(-delta * delta / 0.18);
        const double front = std::max(sp.depth, 0.0);
        const double d = nearness(sp.depth);
        dots.push_back(Dot{sp.x, sp.y, sp.depth, radii.rs * (radii.rBase + d * radii.rDepth + g * front * rBoost),
                           inkFar - d * inkSpan, dimBase + (1 - dimBase) * std::min(g * front, 1.0)});
    });
    return finalizeFrame(std::move(dots), {}, radii.rMin);
}

OrbFrame frameCube(double size, double t, const OrbParams &opts) {
    t = frameTime(t);
    using namespace LatticeDetail;
    const ViewRotation view(size, 0.55 * t, 0.35 + 0.1 * std::sin(0.9 * t));
    const Radii radii = readRadii(size, opts);
    const double inkFar = opts.value(u"inkFar"_s, 0.62);
    const double inkSpan = opts.value(u"inkSpan"_s, 0.54);
    const double rActive = opts.value(u"rActive"_s, 0.3);
    const int rings = latticeRingCount(opts.value(u"latRings"_s, 15));
    const double density = opts.value(u"lonDensity"_s, 40);
    const int count = moveCountOf(opts.value(u"moveCount"_s, 14));
    const double R = 0.82 * size / 2;

    // Only the moves up to the one in motion have turned (the later ones' progress is 0); they
    // are built once per frame, on the stack for any usual count.
    const SolvePhase phase = solvePhase(t, count, 0.42, 1.2);
    const int turning = phase.active >= 0 && phase.activeProgress > 0 ? phase.active + 1 : phase.active;
    std::array<Turn, 32> stackTurns;
    std::vector<Turn> heapTurns;
    Turn *turns = stackTurns.data();
    if (turning > int(stackTurns.size())) {
        heapTurns.resize(std::size_t(turning));
        turns = heapTurns.data();
    }
    for (int k = 0; k < turning; ++k)
        turns[k] = turnOf(makeMove(k), k == phase.active ? phase.activeProgress : 1.0);
    const std::span<const Turn> applied(turns, std::size_t(std::max(turning, 0)));

    std::vector<Dot> dots;
    dots.reserve(std::size_t(latticeSize(rings, density)));
    forEachLatticePoint(rings, density, [&](const LatticePoint &lp) {
        Vec3 p = lp.p;
        const bool active = turnThrough(applied, phase.active, p);
        const ScreenPoint sp = view.project(p, R);
        const double d = nearness(sp.depth);
        const double white = inkFar - d * inkSpan;
        dots.push_back(Dot{sp.x, sp.y, sp.depth, radii.rs * (radii.rBase + d * radii.rDepth + (active ? rActive : 0)),
                           active ? white - 0.14 : white, 1});
    });
    return finalizeFrame(std::move(dots), {}, radii.rMin);
}

OrbFrame frameWave(double size, double t, const OrbParams &opts) {
    t = frameTime(t);
    // The tilt is fixed: its sine and cosine are taken once with the rotation.
    const ViewRotation view(size, 0.18 * t, 0.38);
    const Radii radii = readRadii(size, opts);
    const int rings = latticeRingCount(opts.value(u"rings"_s, 15));
    const double density = opts.value(u"lonDensity"_s, 40);
    const double R0 = 0.874 * size / 2;

    std::vector<Dot> dots;
    dots.reserve(std::size_t(latticeSize(rings, density)));
    // The wave is the same for the whole ring; it is recomputed when the ring changes.
    int ring = -1;
    double H = 0;
    double g = 1;
    double inkLift = 0;
    forEachLatticePoint(rings, density, [&](const LatticePoint &lp) {
        if (lp.ring != ring) {
            ring = lp.ring;
            const double w = 0.62 * std::sin(2.1 * t - 0.52 * ring) + 0.38 * std::sin(1.27 * t + 0.83 * ring);
            const double crest = std::max(w, 0.0);
            H = R0 * (0.88 + 0.105 * w);
            g = 1 + 0.4 * crest;
            inkLift = 0.1 * crest;
        }
        const ScreenPoint sp = view.project(lp.p, H);
        const double z = H * sp.depth;
        const double d = (z / R0 + 1) / 2;
        dots.push_back(
            Dot{sp.x, sp.y, z, radii.rs * g * (radii.rBase + d * radii.rDepth), 0.66 - 0.56 * d - inkLift, 1});
    });
    return finalizeFrame(std::move(dots), {}, radii.rMin);
}
