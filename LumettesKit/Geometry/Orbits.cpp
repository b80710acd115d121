#include "LumettesKit/Geometry/Orbits.h"

#include <algorithm>

using namespace Qt::StringLiterals;

OrbFrame frameOrbits(double size, double t, const OrbParams &opts) {
    t = frameTime(t);
    const int orbitN = countOf(opts.value(u"orbitN"_s, 12));
    const int ghostN = countOf(opts.value(u"ghostN"_s, 40));
    const double ghostR = opts.value(u"ghostR"_s, 0.9);
    const double ghostA = opts.value(u"ghostA"_s, 0.5);
    const int particles = countOf(opts.value(u"particles"_s, 3));
    const double partR = opts.value(u"partR"_s, 1.2);
    const double partRDepth = opts.value(u"partRDepth"_s, 1.6);
    const double rs = radiusScale(size, opts.value(u"rsPow"_s, 0.6));
    const double rMin = opts.value(u"rMin"_s, 0.3);

    const double c = size / 2;
    const ViewRotation view(size, 0.12 * t, 0.3);
    constexpr double twoPi = 2 * std::numbers::pi;

    std::vector<Dot> dots;
    dots.reserve(std::size_t(orbitN) * std::size_t(ghostN + particles));
    for (int i = 0; i < orbitN; ++i) {
        const double h1 = hashD(i, 1.7);
        const double h2 = hashD(i, 5.2);
        const double h3 = hashD(i, 8.9);

        const double theta = std::acos(2 * h2 - 1);
        const double alpha = twoPi * h1;
        const Vec3 n{std::cos(alpha) * std::sin(theta), std::cos(theta), std::sin(alpha) * std::sin(theta)};
        // The floor keeps a normal along z (no x or y part) from dividing by zero.
        const double ell = std::max(std::sqrt(n.x * n.x + n.y * n.y), 0.000001);
        const Vec3 e1{-n.y / ell, n.x / ell, 0};
        const Vec3 e2{-n.z * e1.y, n.z * e1.x, n.x * e1.y - n.y * e1.x};
        const double rho = 0.82 * c * (0.45 + 0.52 * h1);
        const auto project = [&](double psi) {
            const double cp = std::cos(psi);
            const double sp = std::sin(psi);
            return view.project(rho * (cp * e1.x + sp * e2.x), rho * (cp * e1.y + sp * e2.y),
                                rho * (cp * e1.z + sp * e2.z), 1);
        };

        for (int j = 0; j < ghostN; ++j) {
            const ScreenPoint s = project(double(j) / ghostN * twoPi);
            dots.push_back(Dot{s.x, s.y, s.depth, rs * ghostR, 0.72, (0.4 + 0.6 * (s.depth / rho + 1) / 2) * ghostA});
        }

        const double base = -t * Orbits::particleSpeed(h3);
        for (int j = 0; j < particles; ++j) {
            const ScreenPoint s = project(6 * h2 + base + double(j) / particles * twoPi);
            const double d = (s.depth / rho + 1) / 2;
            dots.push_back(Dot{s.x, s.y, s.depth, rs * (partR + d * partRDepth), 0.3 - 0.22 * d, 1});
        }
    }
    return finalizeFrame(std::move(dots), {}, rMin);
}
