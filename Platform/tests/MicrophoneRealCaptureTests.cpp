// Real capture through Qt Multimedia from a private PulseAudio server that the test starts, whose
// default source plays a 1 kHz tone. (Qt lists no monitor sources, so a tone played into a
// null sink can't be used.)
#include "Platform/MicrophoneCapture.h"
#include "Platform/QtAudioInput.h"

#include "MicrophoneSignals.h"
#include "Testing/TaskRunner.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

using namespace MicrophoneSignals;

const QString toneSource = QStringLiteral("tavlo_test_tone");

// A PulseAudio server of our own, in a temporary folder, reachable only through its socket there.
class PulseServer {
public:
    // Empty when it could be started; otherwise why not.
    QString start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty())
            return QStringLiteral("pulseaudio is not installed");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString root = m_dir.path();
        QDir(root).mkpath(QStringLiteral("home"));
        QDir(root).mkpath(QStringLiteral("run"));
        m_socket = root + QStringLiteral("/native");

        QFile script(root + QStringLiteral("/test.pa"));
        if (!script.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the server script");
        // the socket last: once it exists, the server is set up
        script.write(QStringLiteral("load-module module-sine-source source_name=%2 rate=44100 frequency=1000\n"
                                    "set-default-source %2\n"
                                    "load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n")
                         .arg(m_socket, toneSource)
                         .toUtf8());
        script.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/run"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program,
                        {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                         QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                         QStringLiteral("--log-target=stderr"), QStringLiteral("-F"), script.fileName()});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("pulseaudio did not start: ") + m_process.errorString();
        const bool up = Testing::waitUntil(
            [&] { return QFileInfo(m_socket).exists() || m_process.state() == QProcess::NotRunning; },
            std::chrono::seconds(10));
        if (!up || m_process.state() == QProcess::NotRunning)
            return QStringLiteral("pulseaudio did not come up: ") +
                   QString::fromLocal8Bit(m_process.readAll()).trimmed();
        return {};
    }

    QString serverAddress() const { return QStringLiteral("unix:") + m_socket; }

    ~PulseServer() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
};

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

TEST_F(MicrophoneRealCapture, theInputReportsTheDefaultSourcesFormat) {
    QtAudioInput input;
    EXPECT_EQ(input.outputFormat(), (AudioFormat{44100, 1}));
    EXPECT_EQ(input.inputFormat(), input.outputFormat());
}

// The tone playing into the null sink comes back through the default source as 16 kHz mono,
// on the capture thread, continuous from block to block.
TEST_F(MicrophoneRealCapture, capturesTheDefaultSourceAt16kHzMono) {
    struct Received {
        std::mutex mutex;
        std::vector<float> samples;
        float loudest = 0;
        std::atomic<bool> onMainThread{false};
    };
    auto received = std::make_shared<Received>();
    MicrophoneCapture mic; // the real input
    ASSERT_NO_THROW(mic.start(
        [received](std::vector<float> block) {
            if (QThread::currentThread() == qApp->thread())
                received->onMainThread = true;
            std::lock_guard lock(received->mutex);
            received->samples.insert(received->samples.end(), block.begin(), block.end());
        },
        [received](float peak) {
            std::lock_guard lock(received->mutex);
            received->loudest = std::max(received->loudest, peak);
        }));
    EXPECT_TRUE(mic.isRunning());
    const auto count = [&] {
        std::lock_guard lock(received->mutex);
        return received->samples.size();
    };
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

} // namespace
