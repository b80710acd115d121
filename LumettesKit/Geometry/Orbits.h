#pragma once

#include "LumettesKit/Geometry/Core.h"

// The `orbits` mode: tilted circular orbits, each a faint ring of ghost dots with a few bright
// particles running round it. Dot depths are in points. Pure and thread-safe.
OrbFrame frameOrbits(double size, double t, const OrbParams &opts);

namespace Orbits {

// How fast an orbit's particles run (radians per unit of time) from its hash h3 in [0, 1):
// 0.25 + 0.55 h3, and backwards for h3 above one half.
inline double particleSpeed(double h3) {
    const double v = 0.25 + 0.55 * h3;
    return h3 > 0.5 ? -v : v;
}

} // namespace Orbits
