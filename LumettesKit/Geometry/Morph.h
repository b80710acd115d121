#pragma once

#include "LumettesKit/Geometry/Core.h"

// Mode `morph` (state `shaping`): a flat outline of evenly spaced dots that rests as a circle,
// flows into a triangle, rests, flows into a square, rests and flows back into the circle, with a
// faint pulse of its scale. Every dot has depth 0 and the same radius. Pure and thread-safe; a
// time that is negative or not a number draws the circle of time 0.
OrbFrame frameMorph(double size, double t, const OrbParams &opts);
