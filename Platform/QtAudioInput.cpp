#include "Platform/QtAudioInput.h"

#include "Base/Diagnostics.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The tap, shared between the main thread (which sets and clears it) and the capture thread
// (which calls it under the same lock, so clearing waits for a call in progress).
struct TapSlot {
    std::mutex mutex;
    AudioInput::Tap tap;
    int bufferFrames = 2048;
};

QString describe(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("The audio input could not be opened");
    case QAudio::IOError:
        return QStringLiteral("The audio input stopped delivering audio");
    case QAudio::UnderrunError:
        return QStringLiteral("The audio input ran out of data");
    case QAudio::FatalError:
        return QStringLiteral("The audio system failed");
    case QAudio::NoError:
        break;
    }
    return QStringLiteral("The audio input did not start");
}

AudioFormat formatOf(const QAudioFormat &format) {
    if (!format.isValid())
        return {};
    return AudioFormat{double(format.sampleRate()), format.channelCount()};
}

// What we ask of a device: its own rate and channels, as floats when it can give them (the
// sound server converts for free), otherwise in its own sample format, which we convert.
QAudioFormat captureFormat(const QAudioDevice &device) {
    if (device.isNull())
        return {};
    QAudioFormat format = device.preferredFormat();
    QAudioFormat asFloat = format;
    asFloat.setSampleFormat(QAudioFormat::Float);
    if (asFloat.isValid() && device.isFormatSupported(asFloat))
        return asFloat;
    return format;
}

template <typename T> T load(const char *bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void toFloat(const char *bytes, qsizetype count, QAudioFormat::SampleFormat format, float *out) {
    switch (format) {
    case QAudioFormat::UInt8:
        for (qsizetype i = 0; i < count; ++i)
            out[i] = (float(static_cast<unsigned char>(bytes[i])) - 128.0f) / 128.0f;
        break;
    case QAudioFormat::Int16:
        for (qsizetype i = 0; i < count; ++i)
            out[i] = float(load<qint16>(bytes + i * 2)) / 32768.0f;
        break;
    case QAudioFormat::Int32:
        for (qsizetype i = 0; i < count; ++i)
            out[i] = float(double(load<qint32>(bytes + i * 4)) / 2147483648.0);
        break;
    case QAudioFormat::Float:
        std::memcpy(out, bytes, std::size_t(count) * sizeof(float));
        break;
    default:
        std::fill(out, out + count, 0.0f);
        break;
    }
}

// Lives on the capture thread: owns the QAudioSource and turns its bytes into float blocks.
class CaptureWorker final : public QObject {
public:
    CaptureWorker(QAudioDevice device, QAudioFormat format, std::shared_ptr<TapSlot> tap)
        : m_device(std::move(device)), m_format(format), m_tap(std::move(tap)) {}

    std::optional<AudioError> open() {
        m_source = new QAudioSource(m_device, m_format, this);
        // Qt asks the sound server for fragments of this size, and the server sends nothing
        // before a whole one is filled: a small one keeps the first audio and the last close to
        // real time. (The stream's own buffer beyond it is far larger, so a late read loses nothing.)
        m_source->setBufferSize(m_format.bytesForFrames(fragmentFrames));
        m_io = m_source->start();
        const QAudio::Error error = m_source->error();
        if (!m_io || error != QAudio::NoError || m_source->state() == QAudio::StoppedState) {
            AudioError failure(QtAudioInput::errorDomain, int(error != QAudio::NoError ? error : QAudio::OpenError),
                               describe(error));
            delete m_source;
            m_source = nullptr;
            m_io = nullptr;
            return failure;
        }
        connect(m_io, &QIODevice::readyRead, this, [this] { read(); });
        // Qt signals readyRead only at the period the server grants, which is the source's own
        // latency when that is fixed (seconds on some sources): audio already here would wait
        // for it, and a short dictation would stop before its first audio was read.
        m_poll = new QTimer(this);
        m_poll->setTimerType(Qt::PreciseTimer);
        connect(m_poll, &QTimer::timeout, this, [this] { read(); });
        m_poll->start(pollInterval);
        connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
                Diagnostics::write(QStringLiteral("microphone stopped: ") + describe(m_source->error()));
        });
        return std::nullopt;
    }

    // Stops the source and hands the worker back to `home` so it can be deleted there.
    void close(QThread *home) {
        delete m_poll;
        m_poll = nullptr;
        if (m_source) {
            m_source->disconnect(this);
            if (m_io)
                m_io->disconnect(this);
            m_source->stop();
            delete m_source;
            m_source = nullptr;
            m_io = nullptr;
        }
        moveToThread(home);
    }

    // Hands the tap whatever audio the stream holds now.
    void read() {
        if (!m_io)
            return;
        const QByteArray bytes = m_io->readAll();
        if (bytes.isEmpty())
            return;
        m_partial.append(bytes);
        const int bytesPerFrame = m_format.bytesPerFrame();
        const int channels = m_format.channelCount();
        if (bytesPerFrame <= 0 || channels <= 0)
            return;
        const qsizetype frames = m_partial.size() / bytesPerFrame;
        if (frames == 0)
            return;
        m_frames.resize(std::size_t(frames * channels));
        toFloat(m_partial.constData(), frames * channels, m_format.sampleFormat(), m_frames.data());
        m_partial.remove(0, frames * bytesPerFrame);

        std::lock_guard lock(m_tap->mutex);
        if (!m_tap->tap)
            return;
        const qsizetype perBlock = std::max(1, m_tap->bufferFrames);
        for (qsizetype offset = 0; offset < frames; offset += perBlock) {
            const auto count = int(std::min(perBlock, frames - offset));
            m_tap->tap(AudioBlock{m_frames.data() + offset * channels, count, channels});
        }
    }

