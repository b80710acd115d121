#include "LumettesKit/Geometry/OrbFrame.h"

#include "LumettesKit/Geometry/Lattice.h"
#include "LumettesKit/Geometry/Morph.h"
#include "LumettesKit/Geometry/Orbits.h"
#include "LumettesKit/Geometry/Strands.h"
#include "LumettesKit/Geometry/Web.h"

#include <cmath>

OrbFrame orbFrame(const ResolvedPreset &preset, double size, double t) {
    if (!std::isfinite(t) || t < 0)
        t = 0;
    const OrbParams &opts = preset.opts;
    switch (preset.mode) {
    case OrbMode::orbits:
        return frameOrbits(size, t, opts);
    case OrbMode::globe:
        return frameGlobe(size, t, opts);
    case OrbMode::cube:
        return frameCube(size, t, opts);
    case OrbMode::wave:
        return frameWave(size, t, opts);
    case OrbMode::web:
        return frameWeb(size, t, opts);
    case OrbMode::braid:
        return frameBraid(size, t, opts);
    case OrbMode::ribbon:
    case OrbMode::ring:
        return frameRibbon(size, t, opts);
    case OrbMode::morph:
        return frameMorph(size, t, opts);
    }
    return {};
}

OrbFrame orbFrame(OrbState state, OrbSize size, double t) {
    return orbFrame(resolvePreset(state, size), rawValue(size), t);
}
