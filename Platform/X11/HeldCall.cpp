#include "Platform/X11/HeldCall.h"

#include <QCoreApplication>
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
            // never from inside its own signal: that only queues the resumption
            delete std::exchange(c->watcher, nullptr);
        });
        QObject::connect(c->watcher, &QDBusPendingCallWatcher::finished, c->watcher,
                         [c, held = waits.watch()](QDBusPendingCallWatcher *watcher) {
                             c->cancelTimer();
                             c->answer = watcher->reply();
                             // resumed from the event loop, outside the watcher's signal (the
                             // watcher goes when the wait ends)
                             QMetaObject::invokeMethod(
                                 QCoreApplication::instance(),
                                 [c, held] {
                                     if (held && c->waits->release(c->id))
                                         c->handle.resume();
                                 },
                                 Qt::QueuedConnection);
                         });
        c->timer = waits.clock().schedule(limit, [c] {
            c->timer = 0;
            if (c->waits->release(c->id))
                c->handle.resume();
        });
    }
    std::optional<QDBusMessage> await_resume() {
        delete std::exchange(call->watcher, nullptr);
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
