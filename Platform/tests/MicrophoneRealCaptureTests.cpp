// Real capture through Qt Multimedia from a private PulseAudio server that the test starts, whose
// default source plays a 1 kHz tone. (Qt lists no monitor sources, so a tone played into a
// null sink can't be used.)
#include "Platform/MicrophoneCapture.h"
#include "Platform/QtAudioInput.h"

#include "MicrophoneSignals.h"
#include "Testing/PulseServer.h"
#include "Testing/TaskRunner.h"

#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace {

using namespace MicrophoneSignals;

using Testing::PulseServer;
const QString toneSource = PulseServer::toneSource;

class MicrophoneRealCapture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new PulseServer;
        skipReason = server->start();
        if (!skipReason.isEmpty())
            return;
        // Qt Multimedia connects to the sound server once per process, on first use.
        qputenv("PULSE_SERVER", server->serverAddress().toUtf8());
        const auto ours = [] { return defaultIs(toneSource); };
        Testing::waitUntil(ours, std::chrono::seconds(5));
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (!ours())
            skipReason = QStringLiteral("Qt Multimedia is not using the test's sound server (default input: \"%1\")")
                             .arg(QString::fromUtf8(device.id()));
    }

    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (!skipReason.isEmpty())
            GTEST_SKIP() << "no sound server for real capture: " << skipReason.toStdString();
    }

    static bool defaultIs(const QString &source) {
        return QString::fromUtf8(QMediaDevices::defaultAudioInput().id()) == source;
    }

    static inline PulseServer *server = nullptr;
    static inline QString skipReason;
};

TEST_F(MicrophoneRealCapture, TheInputReportsTheDefaultSourcesFormat) {
    QtAudioInput input;
    EXPECT_EQ(input.outputFormat(), (AudioFormat{44100, 1}));
    EXPECT_EQ(input.inputFormat(), input.outputFormat());
}

// What the callbacks of one capture received, collected from the capture thread.
struct Received {
    std::mutex mutex;
    std::vector<float> samples;
    float loudest = 0;
    std::atomic<bool> onMainThread{false};

    std::size_t count() {
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

void startCollecting(MicrophoneCapture &mic, const std::shared_ptr<Received> &received) {
    mic.start(
        [received](std::vector<float> block) {
            if (QThread::currentThread() == qApp->thread())
                received->onMainThread = true;
            std::lock_guard lock(received->mutex);
            received->samples.insert(received->samples.end(), block.begin(), block.end());
        },
        [received](float peak) {
            std::lock_guard lock(received->mutex);
            received->loudest = std::max(received->loudest, peak);
        });
}

// The tone of the default source comes back as 16 kHz mono, on the capture thread, continuous
// from block to block.
TEST_F(MicrophoneRealCapture, CapturesTheDefaultSourceAt16kHzMono) {
    auto received = std::make_shared<Received>();
    MicrophoneCapture mic; // the real input
    ASSERT_NO_THROW(startCollecting(mic, received));
    EXPECT_TRUE(mic.isRunning());
    const auto count = [&] { return received->count(); };
    const bool enough = Testing::waitUntil([&] { return count() >= 16000; }, std::chrono::seconds(15));
    mic.stop();
    EXPECT_FALSE(mic.isRunning());
    ASSERT_TRUE(enough) << "only " << count() << " samples arrived";

    std::lock_guard lock(received->mutex);
    const std::vector<float> &samples = received->samples;
    EXPECT_FALSE(received->onMainThread);
    EXPECT_GT(received->loudest, 0.05f);
    const std::size_t from = 1600; // the stream's first 100 ms may still be settling
    EXPECT_NEAR(frequency(samples, 16000, from, samples.size()), 1000, 2);
    const Fit fit = fitSine(samples, 1000, 16000, from, samples.size());
    EXPECT_GT(fit.amplitude, 0.05);
    EXPECT_LT(fit.maxResidual, 0.02 + 0.05 * fit.amplitude) << "a seam between captured blocks";
}

// A short dictation: the key held for about a second of real time. Most of that second must
// have been handed on by the time the capture stops, whatever the size of the sound server's
// fragments (this tone source hands over two seconds at a time).
TEST_F(MicrophoneRealCapture, ACaptureHeldForASecondHandsOnMostOfThatSecond) {
    auto received = std::make_shared<Received>();
    MicrophoneCapture mic;
    ASSERT_NO_THROW(startCollecting(mic, received));
    QElapsedTimer held;
    held.start();
    Testing::waitUntil([] { return false; }, std::chrono::seconds(1)); // the user holds the key
    mic.stop();
    const qint64 heldFor = held.elapsed();
    const std::size_t afterStop = received->count();
    Testing::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(received->count(), afterStop) << "samples arrived after stop";

    // the tone over 10 ms windows of the first second delivered
    std::lock_guard lock(received->mutex);
    const std::vector<float> &samples = received->samples;
    constexpr std::size_t window = 160;
    const std::size_t windows = std::min<std::size_t>(samples.size(), 16000) / window;
    std::size_t loud = 0;
    for (std::size_t w = 0; w < windows; ++w) {
        const auto begin = samples.begin() + std::ptrdiff_t(w * window);
        const auto [low, high] = std::minmax_element(begin, begin + std::ptrdiff_t(window));
        if (std::max(-*low, *high) > 0.05f)
            ++loud;
    }
    EXPECT_GE(loud, 60u) << samples.size() << " samples, " << loud << " of them in loud 10 ms windows, held " << heldFor
                         << " ms";
}

} // namespace
