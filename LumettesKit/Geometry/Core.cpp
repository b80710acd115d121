#include "LumettesKit/Geometry/Core.h"

#include <algorithm>

double vnoise(double x, double y) {
    const double x0 = std::floor(x);
    const double y0 = std::floor(y);
    const double fx = x - x0;
    const double fy = y - y0;
    const double nw = hashD(x0, y0);
    const double ne = hashD(x0 + 1, y0);
    const double sw = hashD(x0, y0 + 1);
    const double se = hashD(x0 + 1, y0 + 1);
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    return nw + (ne - nw) * sx + (sw - nw) * sy + (se + nw - ne - sw) * sx * sy;
}

Vec3 fibDir(int i, int n) {
    const double y = 1 - (i + 0.5) * 2 / n;
    const double rho = std::sqrt(1 - y * y);
    const double theta = i * 2.399963229728653; // the golden angle in radians
    return {std::cos(theta) * rho, y, std::sin(theta) * rho};
}

OrbFrame finalizeFrame(std::vector<Dot> dots, std::vector<Line> lines, double rMin) {
    // `!(a >= 0.02)` rather than `a < 0.02`, so an opacity that is not a number is dropped too
    std::erase_if(dots, [](const Dot &d) { return !(d.a >= 0.02); });
    std::erase_if(lines, [](const Line &l) { return !(l.a >= 0.02); });
    for (Dot &d : dots)
        d.r = std::isnan(d.r) ? rMin : std::max(d.r, rMin);
    // A depth that is not a number sorts to the back: a plain `<` would not be an ordering then,
    // and the sort's result undefined.
    std::stable_sort(dots.begin(), dots.end(), [](const Dot &l, const Dot &r) {
        if (std::isnan(l.z))
            return !std::isnan(r.z);
        return l.z < r.z;
    });
    return {std::move(dots), std::move(lines)};
}
