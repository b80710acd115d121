#pragma once

#include "LumettesKit/Geometry/Core.h"

#include <cstddef>

// Order-sensitive digest of a frame: every field of every dot, weighted by its place.
inline double frameChecksum(const OrbFrame &frame) {
    double sum = 0;
    for (std::size_t k = 0; k < frame.dots.size(); ++k) {
        const Dot &d = frame.dots[k];
        sum += double(k + 1) * (d.x + 2 * d.y + 3 * d.z + 5 * d.r + 7 * d.white + 11 * d.a);
    }
    return sum;
}
