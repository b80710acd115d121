#include "Platform/AudioConverter.h"
#include "Platform/MicrophoneCapture.h"
#include "Platform/Sim/SimAudioInput.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {

std::vector<float> stereoTone(std::size_t frames, double rate) {
    std::vector<float> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        out[2 * i] = float(0.4 * std::sin(2 * std::numbers::pi * 440 * t));
        out[2 * i + 1] = float(0.3 * std::sin(2 * std::numbers::pi * 1250 * t));
    }
    return out;
}

} // namespace

// One tapped block as the capture handles it: a fresh output array, conversion, the peak.
// target: at least 500 times real time on one core ("realtime" counter)
static void BM_Convert48kStereoTo16kMono(benchmark::State &state) {
    constexpr int frames = MicrophoneCapture::tapBufferFrames;
    constexpr double rate = 48000;
    const std::vector<float> input = stereoTone(std::size_t(frames) * 64, rate);
    auto converter = AudioConverter::create({rate, 2}, MicrophoneCapture::sampleRate);
    const std::size_t room = MicrophoneCapture::outputCapacity(MicrophoneCapture::sampleRate / rate, frames);
    std::size_t block = 0;
    for (auto _ : state) {
        std::vector<float> out(room);
        converter->convert({input.data() + (block++ % 64) * frames * 2, frames, 2}, out);
        float peak = 0;
        for (float sample : out)
            peak = std::max(peak, std::fabs(sample));
        benchmark::DoNotOptimize(peak);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * frames / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Convert48kStereoTo16kMono)->Unit(benchmark::kMicrosecond);

// From start() with the simulated input to the first converted block in onSamples, the device
// having one block ready to hand over. target: under 5 ms
static void BM_StartToFirstBlock(benchmark::State &state) {
    SimAudioInput device;
    device.setFormat({48000, 2});
    const std::vector<float> block = stereoTone(MicrophoneCapture::tapBufferFrames, 48000);
    for (auto _ : state) {
        std::atomic<bool> arrived{false};
        MicrophoneCapture mic(device.factory());
        mic.start([&](std::vector<float>) { arrived.store(true, std::memory_order_release); }, [](float) {});
        device.feed(block);
        while (!arrived.load(std::memory_order_acquire))
            std::this_thread::yield();
        state.PauseTiming();
        mic.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();
