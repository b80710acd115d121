#pragma once

#include "LumettesKit/Geometry/Core.h"

// The three drawing modes that place dots on the ring lattice of a sphere and animate the whole
// sphere. Each is a pure, thread-safe function of (base size, time, parameters); absent
// parameters take the mode's own defaults.

// Mode `globe` (state `searching`, the orb of the floating pill): the spinning sphere with a
// band of longitudes, sweeping round at its own speed, in which the dots facing the viewer grow
// and become opaque.
OrbFrame frameGlobe(double size, double t, const OrbParams &opts);

// Mode `cube` (state `solving`): slabs of the sphere turn by quarter turns like the layers of a
// puzzle cube, scramble and then solve themselves, and rest solved for a moment. At a time that
// is negative or not finite the slabs stand as at time 0.
OrbFrame frameCube(double size, double t, const OrbParams &opts);

// Mode `wave` (state `listening`): the rings swell as two travelling sine waves pass.
OrbFrame frameWave(double size, double t, const OrbParams &opts);
