#pragma once

// The notch's movements: damped springs integrated here, once per display frame, so that a
// dropped frame or a pause never makes the shape jump.
class NotchMotion {
public:
    // A value chasing a target. It keeps no target or character of its own: each frame names
    // them, so one spring can follow different targets in different ways from mode to mode.
    struct Spring {
        double value = 0;
        double velocity = 0; // value per second

        // Longest sub-step of a frame: short enough to keep the stiffest spring stable.
        static constexpr double maxSubStep = 0.004;

        // Advances one frame of `dt` seconds towards `target`, with a `response` in seconds and a
        // `damping` ratio (1 is critical), in equal semi-implicit Euler sub-steps of at most
        // 4 ms. A dt of 0 or less moves nothing.
        void step(double target, double response, double damping, double dt);

        bool operator==(const Spring &) const = default;
    };
};
