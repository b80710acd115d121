#pragma once

#include <coroutine>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// Carries blocks of audio samples from the audio thread to one consumer on the main thread.
// The producer yields from any thread and closes the stream when it has nothing more; the
// consumer reads block by block with `co_await stream.next()`, which resumes on the main thread
// and gives nothing once the stream is closed and drained (or cancelled). The queue is
// unbounded: every block yielded stays until it is read, so audio recorded before the consumer
// starts is not lost. Copies share one stream, so the producer's callback can hold its own.
class SampleStream {
    struct State;

public:
    using Block = std::vector<float>;

    SampleStream();

    // Queues a block (any thread). Returns false and drops it once the stream is closed or cancelled.
    bool yield(Block block) const;
    // No more blocks will come (any thread); those already queued are still read.
    void close() const;
    // Ends the stream at once (any thread): queued blocks are dropped, further yields refused, and
    // a consumer waiting in next() resumes with nothing.
    void cancel() const;

    bool isClosed() const;
    std::size_t pendingBlocks() const;

    // The next block without waiting: nothing when none is queued right now.
    std::optional<Block> tryNext() const;

    class Next;
    // Awaits the next block on the main thread; nothing when the stream has ended. One consumer
    // at a time: a second next() awaited while one waits is a programming error.
    Next next() const;

    class Next {
    public:
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle) const;
        std::optional<Block> await_resume() const;

    private:
        friend class SampleStream;
        explicit Next(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

private:
    std::shared_ptr<State> m_state;
};
