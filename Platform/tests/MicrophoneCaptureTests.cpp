#include "Platform/MicrophoneCapture.h"
#include "Platform/Sim/SimAudioInput.h"

#include "Base/SampleStream.h"
#include "MicrophoneSignals.h"
#include "Testing/TaskRunner.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>

namespace {

using namespace MicrophoneSignals;

// One call of a capture callback, in the order they came.
struct Event {
    enum Kind { level, samples } kind;
    float peak = 0;
    std::vector<float> block;
    bool onMainThread = false;
};

class MicrophoneCaptureTest : public ::testing::Test {
protected:
    void startRecording() {
        mic.start(
            [this](std::vector<float> block) {
                record({Event::samples, 0, std::move(block), onMain()});
            },
            [this](float peak) {
                record({Event::level, peak, {}, onMain()});
            });
    }

    std::vector<Event> takeEvents() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }

    std::size_t samplesReceived() {
        std::lock_guard lock(mutex);
        std::size_t total = 0;
        for (const Event &event : events)
            total += event.block.size();
        return total;
    }

    // Feeds `seconds` of a 1 kHz sine in blocks of random sizes up to `maxBlock` frames.
    void feedSine(double seconds, std::size_t maxBlock, float amplitude = 0.5f) {
        const AudioFormat format = device.format();
        const auto total = std::size_t(seconds * format.sampleRate);
        BlockSizes sizes(maxBlock);
        for (std::size_t at = 0; at < total;) {
            const std::size_t count = std::min(sizes.next(), total - at);
            ASSERT_TRUE(device.feed(sine(1000, format.sampleRate, format.channelCount, count, amplitude, at)));
            at += count;
        }
        ASSERT_TRUE(device.waitUntilDelivered());
    }

