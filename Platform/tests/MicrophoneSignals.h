#pragma once

// Test signals and their measurement for the microphone tests.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace MicrophoneSignals {

// `frames` frames of a sine, the same in every channel, interleaved; starts at frame `first`.
inline std::vector<float> sine(double frequency, double rate, int channels, std::size_t frames, float amplitude,
                               std::size_t first = 0) {
    std::vector<float> out(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(first + i) / rate));
        for (int c = 0; c < channels; ++c)
            out[i * std::size_t(channels) + std::size_t(c)] = value;
    }
    return out;
}

// Frequency from the first and last rising zero crossing (interpolated), over samples[from, to).
inline double frequency(const std::vector<float> &samples, double rate, std::size_t from, std::size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to && i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            const double at = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return double(crossings - 1) * rate / (last - first);
}

// The best-fitting sine of a known frequency over samples[from, to), and how far the samples
// stray from it: a click, a lost or doubled sample shows as a large residual.
struct Fit {
    double amplitude = 0;
    double maxResidual = 0;
};

inline Fit fitSine(const std::vector<float> &samples, double frequency, double rate, std::size_t from, std::size_t to) {
    const double w = 2 * std::numbers::pi * frequency / rate;
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double s = std::sin(w * double(i)), c = std::cos(w * double(i));
        ss += s * s, sc += s * c, cc += c * c, ys += samples[i] * s, yc += samples[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    Fit fit;
    fit.amplitude = std::hypot(a, b);
    for (std::size_t i = from; i < to; ++i)
        fit.maxResidual = std::max(fit.maxResidual,
                                   std::fabs(samples[i] - (a * std::sin(w * double(i)) + b * std::cos(w * double(i)))));
    return fit;
}

// Deterministic block sizes in [1, maximum].
class BlockSizes {
public:
    explicit BlockSizes(std::size_t maximum, std::uint32_t seed = 12345) : m_maximum(maximum), m_state(seed) {}
    std::size_t next() {
        m_state = m_state * 1664525u + 1013904223u;
        return 1 + (m_state >> 8) % m_maximum;
    }

private:
    std::size_t m_maximum;
    std::uint32_t m_state;
};

} // namespace MicrophoneSignals
