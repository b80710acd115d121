#include "Indicators/NotchMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void NotchMotion::Spring::step(double target, double response, double damping, double dt) {
    if (!(dt > 0) || !(response > 0))
        return;
    const double stiffness = std::pow(2 * std::numbers::pi / response, 2);
    const double friction = 4 * std::numbers::pi * damping / response;
    const int n = std::max(1, int(std::ceil(dt / maxSubStep)));
    const double h = dt / n;
    for (int i = 0; i < n; ++i) {
        velocity += h * (stiffness * (target - value) - friction * velocity);
        value += h * velocity;
    }
}