    SimAudioInput device;
    std::mutex mutex;
    std::vector<Event> events;
    MicrophoneCapture mic{device.factory()};

private:
    static bool onMain() { return QThread::currentThread() == qApp->thread(); }
    void record(Event event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
};

// --- conversion ---------------------------------------------------------------------------

struct SineCase {
    const char *name;
    AudioFormat format;
    friend void PrintTo(const SineCase &c, std::ostream *os) { *os << c.name; }
};

class MicrophoneSineTest : public MicrophoneCaptureTest, public ::testing::WithParamInterface<SineCase> {};

QCoro::Task<std::vector<float>> collect(SampleStream stream) {
    std::vector<float> all;
    while (auto block = co_await stream.next())
        all.insert(all.end(), block->begin(), block->end());
    co_return all;
}

// A 1 kHz sine cut into many small blocks comes out at 16 kHz mono with the right length,
// frequency and amplitude and without a seam at any block edge; carried to the main thread by
// the sample stream, as the dictation controller consumes it.
TEST_P(MicrophoneSineTest, ComesOutAt16kHzMonoWithoutSeams) {
    device.setFormat(GetParam().format);
    SampleStream stream;
    mic.start([stream](std::vector<float> block) { stream.yield(std::move(block)); }, [](float) {});
    const double seconds = 2;
    feedSine(seconds, 700);
    mic.stop();
    stream.close();
    const std::vector<float> out = Testing::runTask(collect(stream));

    const double ratio = MicrophoneCapture::sampleRate / GetParam().format.sampleRate;
    const auto expected = std::size_t(seconds * MicrophoneCapture::sampleRate);
    // Short of the input by at most one tapped block: the resampler's latency stays inside it
    // until stop. A fast input's block is short, so there the bound is 50 ms.
    const auto oneBlock = std::max(std::size_t(ratio * MicrophoneCapture::tapBufferFrames), std::size_t(800));
    EXPECT_LE(out.size(), expected);
    EXPECT_GE(out.size() + oneBlock, expected);

    const std::size_t edge = 160; // 10 ms: the sine's abrupt start rings briefly
    ASSERT_GT(out.size(), 4 * edge);
    EXPECT_NEAR(frequency(out, MicrophoneCapture::sampleRate, edge, out.size()), 1000, 0.5);
    const Fit fit = fitSine(out, 1000, MicrophoneCapture::sampleRate, edge, out.size() - edge);
    EXPECT_NEAR(fit.amplitude, 0.5, 0.005);
    EXPECT_LT(fit.maxResidual, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Formats, MicrophoneSineTest,
                         ::testing::Values(SineCase{"stereo44100", {44100, 2}}, SineCase{"stereo48000", {48000, 2}},
                                           SineCase{"mono16000", {16000, 1}}, SineCase{"mono8000", {8000, 1}},
                                           SineCase{"sixChannels96000", {96000, 6}}),
                         [](const auto &row) { return std::string(row.param.name); });

// Channels are mixed by their mean: sound on one side of a stereo pair comes out at half level.
TEST_F(MicrophoneCaptureTest, MixesChannelsDownByTheirMean) {
    device.setFormat({48000, 2});
    startRecording();
    std::vector<float> left = sine(1000, 48000, 2, 48000, 0.8f);
    for (std::size_t i = 1; i < left.size(); i += 2)
        left[i] = 0;
    ASSERT_TRUE(device.feed(left));
    ASSERT_TRUE(device.waitUntilDelivered());
    std::vector<float> out;
    for (const Event &event : takeEvents())
        out.insert(out.end(), event.block.begin(), event.block.end());
    ASSERT_GT(out.size(), 2000u);
    EXPECT_NEAR(fitSine(out, 1000, 16000, 160, out.size() - 160).amplitude, 0.4, 0.005);
}

// --- level ---------------------------------------------------------------------------------

// Every delivered block first reports its peak, then its samples, both on the capture thread;
// a silent block reports 0 and still delivers its samples.
TEST_F(MicrophoneCaptureTest, ReportsEachBlocksPeakBeforeItsSamples) {
    startRecording();
    ASSERT_TRUE(device.feed(std::vector<float>(2 * 2048, 0.0f)));
    ASSERT_TRUE(device.feed(sine(1000, 48000, 2, 2048, 0.25f, 2048)));
    ASSERT_TRUE(device.feed(sine(1000, 48000, 2, 2048, 0.25f, 4096)));
    ASSERT_TRUE(device.waitUntilDelivered());
    const std::vector<Event> seen = takeEvents();

    ASSERT_EQ(seen.size(), 6u);
    for (std::size_t i = 0; i < seen.size(); i += 2) {
        SCOPED_TRACE(i);
        ASSERT_EQ(seen[i].kind, Event::level);
        ASSERT_EQ(seen[i + 1].kind, Event::samples);
        EXPECT_FALSE(seen[i].onMainThread);
        EXPECT_FALSE(seen[i + 1].onMainThread);
        const std::vector<float> &block = seen[i + 1].block;
        ASSERT_FALSE(block.empty());
        EXPECT_LE(block.size(), MicrophoneCapture::outputCapacity(16000.0 / 48000, 2048));
        float peak = 0;
        for (float sample : block)
            peak = std::max(peak, std::fabs(sample));
        EXPECT_EQ(seen[i].peak, peak);
    }
    EXPECT_EQ(seen[0].peak, 0.0f);
    EXPECT_NEAR(seen[4].peak, 0.25f, 0.01f);
}

// --- output room ---------------------------------------------------------------------------

TEST(MicrophoneOutputCapacity, IsTheWholePartOfRatioTimesFramesPlus64) {
    struct Case {
        double inputRate;
        int frames;
        std::size_t capacity;
    } const cases[] = {
        {48000, 2048, 746},  // 682.67 -> 682
        {44100, 2048, 807},  // 743.04 -> 743
        {16000, 2048, 2112}, // no rate change
        {8000, 2048, 4160},  // upsampling doubles
        {48000, 0, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inputRate);
        EXPECT_EQ(MicrophoneCapture::outputCapacity(MicrophoneCapture::sampleRate / c.inputRate, c.frames), c.capacity);
    }
}

// --- errors --------------------------------------------------------------------------------

struct FaultCase {
    const char *name;
    AudioFormat format;
    std::optional<AudioFormat> inputFormat;
    std::optional<AudioError> startError;
    QString domain;
    int code;
    QString description;
    friend void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }
};

const QString noInput = QStringLiteral("No usable microphone input");
const QString changing = QStringLiteral("The microphone is changing; try again");

class MicrophoneFaultTest : public MicrophoneCaptureTest, public ::testing::WithParamInterface<FaultCase> {};

// Each fault throws its own error, leaves the capture stopped with no tap installed, and a
// start after the fault is gone works.
TEST_P(MicrophoneFaultTest, ThrowsItsErrorAndLeavesNothingRunning) {
    const FaultCase &fault = GetParam();
    device.setFormat(fault.format);
    device.setInputFormat(fault.inputFormat);
    device.setStartError(fault.startError);

    try {
        startRecording();
        FAIL() << "start did not throw";
    } catch (const AudioError &error) {
        EXPECT_EQ(error.domain(), fault.domain);
        EXPECT_EQ(error.code(), fault.code);
        EXPECT_EQ(error.description(), fault.description);
        EXPECT_STREQ(error.what(), fault.description.toUtf8().constData());
    }
    EXPECT_FALSE(mic.isRunning());
    EXPECT_EQ(device.tapsInstalled(), 0);
    EXPECT_FALSE(device.isCapturing());
    EXPECT_FALSE(device.feed(std::vector<float>(64, 0.5f)));

    device.setFormat({48000, 2});
    device.setInputFormat(std::nullopt);
    device.setStartError(std::nullopt);
    ASSERT_NO_THROW(startRecording());
    EXPECT_TRUE(mic.isRunning());
    EXPECT_EQ(device.tapsInstalled(), 1);
}

const AudioError busy(QStringLiteral("SimAudio"), 560557684,
                      QStringLiteral("The device is in use by another application"));
const QString tavlo = QStringLiteral("Tavlo");

INSTANTIATE_TEST_SUITE_P(
    Faults, MicrophoneFaultTest,
    ::testing::Values(FaultCase{"rateZero", {0, 2}, {}, {}, tavlo, 1, noInput},
                      FaultCase{"negativeRate", {-48000, 2}, {}, {}, tavlo, 1, noInput},
                      FaultCase{
                          "rateNotANumber", {std::numeric_limits<double>::quiet_NaN(), 2}, {}, {}, tavlo, 1, noInput},
                      FaultCase{"noChannels", {48000, 0}, {}, {}, tavlo, 1, noInput},
                      FaultCase{"formatsDisagree", {48000, 2}, AudioFormat{44100, 2}, {}, tavlo, 2, changing},
                      // an unusable format is reported before a disagreement
                      FaultCase{"rateZeroWhileSwitching", {0, 2}, AudioFormat{44100, 2}, {}, tavlo, 1, noInput},
                      // the input's own start error passes through unchanged
                      FaultCase{"startFails", {48000, 2}, {}, busy, busy.domain(), busy.code(), busy.description()}),
    [](const auto &row) { return std::string(row.param.name); });

// --- lifecycle -----------------------------------------------------------------------------

TEST_F(MicrophoneCaptureTest, StartWhileRunningKeepsTheOneTap) {
    startRecording();
    bool secondCalled = false;
    ASSERT_NO_THROW(mic.start([&](std::vector<float>) { secondCalled = true; }, [&](float) { secondCalled = true; }));
    EXPECT_TRUE(mic.isRunning());
    EXPECT_EQ(device.sessionsMade(), 1);
    EXPECT_EQ(device.tapsInstalled(), 1);

    feedSine(0.2, 2048);
    EXPECT_FALSE(secondCalled);
    EXPECT_GT(samplesReceived(), 0u);
}

TEST_F(MicrophoneCaptureTest, StopWhenNeverStartedDoesNothing) {
    mic.stop();
    EXPECT_FALSE(mic.isRunning());
    EXPECT_EQ(device.sessionsMade(), 0);
}

// Stop ends delivery; a new start takes the device as it is then, with a fresh converter.
TEST_F(MicrophoneCaptureTest, StopThenStartCapturesTheDeviceAsItIsNow) {
    startRecording();
    feedSine(0.5, 512);
    mic.stop();
    EXPECT_FALSE(mic.isRunning());
    EXPECT_EQ(device.tapsInstalled(), 0);
    EXPECT_FALSE(device.feed(sine(1000, 48000, 2, 2048, 0.5f)));
    const std::vector<Event> first = takeEvents();
    EXPECT_FALSE(first.empty());

    device.setFormat({22050, 1});
    startRecording();
    EXPECT_TRUE(mic.isRunning());
    EXPECT_EQ(device.sessionsMade(), 2);
    feedSine(1, 512);
    mic.stop();
    std::vector<float> out;
    for (const Event &event : takeEvents())
        out.insert(out.end(), event.block.begin(), event.block.end());
    EXPECT_LE(out.size(), 16000u);
    EXPECT_GE(out.size(), 16000u - 2048u * 16000u / 22050u);
    EXPECT_NEAR(frequency(out, 16000, 160, out.size()), 1000, 0.5);
}

// The capture owns its input: dropping it while running stops the input, so no callback can
// run into a dead owner.
TEST(MicrophoneCaptureLifetime, DroppingARunningCaptureStopsItsInput) {
    SimAudioInput device;
    {
        MicrophoneCapture mic(device.factory());
        mic.start([](std::vector<float>) {}, [](float) {});
        ASSERT_TRUE(device.isCapturing());
    }
    EXPECT_FALSE(device.isCapturing());
    EXPECT_EQ(device.tapsInstalled(), 0);
}

} // namespace
