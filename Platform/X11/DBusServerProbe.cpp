#include "Platform/X11/DBusServerProbe.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusError>
#include <QSocketNotifier>
#include <QStringList>

#include <coroutine>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct Endpoint {
    QByteArray name;
    bool abstract = false;
};

// The unix socket of the first address; none with `other` set when it is of another kind.
std::optional<Endpoint> unixEndpoint(const QString &address, bool &other) {
    other = false;
    for (const QString &entry : address.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(u':');
        if (colon < 0)
            continue;
        if (entry.first(colon) == u"unix"_s) {
            for (const QString &pair : entry.mid(colon + 1).split(u',', Qt::SkipEmptyParts)) {
                const qsizetype equals = pair.indexOf(u'=');
                if (equals < 0)
                    continue;
                const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(equals + 1).toUtf8());
                if (pair.first(equals) == u"path"_s)
                    return Endpoint{value, false};
                if (pair.first(equals) == u"abstract"_s)
                    return Endpoint{value, true};
            }
        }
        other = true;
        return std::nullopt;
    }
    return std::nullopt;
}

struct Wait {
    HeldWaits *waits = nullptr;
    HeldWaits::Id id = 0;
    std::coroutine_handle<> waiter;
    QSocketNotifier *notifier = nullptr;
    Clock::TimerId timer = 0;
    Lifetime::Watch clockAlive;
    bool readable = false;

    void cancelTimer() {
        if (timer && clockAlive)
            waits->clock().cancel(timer);
        timer = 0;
    }
};

// Resumes when `fd` has something to read (true), after `limit` or when the holder ends its waits
// (false), whichever comes first.
struct Readable {
    HeldWaits &waits;
    int fd;
    Clock::Duration limit;
    std::shared_ptr<Wait> wait = std::make_shared<Wait>();

    bool await_ready() const noexcept { return waits.ended(); }
    void await_suspend(std::coroutine_handle<> handle) {
        const std::shared_ptr<Wait> w = wait;
        w->waits = &waits;
        w->waiter = handle;
        w->clockAlive = waits.clock().watch();
        w->notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
        w->id = waits.hold(handle, [w] {
            w->cancelTimer();
            w->readable = false;
            // never from inside its own signal: that only queues the resumption
            delete std::exchange(w->notifier, nullptr);
        });
        QObject::connect(w->notifier, &QSocketNotifier::activated, w->notifier, [w, held = waits.watch()] {
            w->cancelTimer();
            w->readable = true;
            w->notifier->setEnabled(false);
            // resumed from the event loop, outside the notifier's own signal
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [w, held] {
                    if (held && w->waits->release(w->id))
                        w->waiter.resume();
                },
                Qt::QueuedConnection);
        });
        w->timer = waits.clock().schedule(limit, [w] {
            w->timer = 0;
            if (w->waits->release(w->id))
                w->waiter.resume();
        });
    }
    bool await_resume() {
        delete std::exchange(wait->notifier, nullptr);
        return wait->readable;
    }
};

} // namespace

QCoro::Task<bool> dbusServerAnswers(HeldWaits &waits, QString address, Clock::Duration limit) {
    bool other = false;
    const std::optional<Endpoint> endpoint = unixEndpoint(address, other);
    if (!endpoint)
        co_return other;
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const std::size_t offset = endpoint->abstract ? 1 : 0; // an abstract name starts with a NUL
    if (endpoint->name.isEmpty() || std::size_t(endpoint->name.size()) + offset >= sizeof(where.sun_path))
        co_return false;
    std::memcpy(where.sun_path + offset, endpoint->name.constData(), std::size_t(endpoint->name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + std::size_t(endpoint->name.size()) +
                                  (endpoint->abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        co_return false;
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } const closing{fd};
    // A local socket connects at once, or not at all (nobody listens, or its queue is full).
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&where), length) != 0)
        co_return false;
    const QByteArray hello =
        QByteArray("\0AUTH EXTERNAL ", 15) + QByteArray::number(qulonglong(::getuid())).toHex() + "\r\n";
    if (::send(fd, hello.constData(), std::size_t(hello.size()), MSG_NOSIGNAL | MSG_DONTWAIT) != hello.size())
        co_return false;
    Readable readable{waits, fd, limit};
    if (!co_await readable)
        co_return false;
    char answer[64];
    co_return ::recv(fd, answer, sizeof answer, MSG_DONTWAIT) > 0;
}

QCoro::Task<BusConnection> connectWhenAnswering(HeldWaits &waits, QString address, QString name,
                                                Clock::Duration limit) {
    if (!co_await dbusServerAnswers(waits, address, limit))
        co_return BusConnection{std::nullopt, u"does not answer"_s};
    QDBusConnection connection = QDBusConnection::connectToBus(address, name);
    if (!connection.isConnected()) {
        const QString error = connection.lastError().name();
        QDBusConnection::disconnectFromBus(name);
        co_return BusConnection{std::nullopt, u"refused the connection (%1)"_s.arg(error)};
    }
    co_return BusConnection{std::move(connection), {}};
}
