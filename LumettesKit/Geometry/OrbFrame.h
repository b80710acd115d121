#pragma once

#include "LumettesKit/Geometry/Core.h"
#include "LumettesKit/Geometry/OrbPresets.h"

// The frame of a resolved preset at base size `size` and time t: the generator of the preset's
// mode called with its parameters. A time that is negative or not finite counts as 0, since
// callers outside the package pass times of their own. Pure and thread-safe.
OrbFrame orbFrame(const ResolvedPreset &preset, double size, double t);

// The frame of a state at a base size; t goes to the generator as it is (the preset's speed is
// the caller's business).
OrbFrame orbFrame(OrbState state, OrbSize size, double t);
