#pragma once

#include "LumettesKit/Geometry/Core.h"

#include <span>
#include <vector>

// The cube mode's scramble and solve schedule, apart from the frame so it can be checked alone.
namespace LatticeDetail {

// One slab turn: the points whose coordinate on `axis` (0 x, 1 y, 2 z) lies in [lo, hi) turn by
// `ang` about that axis.
struct Move {
    int axis = 0;
    double lo = 0;
    double hi = 0;
    double ang = 0;
    bool operator==(const Move &) const = default;
};

// Move i of every scramble: a pseudo-random axis, one of the four slabs [-1, -0.5), [-0.5, 0),
// [0, 0.5), [0.5, 1) and a quarter turn either way. The same for every call.
Move makeMove(int i);

// Moves 0 ... count - 1 (none for a count below 1).
std::vector<Move> makeMoves(int count);

// A move turned by `progress` of its angle (0 untouched, 1 fully), sine and cosine taken once.
struct Turn {
    int axis = 0;
    double lo = 0;
    double hi = 0;
    double cosA = 1;
    double sinA = 0;
};

Turn turnOf(const Move &move, double progress);

// Turns p through the turns in list order, each slab test on p as the earlier ones left it;
// true when p lay on the slab of the turn at index `active`.
bool turnThrough(std::span<const Turn> turns, int active, Vec3 &p);

// Where the cycle stands at one time: moves before `active` fully turned, `active` turned by
// `activeProgress`, the rest untouched; active -1 while the cube rests solved.
struct SolvePhase {
    int active = -1;
    double activeProgress = 0;
    bool operator==(const SolvePhase &) const = default;
};

// The cycle of `count` moves taking `moveTime` seconds each: the scramble turns them in order,
// the solve undoes them in reverse, then the cube rests for `hold` seconds. A time that is
// negative or not a number counts as 0.
SolvePhase solvePhase(double t, int count, double moveTime, double hold);

// The same as one progress per move (0 untouched, 1 fully turned) and the move in motion.
struct SolveCycle {
    std::vector<double> progress;
    int active = -1;
    bool operator==(const SolveCycle &) const = default;
};

SolveCycle solveCycle(double t, int count, double moveTime, double hold);

} // namespace LatticeDetail
