// The resampling converter behind the microphone capture.
#include "Platform/AudioConverter.h"

#include "MicrophoneSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace MicrophoneSignals;

std::vector<float> convertInBlocks(AudioConverter &converter, const std::vector<float> &input, int channels,
                                   BlockSizes sizes, std::size_t room) {
    std::vector<float> all;
    const std::size_t frames = input.size() / std::size_t(channels);
    for (std::size_t at = 0; at < frames;) {
        const std::size_t count = std::min(sizes.next(), frames - at);
        std::vector<float> out(room);
        EXPECT_TRUE(converter.convert({input.data() + at * std::size_t(channels), int(count), channels}, out));
        all.insert(all.end(), out.begin(), out.end());
        at += count;
    }
    return all;
}

// The resampler's state runs across blocks: however the input is cut, the output is the same
// as converting it in one piece.
TEST(MicrophoneConverter, OutputDoesNotDependOnHowTheInputIsCut) {
    const std::vector<float> input = sine(1000, 44100, 2, 22050, 0.5f);
    auto whole = AudioConverter::create({44100, 2}, 16000);
    ASSERT_TRUE(whole);
    std::vector<float> reference(10000);
    ASSERT_TRUE(whole->convert({input.data(), 22050, 2}, reference));
    ASSERT_GT(reference.size(), 7500u);

    for (std::size_t maxBlock : {1u, 37u, 2048u}) {
        SCOPED_TRACE(maxBlock);
        auto converter = AudioConverter::create({44100, 2}, 16000);
        const std::vector<float> pieces = convertInBlocks(*converter, input, 2, BlockSizes(maxBlock), 10000);
        ASSERT_EQ(pieces.size(), reference.size());
        for (std::size_t i = 0; i < pieces.size(); ++i)
            ASSERT_NEAR(pieces[i], reference[i], 1e-6) << i;
    }
}

// Output beyond the room given comes out with the next block instead of being lost.
TEST(MicrophoneConverter, KeepsWhatDoesNotFitForTheNextBlock) {
    const std::vector<float> input = sine(1000, 48000, 1, 48000, 0.5f);
    auto roomy = AudioConverter::create({48000, 1}, 16000);
    auto tight = AudioConverter::create({48000, 1}, 16000);
    const std::vector<float> all = convertInBlocks(*roomy, input, 1, BlockSizes(2048), 4096);
    // barely more room than a block's share, so output backs up after the larger blocks
    const std::vector<float> squeezed = convertInBlocks(*tight, input, 1, BlockSizes(2048), 700);
    ASSERT_GT(all.size(), 15000u);
    EXPECT_GE(squeezed.size() + 700, all.size());
    for (std::size_t i = 0; i < squeezed.size(); ++i)
        ASSERT_EQ(squeezed[i], all[i]) << i;
}

// A block that does not match the input format is refused; the stream goes on unharmed.
TEST(MicrophoneConverter, RefusesAMismatchedBlockAndGoesOn) {
    auto converter = AudioConverter::create({48000, 2}, 16000);
    auto reference = AudioConverter::create({48000, 2}, 16000);
    const std::vector<float> input = sine(1000, 48000, 2, 4096, 0.5f);

    std::vector<float> out(2000);
    EXPECT_FALSE(converter->convert({input.data(), 2048, 1}, out));
    EXPECT_TRUE(out.empty());
    out.resize(2000);
    EXPECT_FALSE(converter->convert({nullptr, 16, 2}, out));

    out.resize(2000);
    std::vector<float> expected(2000);
    ASSERT_TRUE(converter->convert({input.data(), 4096, 2}, out));
    ASSERT_TRUE(reference->convert({input.data(), 4096, 2}, expected));
    EXPECT_EQ(out, expected);
}

// An empty block is not the end of the stream: nothing is flushed, later blocks continue it.
TEST(MicrophoneConverter, AnEmptyBlockIsNotTheEndOfTheStream) {
    const std::vector<float> input = sine(1000, 48000, 1, 4096, 0.5f);
    auto converter = AudioConverter::create({48000, 1}, 16000);
    auto reference = AudioConverter::create({48000, 1}, 16000);
    std::vector<float> a(2000), b(2000), c(2000), r(4000);
    ASSERT_TRUE(converter->convert({input.data(), 2048, 1}, a));
    ASSERT_TRUE(converter->convert({input.data(), 0, 1}, b));
    EXPECT_TRUE(b.empty());
    ASSERT_TRUE(converter->convert({input.data() + 2048, 2048, 1}, c));
    ASSERT_TRUE(reference->convert({input.data(), 4096, 1}, r));
    a.insert(a.end(), c.begin(), c.end());
    EXPECT_EQ(a, r);
}

TEST(MicrophoneConverter, CannotBeMadeFromAnUnusableFormat) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const AudioFormat format : {AudioFormat{0, 2}, AudioFormat{-8000, 1}, AudioFormat{nan, 1}, AudioFormat{inf, 1},
                                     AudioFormat{48000, 0}, AudioFormat{48000, -2}}) {
        SCOPED_TRACE(format.sampleRate);
        SCOPED_TRACE(format.channelCount);
        EXPECT_EQ(AudioConverter::create(format, 16000), nullptr);
    }
    EXPECT_NE(AudioConverter::create({11025, 3}, 16000), nullptr);
}

} // namespace
