#pragma once

#include "Base/Diagnostics.h"
#include "Base/UserFacingError.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <type_traits>
#include <utility>

// The one way to start a task that nobody awaits. QCoro tasks run at once, up to their first
// suspension; the frame started here holds the task until it ends and then frees itself, so the
// event loop drives it to its end whatever happens to the caller. Going away first stops nothing:
// a task that uses its object checks its own Lifetime::Watch after each co_await. An exception it
// ends with is written to the diagnostics log, never dropped unseen.
//
// `then` gets the result (nothing for a void task) only while `context` is still alive, like
// a Qt connection's receiver; the task itself runs on either way. Main thread only.
namespace Detached {

template <typename T, typename Then> QCoro::Task<> run(QCoro::Task<T> task, QPointer<QObject> context, Then then) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (context)
                then();
        } else {
            T value = co_await std::move(task);
            if (context)
                then(std::move(value));
        }
    } catch (const std::exception &error) {
        Diagnostics::write(QStringLiteral("A task nobody awaited failed: ") + UserFacingError::detailOf(error));
    } catch (...) {
        Diagnostics::write(QStringLiteral("A task nobody awaited failed with an unknown exception"));
    }
}

} // namespace Detached

template <typename T> void startDetached(QCoro::Task<T> task) {
    if constexpr (std::is_void_v<T>)
        Detached::run(std::move(task), QPointer<QObject>(), [] {});
    else
        Detached::run(std::move(task), QPointer<QObject>(), [](T) {});
}

template <typename T, typename Then> void startDetached(QCoro::Task<T> task, QObject *context, Then then) {
    Detached::run(std::move(task), QPointer<QObject>(context), std::move(then));
}
