#pragma once

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A task whose result many may await. A QCoro::Task can be awaited once; a SharedTask starts
// one (QCoro tasks run at once, up to their first suspension) and keeps what it ends with, its
// value or its exception, for every coroutine that awaits it, before or after the end.
//
// Copies share one state. Waiters resume in the order they began waiting, on the thread the task
// ends on (the main thread: everything that awaits here runs there). The state lives while the
// task runs or anyone waits, so the last copy may be dropped meanwhile.
template <typename T> class SharedTask {
    struct Nothing {};
    using Stored = std::conditional_t<std::is_void_v<T>, Nothing, T>;

    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;

        void finish() {
            done = true;
            // a waiter may begin another wait on a finished state: it no longer suspends, so the
            // list taken here is the whole of it
            const std::vector<std::coroutine_handle<>> resuming = std::exchange(waiters, {});
            for (std::coroutine_handle<> handle : resuming)
                handle.resume();
        }
    };

public:
    explicit SharedTask(QCoro::Task<T> task) : m_state(std::make_shared<State>()) { drive(std::move(task), m_state); }

    bool isDone() const { return m_state->done; }
    bool failed() const { return m_state->done && m_state->error; }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() const {
                if (state->error)
                    std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<T>)
                    return *state->value;
            }
        };
        return Awaiter{m_state};
    }

private:
    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value.emplace();
            } else {
                state->value.emplace(co_await std::move(task));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finish();
    }

    std::shared_ptr<State> m_state;
};
