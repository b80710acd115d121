#pragma once

#include "LumettesKit/Geometry/Core.h"

#include <algorithm>
#include <cmath>

// The strand modes: lines of dots inside a faint spherical shell of ghost dots. Dot depths are
// in points. Pure and thread-safe.

// The `braid` mode: three strands twisted round the vertical axis, flowing upwards.
OrbFrame frameBraid(double size, double t, const OrbParams &opts);

// The `ribbon` mode (lanes of dots forming a band round the sphere that wobbles across) and, when
// `faceOn` is present and not 0, the `ring` mode (the same band face-on, its radius breathing).
OrbFrame frameRibbon(double size, double t, const OrbParams &opts);

namespace Strands {

// Appends `count` ghost dots spread evenly over a shell of radius R points (none for a count
// below 1), projected through the mode's view; rs is the mode's radius scale.
void appendGhostShell(int count, double R, const ViewRotation &view, double rs, std::vector<Dot> &dots);

// How much a braid dot at height h (-0.96 ... 0.96) is faded: 1 in the middle, falling linearly
// over the last 0.1 of height at both ends.
inline double braidFade(double h) { return std::min((1 - std::abs(h)) / 0.1, 1.0); }

// The band's orientation at time t: its turn beta, its tilt and its axes (x, y up, z), a1 and a2
// spanning the band's plane and nb its normal.
struct BandAxes {
    double beta = 0;
    double tilt = 0;
    Vec3 a1;
    Vec3 a2;
    Vec3 nb;
};
BandAxes bandAxes(double t, double spin, bool faceOn);

// The band's lanes: how many, and the centre index `half` the offsets and edges are taken from.
struct Lanes {
    int count = 1;
    double half = 0;
    // Offset of lane i across the band.
    double offset(int i) const { return 0.075 * (i - half); }
    // How far lane i is towards an edge of the band: 0 in the middle, 1 at the outermost lanes.
    double edge(int i) const { return half >= 1 ? std::abs(i - half) / half : std::abs(i - half); }
};
// round(lanes * bandMul), halves away from zero; fewer than 2 (or not a number) makes one lane.
Lanes laneLayout(double lanes, double bandMul);

} // namespace Strands