private:
    static constexpr int fragmentFrames = 1024;
    static constexpr std::chrono::milliseconds pollInterval{20};

    QAudioDevice m_device;
    QAudioFormat m_format;
    std::shared_ptr<TapSlot> m_tap;
    QAudioSource *m_source = nullptr;
    QIODevice *m_io = nullptr;
    QTimer *m_poll = nullptr;
    QByteArray m_partial;        // bytes of an incomplete frame, kept for the next read
    std::vector<float> m_frames; // converted frames, reused from read to read
};

} // namespace

struct QtAudioInput::Private {
    QAudioDevice device;
    QAudioFormat format;
    AudioFormat output;
    std::shared_ptr<TapSlot> tap = std::make_shared<TapSlot>();
    QThread *thread = nullptr;
    CaptureWorker *worker = nullptr;
};

QtAudioInput::QtAudioInput() : d(std::make_unique<Private>()) {
    d->device = QMediaDevices::defaultAudioInput();
    d->format = captureFormat(d->device);
    d->output = formatOf(d->format);
}

QtAudioInput::~QtAudioInput() {
    removeTap();
    stop();
}

AudioFormat QtAudioInput::outputFormat() const { return d->output; }

AudioFormat QtAudioInput::inputFormat() const {
    const QAudioDevice current = QMediaDevices::defaultAudioInput();
    if (current == d->device)
        return d->output;
    return formatOf(captureFormat(current));
}

void QtAudioInput::installTap(int bufferFrames, Tap tap) {
    std::lock_guard lock(d->tap->mutex);
    d->tap->tap = std::move(tap);
    d->tap->bufferFrames = std::max(1, bufferFrames);
}

void QtAudioInput::removeTap() {
    // what was captured up to now still reaches the tap
    if (CaptureWorker *worker = d->worker)
        QMetaObject::invokeMethod(
            worker, [worker] { worker->read(); }, Qt::BlockingQueuedConnection);
    Tap dropped;
    {
        std::lock_guard lock(d->tap->mutex);
        dropped = std::exchange(d->tap->tap, {});
    }
}

void QtAudioInput::start() {
    if (d->thread)
        return;
    if (!d->format.isValid())
        throw AudioError(errorDomain, int(QAudio::OpenError), QStringLiteral("No audio input is available"));

    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("microphone capture"));
    auto *worker = new CaptureWorker(d->device, d->format, d->tap);
    worker->moveToThread(thread);
    thread->start();

    std::optional<AudioError> failure;
    QThread *home = QThread::currentThread();
    QMetaObject::invokeMethod(
        worker,
        [&] {
            failure = worker->open();
            if (failure)
                worker->close(home);
        },
        Qt::BlockingQueuedConnection);
    if (failure) {
        thread->quit();
        thread->wait();
        delete worker;
        delete thread;
        throw *failure;
    }
    d->thread = thread;
    d->worker = worker;
}

void QtAudioInput::stop() {
    if (!d->thread)
        return;
    QThread *home = QThread::currentThread();
    CaptureWorker *worker = d->worker;
    QMetaObject::invokeMethod(
        worker, [worker, home] { worker->close(home); }, Qt::BlockingQueuedConnection);
    d->thread->quit();
    d->thread->wait();
    delete worker;
    delete d->thread;
    d->worker = nullptr;
    d->thread = nullptr;
}

AudioInputFactory QtAudioInput::factory() {
    return [] { return std::make_unique<QtAudioInput>(); };
}
