#pragma once

#include "Platform/AudioInput.h"

#include <cstddef>
#include <memory>
#include <vector>

// Turns interleaved float audio of one rate and channel count into mono at another rate.
// The resampler keeps its state from block to block, so a stream cut into blocks of any size
// comes out as if converted whole: no clicks and no lost samples at the block edges.
// Channels are mixed down by their mean. Used by one thread at a time.
class AudioConverter {
public:
    // Nothing when no conversion can be made (no positive, finite rate; no channels).
    static std::unique_ptr<AudioConverter> create(AudioFormat from, double toRate);

    ~AudioConverter();
    AudioConverter(const AudioConverter &) = delete;
    AudioConverter &operator=(const AudioConverter &) = delete;

    AudioFormat from() const { return m_from; }
    double toRate() const { return m_toRate; }

    // Converts one block into `out`, whose size on entry is the room for output frames and on
    // return the number of frames written; what does not fit is kept for the next block.
    // False when the block does not match the input format or the resampler fails; the block
    // is then dropped and the stream goes on.
    bool convert(const AudioBlock &block, std::vector<float> &out);

private:
    AudioConverter(AudioFormat from, double toRate, void *resampler);

    AudioFormat m_from;
    double m_toRate = 0;
    void *m_resampler = nullptr; // soxr_t, kept out of this header
    std::vector<float> m_mono;   // mix-down scratch, reused from block to block
};
