#pragma once

#include "Base/Clock.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

// Awaits a task for at most `limit` on the clock: its value, or none when the limit came first.
// For calls to other programs that have no timeout or cancel of their own (a keyring job, a
// D-Bus call to a peer that may never answer). The task runs on to its end either way, and what
// it ends with after the limit is dropped; an exception it ends with in time is passed on.
//
// Main thread only, like the clock. A task that is already done does not suspend.
template <typename T>
QCoro::Task<std::optional<T>> withDeadline(Clock &clock, Clock::Duration limit, QCoro::Task<T> task);

namespace DeadlineDetail {

template <typename T> struct State {
    bool done = false;     // the task ended (in time or not)
    bool timedOut = false; // the limit came first: the waiter was resumed with none
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    Clock *clock = nullptr;
    Lifetime::Watch clockAlive;
    Clock::TimerId timer = 0;
};

template <typename T> QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State<T>> state) {
    try {
        state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->timedOut)
        co_return;
    // (a clock that went took its timers with it)
    if (state->timer && state->clockAlive)
        state->clock->cancel(std::exchange(state->timer, 0));
    if (const std::coroutine_handle<> waiter = std::exchange(state->waiter, {}))
        waiter.resume();
}

template <typename T> struct Awaiter {
    Awaiter(std::shared_ptr<State<T>> shared, Clock::Duration within) : state(std::move(shared)), limit(within) {}

    std::shared_ptr<State<T>> state;
    Clock::Duration limit;

    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) const {
        state->waiter = handle;
        state->timer = state->clock->schedule(limit, [weak = std::weak_ptr<State<T>>(state)] {
            const std::shared_ptr<State<T>> s = weak.lock();
            if (!s || s->done)
                return;
            s->timer = 0;
            s->timedOut = true;
            if (const std::coroutine_handle<> waiter = std::exchange(s->waiter, {}))
                waiter.resume();
        });
    }
    std::optional<T> await_resume() const {
        if (state->timedOut)
            return std::nullopt;
        if (state->error)
            std::rethrow_exception(state->error);
        return std::move(state->value);
    }
};

} // namespace DeadlineDetail

template <typename T>
QCoro::Task<std::optional<T>> withDeadline(Clock &clock, Clock::Duration limit, QCoro::Task<T> task) {
    auto state = std::make_shared<DeadlineDetail::State<T>>();
    state->clock = &clock;
    state->clockAlive = clock.watch();
    // runs at once up to its first suspension, and on by itself after that
    DeadlineDetail::drive(std::move(task), state);
    // (named, not braced inside the co_await: g++ 12 mishandles that)
    const DeadlineDetail::Awaiter<T> awaiter(state, limit);
    std::optional<T> result = co_await awaiter;
    co_return result;
}
