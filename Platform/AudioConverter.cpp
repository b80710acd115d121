#include "Platform/AudioConverter.h"

#include <soxr.h>

#include <cmath>
#include <new>

namespace {

// Far above any real device; keeps the resampler from being asked for absurd filters.
constexpr double maximumRate = 1'000'000;
constexpr int maximumChannels = 64;

bool usableRate(double rate) { return std::isfinite(rate) && rate > 0 && rate <= maximumRate; }

} // namespace

std::unique_ptr<AudioConverter> AudioConverter::create(AudioFormat from, double toRate) {
    if (!usableRate(from.sampleRate) || !usableRate(toRate) || from.channelCount <= 0 ||
        from.channelCount > maximumChannels)
        return nullptr;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t resampler = soxr_create(from.sampleRate, toRate, 1, &error, &io, &quality, &runtime);
    if (error || !resampler) {
        soxr_delete(resampler);
        return nullptr;
    }
    return std::unique_ptr<AudioConverter>(new AudioConverter(from, toRate, resampler));
}

AudioConverter::AudioConverter(AudioFormat from, double toRate, void *resampler)
    : m_from(from), m_toRate(toRate), m_resampler(resampler) {}

AudioConverter::~AudioConverter() { soxr_delete(static_cast<soxr_t>(m_resampler)); }

bool AudioConverter::convert(const AudioBlock &block, std::vector<float> &out) {
    if (block.channelCount != m_from.channelCount || block.frameCount < 0 || (block.frameCount > 0 && !block.samples)) {
        out.clear();
        return false;
    }
    const auto frames = static_cast<std::size_t>(block.frameCount);
    const float *mono = block.samples;
    if (m_from.channelCount > 1) {
        try {
            m_mono.resize(frames);
        } catch (const std::bad_alloc &) {
            out.clear();
            return false;
        }
        const int channels = m_from.channelCount;
        const float scale = 1.0f / float(channels);
        const float *frame = block.samples;
        for (std::size_t i = 0; i < frames; ++i, frame += channels) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += frame[c];
            m_mono[i] = sum * scale;
        }
        mono = m_mono.data();
    }
    // A null input would mean "end of stream" to the resampler and flush it, so an empty block
    // still passes a real pointer. No `idone`: the resampler then takes the whole block, and
    // output beyond the room given waits inside it for the next call instead of input being
    // left behind.
    static const float noInput = 0;
    size_t written = 0;
    const soxr_error_t error = soxr_process(static_cast<soxr_t>(m_resampler), frames ? mono : &noInput, frames, nullptr,
                                            out.data(), out.size(), &written);
    if (error) {
        out.clear();
        return false;
    }
    out.resize(written);
    return true;
}
