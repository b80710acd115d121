#pragma once

#include <QMap>
#include <QString>

#include <cmath>
#include <numbers>
#include <vector>

// The frame model every orb drawing mode produces and the small numeric helpers they share.
// Everything here is pure and thread-safe. Frame space is a square of side `size` points (64 or
// 20), origin top-left, x to the right, y downward; the orb's centre is (size/2, size/2).

// A drawing mode's parameters by name; a generator reads each one with its own default when
// the name is absent: `opts.value(QStringLiteral("dimBase"), 1)` (a literal key costs no
// allocation per frame).
using OrbParams = QMap<QString, double>;

struct Dot {
    double x = 0; // centre, frame space
    double y = 0;
    double z = 0;     // depth, larger is nearer the viewer (unit stated by each generator)
    double r = 0;     // radius in points
    double white = 0; // grey level for a light appearance, 0 black ... 1 white (clamped when drawn)
    double a = 0;     // opacity 0 ... 1
    bool operator==(const Dot &) const = default;
};

struct Line {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double white = 0;
    double a = 0;
    double w = 0; // stroke width in points
    bool operator==(const Line &) const = default;
};

// Dots in drawing order, back to front; lines are drawn before all dots, in list order.
struct OrbFrame {
    std::vector<Dot> dots;
    std::vector<Line> lines;
    bool operator==(const OrbFrame &) const = default;
};

struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
    bool operator==(const Vec3 &) const = default;
};

// x - floor(x): the fractional part of -0.25 is 0.75.
inline double frac(double x) { return x - std::floor(x); }

inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

// A pseudo-random value in [0, 1) that depends only on its arguments.
inline double hashD(double a, double b) { return frac(std::sin(12.9898 * a + 78.233 * b) * 43758.5453); }

// Two-dimensional value noise in [0, 1): hashD at the lattice corners, blended with smoothstep
// weights, so it equals hashD at integer points.
double vnoise(double x, double y);

// The i-th of n unit directions spread evenly over a sphere (golden-angle spiral).
Vec3 fibDir(int i, int n);

// The signed difference a - b wrapped into (-pi, pi].
inline double angleDelta(double a, double b) { return std::atan2(std::sin(a - b), std::cos(a - b)); }

// (size / 300) ^ pow: with the usual 0.6, dots shrink less than linearly with the base size.
inline double radiusScale(double size, double pow) { return std::pow(size / 300, pow); }

// A count parameter as a loop bound, truncated and at most a million: anything below 1 (or not a
// number) draws nothing.
inline int countOf(double value) {
    if (!(value >= 1))
        return 0;
    return value >= 1e6 ? 1000000 : int(value);
}

// Where a point lands on screen: x and y in frame space, and its depth towards the viewer.
struct ScreenPoint {
    double x = 0;
    double y = 0;
    double depth = 0;
    bool operator==(const ScreenPoint &) const = default;
};

// The view rotation of the three-dimensional modes: spin `spin` about the vertical axis, tilt
// `tilt` towards the viewer, then scale by k points about the frame centre. The point's y points
// up on the screen. The sines and cosines are taken once, so a generator builds one per frame
// and projects every point through it.
class ViewRotation {
public:
    ViewRotation(double size, double spin, double tilt)
        : m_centre(size / 2), m_cosSpin(std::cos(spin)), m_sinSpin(std::sin(spin)), m_cosTilt(std::cos(tilt)),
          m_sinTilt(std::sin(tilt)) {}

    ScreenPoint project(double px, double py, double pz, double k) const {
        const double qx = m_cosSpin * px + m_sinSpin * pz;
        const double qz = m_cosSpin * pz - m_sinSpin * px;
        const double up = m_cosTilt * py - m_sinTilt * qz;
        const double depth = m_sinTilt * py + m_cosTilt * qz;
        return {m_centre + k * qx, m_centre - k * up, depth};
    }
    ScreenPoint project(const Vec3 &p, double k) const { return project(p.x, p.y, p.z, k); }

private:
    double m_centre;
    double m_cosSpin;
    double m_sinSpin;
    double m_cosTilt;
    double m_sinTilt;
};

// One dot position of the ring lattice.
struct LatticePoint {
    int ring = 0;      // i = 0 ... N, from the lower pole (phi = -pi/2) to the upper one
    double phi = 0;    // latitude
    int index = 0;     // j = 0 ... count - 1 within the ring
    int count = 0;     // dots in this ring
    double lambda = 0; // longitude
    Vec3 p;            // the unit point (cos phi cos lambda, sin phi, cos phi sin lambda)
};

// Ring count N of the lattice of the globe, cube and wave modes: the parameter truncated towards
// zero, at least 1 (one that is not a number counts as 1).
inline int latticeRingCount(double rings) {
    if (!(rings >= 2))
        return 1;
    return rings >= 1e6 ? 1000000 : int(rings);
}

// Latitude of ring i of the lattice with N rings: i/N pi - pi/2.
inline double latticeLatitude(int i, int rings) { return double(i) / rings * std::numbers::pi - std::numbers::pi / 2; }

// Dots in the ring at latitude phi: round(D |cos phi|), halves away from zero; fewer than 2
// makes exactly one dot.
inline int latticeRingDots(double phi, double density) {
    const double n = std::round(density * std::abs(std::cos(phi)));
    if (!(n >= 2))
        return 1;
    return n >= 1e6 ? 1000000 : int(n);
}

// Every point of the lattice with N rings (from latticeRingCount) and density D, ring by ring
// and in each ring by longitude: N + 1 rings, both poles included.
template <typename Visit> void forEachLatticePoint(int rings, double density, Visit &&visit) {
    for (int i = 0; i <= rings; ++i) {
        const double phi = latticeLatitude(i, rings);
        const int n = latticeRingDots(phi, density);
        const double cosPhi = std::cos(phi);
        const double sinPhi = std::sin(phi);
        for (int j = 0; j < n; ++j) {
            const double lambda = double(j) / n * 2 * std::numbers::pi;
            visit(LatticePoint{i, phi, j, n, lambda, {cosPhi * std::cos(lambda), sinPhi, cosPhi * std::sin(lambda)}});
        }
    }
}

// How many points forEachLatticePoint visits, for reserving the output once.
inline int latticeSize(int rings, double density) {
    int total = 0;
    for (int i = 0; i <= rings; ++i)
        total += latticeRingDots(latticeLatitude(i, rings), density);
    return total;
}

// The first step of every generator: a time that is negative or not finite draws time 0, so no
// coordinate comes out not a number.
inline double frameTime(double t) { return std::isfinite(t) && t >= 0 ? t : 0; }

// The last step of every generator: drops elements with opacity below 0.02 (or not a number),
// raises dot radii to rMin (a radius that is not a number becomes rMin) and orders the dots back
// to front by z with a stable sort. Lines keep their order and widths.
OrbFrame finalizeFrame(std::vector<Dot> dots, std::vector<Line> lines, double rMin);
