#pragma once

#include "LumettesKit/Geometry/Core.h"

#include <algorithm>
#include <span>

// The `web` mode: nodes on a slowly breathing sphere, links between nearby nodes and signals
// that travel along random node pairs. Dot depths are on the unit sphere. The only mode that
// draws lines. Pure and thread-safe.
OrbFrame frameWeb(double size, double t, const OrbParams &opts);

namespace Web {

// A node: its direction (a unit vector in a frame) and where it lands on screen.
struct Node {
    Vec3 p;
    ScreenPoint s;
};

// The width of every link: rs times the width factor, never thinner than 0.6 points.
inline double linkWidth(double rs, double lineW) { return std::max(rs * lineW, 0.6); }

// Appends a line for every pair of nodes nearer each other than thr, first node before second,
// in pair order; the nearer the pair, the more opaque its line.
void appendLinks(std::span<const Node> nodes, double thr, double width, std::vector<Line> &lines);

// Appends signal k's dot at time t, gliding along the chord between two random nodes and pulled
// back to the sphere; nothing while both ends are the same node. Its radius is rs (1.5 nodeR +
// nodeRDepth d) at nearness d.
void appendSignal(std::span<const Node> nodes, int k, double t, const ViewRotation &view, double scale, double rs,
                  double nodeR, double nodeRDepth, std::vector<Dot> &dots);

} // namespace Web
