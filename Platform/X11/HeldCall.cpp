#include "Platform/X11/HeldCall.h"

#include <QDBusPendingCallWatcher>

#include <coroutine>
#include <memory>
#include <utility>

namespace {

struct Call {
    HeldWaits *waits = nullptr;
    HeldWaits::Id id = 0;
    std::coroutine_handle<> handle;
    QDBusPendingCallWatcher *watcher = nullptr;
    Clock::TimerId timer = 0;
    Lifetime::Watch clockAlive;
    std::optional<QDBusMessage> answer;

    void cancelTimer() {
        if (timer && clockAlive)
            waits->clock().cancel(timer);
        timer = 0;
    }
};

struct Answer {
    HeldWaits &waits;
    QDBusConnection connection;
    QDBusMessage message;
    Clock::Duration limit;
    Clock::Duration busTimeout;
    std::shared_ptr<Call> call = std::make_shared<Call>();

    bool await_ready() const noexcept { return waits.ended(); }
    void await_suspend(std::coroutine_handle<> handle) {
        const std::shared_ptr<Call> c = call;
        c->waits = &waits;
        c->handle = handle;
        c->clockAlive = waits.clock().watch();
        c->watcher = new QDBusPendingCallWatcher(connection.asyncCall(message, Clock::toMilliseconds(busTimeout)));
        c->id = waits.hold(handle, [c] {
            c->cancelTimer();
            c->answer.reset();
            // the holder may end its waits from inside another watcher's signal, never this one's
            delete std::exchange(c->watcher, nullptr);
        });
        // Resumed right from the watcher's signal: a hop through the event loop per answer costs
        // a loop turn each, and a caller reading several answers in a row waits for every turn.
        // The watcher goes from the event loop then (await_resume), never inside its own signal.
        QObject::connect(c->watcher, &QDBusPendingCallWatcher::finished, c->watcher,
                         [c, held = waits.watch()](QDBusPendingCallWatcher *watcher) {
                             c->cancelTimer();
                             c->answer = watcher->reply();
                             if (held && c->waits->release(c->id))
                                 c->handle.resume();
                         });
        c->timer = waits.clock().schedule(limit, [c] {
            c->timer = 0;
            if (c->waits->release(c->id))
                c->handle.resume();
        });
    }
    std::optional<QDBusMessage> await_resume() {
        if (QDBusPendingCallWatcher *const watcher = std::exchange(call->watcher, nullptr))
            watcher->deleteLater();
        return std::move(call->answer);
    }
};

} // namespace

QCoro::Task<std::optional<QDBusMessage>> heldCall(HeldWaits &waits, QDBusConnection connection, QDBusMessage message,
                                                  Clock::Duration limit, Clock::Duration busTimeout) {
    // (named, not a temporary inside the co_await: g++ 12 mishandles that)
    Answer answer{waits, std::move(connection), std::move(message), limit, busTimeout};
    co_return co_await answer;
}
