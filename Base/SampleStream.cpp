#include "Base/SampleStream.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <mutex>
#include <utility>

struct SampleStream::State {
    mutable std::mutex mutex;
    std::deque<Block> queue;
    bool closed = false;
    std::coroutine_handle<> waiter;

    std::optional<Block> popFront() {
        std::lock_guard lock(mutex);
        if (queue.empty())
            return std::nullopt;
        Block block = std::move(queue.front());
        queue.pop_front();
        return block;
    }
};

namespace {

// The consumer always resumes from the main event loop, never inside the producer's call:
// the producer may be the audio thread, and resuming inline would run the consumer there.
void resumeOnMainThread(std::coroutine_handle<> handle) {
    auto *app = QCoreApplication::instance();
    Q_ASSERT(app);
    QMetaObject::invokeMethod(
        app, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace

SampleStream::SampleStream() : m_state(std::make_shared<State>()) {}

bool SampleStream::yield(Block block) const {
    std::coroutine_handle<> waiter;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closed)
            return false;
        m_state->queue.push_back(std::move(block));
        waiter = std::exchange(m_state->waiter, {});
    }
    if (waiter)
        resumeOnMainThread(waiter);
    return true;
}

void SampleStream::close() const {
    std::coroutine_handle<> waiter;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
        waiter = std::exchange(m_state->waiter, {});
    }
    if (waiter)
        resumeOnMainThread(waiter);
}

void SampleStream::cancel() const {
    std::coroutine_handle<> waiter;
    std::deque<Block> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
        dropped.swap(m_state->queue);
        waiter = std::exchange(m_state->waiter, {});
    }
    if (waiter)
        resumeOnMainThread(waiter);
}

bool SampleStream::isClosed() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->closed;
}

std::size_t SampleStream::pendingBlocks() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->queue.size();
}

std::optional<SampleStream::Block> SampleStream::tryNext() const { return m_state->popFront(); }

SampleStream::Next SampleStream::next() const { return Next(m_state); }

bool SampleStream::Next::await_suspend(std::coroutine_handle<> handle) const {
    // Decided under the lock so a block yielded between the check and the suspension still
    // wakes this consumer.
    std::lock_guard lock(m_state->mutex);
    if (!m_state->queue.empty() || m_state->closed)
        return false;
    Q_ASSERT(!m_state->waiter);
    m_state->waiter = handle;
    return true;
}

std::optional<SampleStream::Block> SampleStream::Next::await_resume() const { return m_state->popFront(); }
