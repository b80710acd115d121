#pragma once

#include "Base/Clock.h"

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace Testing {

// How a scripted call ends: with a value, with an error, or held back until the test releases it.
template <typename T> struct Answer {
    std::optional<T> value;
    std::exception_ptr error;
    bool held = false;

    static Answer with(T v) { return {std::move(v), nullptr, false}; }
    template <typename E> static Answer failing(E e) {
        return {std::nullopt, std::make_exception_ptr(std::move(e)), false};
    }
    // The same answer, given only once released.
    Answer heldBack() const {
        Answer copy = *this;
        copy.held = true;
        return copy;
    }
};

// One call waiting for its answer. The call's coroutine awaits it; the answer arrives on a clock
// turn, never inside the call itself.
template <typename T> class PendingAnswer {
public:
    using AnswerType = Answer<T>;

    explicit PendingAnswer(Answer<T> answer) : m_answer(std::move(answer)) {}

    // Delivers on the clock's next turn (a zero-delay timer).
    static void deliverSoon(Clock &clock, const std::shared_ptr<PendingAnswer> &pending) {
        clock.schedule(Clock::Duration::zero(), [pending] { pending->deliver(); });
    }
    void replaceAnswer(Answer<T> answer) { m_answer = std::move(answer); }

    auto operator co_await() {
        struct Awaiter {
            PendingAnswer &pending;
            bool await_ready() const noexcept { return pending.m_delivered; }
            void await_suspend(std::coroutine_handle<> handle) { pending.m_waiter = handle; }
            T await_resume() const {
                if (pending.m_answer.error)
                    std::rethrow_exception(pending.m_answer.error);
                return *pending.m_answer.value;
            }
        };
        return Awaiter{*this};
    }

private:
    void deliver() {
        m_delivered = true;
        if (m_waiter)
            std::exchange(m_waiter, {}).resume();
    }

    Answer<T> m_answer;
    bool m_delivered = false;
    std::coroutine_handle<> m_waiter;
};

// The next scripted answer: the queued ones first, then the standing one.
template <typename T> Answer<T> nextAnswer(std::deque<Answer<T>> &queued, const Answer<T> &standing) {
    if (queued.empty())
        return standing;
    // Field by field: g++ -O2 cannot tell that a moved std::optional<QString> was engaged and
    // warns (-Wmaybe-uninitialized) about the whole-record move.
    Answer<T> &front = queued.front();
    Answer<T> next{std::nullopt, std::move(front.error), front.held};
    if (front.value)
        next.value.emplace(std::move(*front.value));
    queued.pop_front();
    return next;
}

} // namespace Testing
