#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace Testing {

struct Unit {};

// The state of a task started by start(): whether it has finished, and with what.
template <typename T> class Started {
public:
    using Value = std::conditional_t<std::is_void_v<T>, Unit, T>;

    bool done() const { return m_state->done; }
    bool failed() const { return m_state->done && m_state->error; }
    // The result; rethrows what the task threw. Only once done().
    Value &result() {
        if (!m_state->done)
            throw std::logic_error("task has not finished");
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return *m_state->value;
    }
    std::exception_ptr error() const { return m_state->error; }

    struct State {
        bool done = false;
        std::optional<Value> value;
        std::exception_ptr error;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

namespace detail {
template <typename T> QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<typename Started<T>::State> state) {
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
    state->done = true;
}
} // namespace detail

// Starts a task and returns at its first suspension; the test then moves a manual clock or
// pumps events and checks done()/result().
template <typename T> Started<T> start(QCoro::Task<T> task) {
    Started<T> started;
    detail::drive<T>(std::move(task), started.m_state);
    return started;
}

// Processes posted events and socket activity until `pred` holds or `timeout` passes.
template <typename Pred> bool waitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!pred()) {
        if (elapsed.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The result of a task that must end at once, without time passing or events (a read of the
// simulated desktop). Throws std::logic_error when it is still running.
template <typename T> typename Started<T>::Value resultNow(QCoro::Task<T> task) {
    auto started = start(std::move(task));
    if (!started.done())
        throw std::logic_error("the task did not end at once");
    return std::move(started.result());
}

// Runs a task to completion on a nested event loop (for tasks driven by real I/O, such as a
// local test server). Throws std::runtime_error when it does not finish within `timeout`.
template <typename T>
typename Started<T>::Value runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto started = start(std::move(task));
    if (!waitUntil([&] { return started.done(); }, timeout))
        throw std::runtime_error("task did not finish in time");
    return std::move(started.result());
}

} // namespace Testing
