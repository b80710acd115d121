#include "Platform/Sim/SimAudioInput.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The capture side of one started session: a queue of fed audio and the thread that hands it to
// the tap. Shared between the session (main thread), feed() (any thread) and the thread itself.
struct Capture {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<float>> queue;
    AudioInput::Tap tap;
    int bufferFrames = 2048;
    int channels = 0;
    bool delivering = false;
    bool stopping = false;

    bool idle() const { return queue.empty() && !delivering; }
};

} // namespace

struct SimAudioInput::State {
    mutable std::mutex mutex;
    AudioFormat format{48000, 2};
    std::optional<AudioFormat> inputFormat;
    std::optional<AudioError> startError;
    std::vector<std::shared_ptr<Capture>> capturing;
    int sessionsMade = 0;
    int tapsInstalled = 0;
    std::atomic<std::size_t> blocksDelivered{0};
};

namespace {

class SimSession final : public AudioInput {
public:
    explicit SimSession(std::shared_ptr<SimAudioInput::State> state) : m_state(std::move(state)) {
        std::lock_guard lock(m_state->mutex);
        m_format = m_state->format;
        ++m_state->sessionsMade;
    }

    ~SimSession() override {
        removeTap();
        stop();
    }

    AudioFormat outputFormat() const override { return m_format; }

    AudioFormat inputFormat() const override {
        std::lock_guard lock(m_state->mutex);
        return m_state->inputFormat.value_or(m_state->format);
    }

    void installTap(int bufferFrames, Tap tap) override {
        bool added = false;
        {
            std::lock_guard lock(m_capture->mutex);
            added = !m_capture->tap;
            m_capture->tap = std::move(tap);
            m_capture->bufferFrames = std::max(1, bufferFrames);
        }
        if (added) {
            std::lock_guard lock(m_state->mutex);
            ++m_state->tapsInstalled;
        }
    }

    void removeTap() override {
        Tap dropped;
        {
            std::unique_lock lock(m_capture->mutex);
            // no new call starts once the tap is gone; one in progress is waited for
            dropped = std::exchange(m_capture->tap, {});
            m_capture->changed.wait(lock, [&] { return !m_capture->delivering; });
        }
        if (dropped) {
            std::lock_guard lock(m_state->mutex);
            --m_state->tapsInstalled;
        }
    }

    void start() override {
        if (m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->startError)
                throw *m_state->startError;
        }
        {
            std::lock_guard lock(m_capture->mutex);
            m_capture->channels = m_format.channelCount;
            m_capture->stopping = false;
        }
        m_thread = std::thread([capture = m_capture, state = m_state] { run(*capture, *state); });
        std::lock_guard lock(m_state->mutex);
        m_state->capturing.push_back(m_capture);
    }

    void stop() override {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_state->mutex);
            std::erase(m_state->capturing, m_capture);
        }
        {
            std::lock_guard lock(m_capture->mutex);
            m_capture->stopping = true;
            m_capture->queue.clear();
        }
        m_capture->changed.notify_all();
        m_thread.join();
    }

private:
    static void run(Capture &capture, SimAudioInput::State &state) {
        std::unique_lock lock(capture.mutex);
        for (;;) {
            capture.changed.wait(lock, [&] { return capture.stopping || !capture.queue.empty(); });
            if (capture.stopping)
                return;
            std::vector<float> frames = std::move(capture.queue.front());
            capture.queue.pop_front();
            const int channels = capture.channels;
            const auto total = channels > 0 ? frames.size() / std::size_t(channels) : 0;
            for (std::size_t offset = 0; offset < total && !capture.stopping && capture.tap;) {
                const auto count = std::min<std::size_t>(std::size_t(capture.bufferFrames), total - offset);
                Tap tap = capture.tap;
                capture.delivering = true;
                lock.unlock();
                tap(AudioBlock{frames.data() + offset * std::size_t(channels), int(count), channels});
                tap = {}; // released before removeTap() can return
                state.blocksDelivered.fetch_add(1);
                lock.lock();
                capture.delivering = false;
                capture.changed.notify_all();
                offset += count;
            }
            capture.changed.notify_all();
        }
    }

    std::shared_ptr<SimAudioInput::State> m_state;
    std::shared_ptr<Capture> m_capture = std::make_shared<Capture>();
    AudioFormat m_format;
    std::thread m_thread;
};

} // namespace

SimAudioInput::SimAudioInput() : m_state(std::make_shared<State>()) {}

SimAudioInput::~SimAudioInput() = default;

void SimAudioInput::setFormat(AudioFormat format) {
    std::lock_guard lock(m_state->mutex);
    m_state->format = format;
}

AudioFormat SimAudioInput::format() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->format;
}

void SimAudioInput::setInputFormat(std::optional<AudioFormat> format) {
    std::lock_guard lock(m_state->mutex);
    m_state->inputFormat = format;
}

void SimAudioInput::setStartError(std::optional<AudioError> error) {
    std::lock_guard lock(m_state->mutex);
    m_state->startError = std::move(error);
}

AudioInputFactory SimAudioInput::factory() const {
    return [state = m_state]() -> std::unique_ptr<AudioInput> { return std::make_unique<SimSession>(state); };
}

bool SimAudioInput::feed(std::vector<float> interleaved) const {
    std::vector<std::shared_ptr<Capture>> capturing;
    {
        std::lock_guard lock(m_state->mutex);
        capturing = m_state->capturing;
    }
    bool taken = false;
    for (std::size_t i = 0; i < capturing.size(); ++i) {
        Capture &capture = *capturing[i];
        {
            std::lock_guard lock(capture.mutex);
            if (capture.stopping || !capture.tap)
                continue;
            // the last session takes the buffer itself, the others a copy
            capture.queue.push_back(i + 1 == capturing.size() ? std::move(interleaved) : interleaved);
            taken = true;
        }
        capture.changed.notify_all();
    }
    return taken;
}

bool SimAudioInput::waitUntilDelivered(std::chrono::milliseconds timeout) const {
    std::vector<std::shared_ptr<Capture>> capturing;
    {
        std::lock_guard lock(m_state->mutex);
        capturing = m_state->capturing;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const auto &capture : capturing) {
        std::unique_lock lock(capture->mutex);
        if (!capture->changed.wait_until(lock, deadline, [&] { return capture->stopping || capture->idle(); }))
            return false;
    }
    return true;
}

bool SimAudioInput::isCapturing() const {
    std::lock_guard lock(m_state->mutex);
    return !m_state->capturing.empty();
}

int SimAudioInput::sessionsMade() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->sessionsMade;
}

int SimAudioInput::tapsInstalled() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->tapsInstalled;
}

std::size_t SimAudioInput::blocksDelivered() const { return m_state->blocksDelivered.load(); }
