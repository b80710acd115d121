#include "Platform/MicrophoneCapture.h"
#include "Testing/PulseServer.h"
#include "Testing/TaskRunner.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A private sound server whose default source plays a tone, set up once per process: Qt
// Multimedia connects to the sound server on first use and stays with it.
struct Sound {
    Testing::PulseServer server;
    QString failure;

    static Sound &shared() {
        static int argc = 1;
        static char name[] = "MicrophoneRealBench";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        static Sound sound;
        return sound;
    }

private:
    Sound() {
        failure = server.start();
        if (!failure.isEmpty())
            return;
        qputenv("PULSE_SERVER", server.serverAddress().toUtf8());
        const auto ours = [] {
            return QString::fromUtf8(QMediaDevices::defaultAudioInput().id()) == Testing::PulseServer::toneSource;
        };
        if (!Testing::waitUntil(ours, std::chrono::seconds(5)))
            failure = QStringLiteral("Qt Multimedia is not using the private sound server");
    }
};

} // namespace

// From start() of a real capture on the private PulseAudio (whose tone source has a fixed
// latency of 2 s) to the first converted samples in onSamples: how soon a dictation's audio
// begins to flow. target: under 100 ms
static void BM_RealStartToFirstSamples(benchmark::State &state) {
    Sound &sound = Sound::shared();
    if (!sound.failure.isEmpty()) {
        state.SkipWithError(sound.failure.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        auto arrived = std::make_shared<std::atomic<bool>>(false);
        MicrophoneCapture mic;
        mic.start([arrived](std::vector<float>) { arrived->store(true); }, [](float) {});
        // the samples come on the capture thread: this one only sleeps meanwhile
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!arrived->load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool ok = arrived->load();
        state.PauseTiming();
        mic.stop();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("no audio arrived within 10 s");
            return;
        }
    }
}
BENCHMARK(BM_RealStartToFirstSamples)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
