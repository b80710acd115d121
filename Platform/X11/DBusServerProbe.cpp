#include "Platform/X11/DBusServerProbe.h"

#include <QByteArray>
#include <QCoreApplication>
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
    std::coroutine_handle<> waiter;
    QSocketNotifier *notifier = nullptr;
    Clock::TimerId timer = 0;
    bool ended = false;
    bool readable = false;
};

// Resumes when `fd` has something to read (true) or after `limit` (false), whichever comes first.
struct Readable {
    Clock &clock;
    int fd;
    Clock::Duration limit;
    std::shared_ptr<Wait> wait = std::make_shared<Wait>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        wait->waiter = handle;
        wait->notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
        Clock *const c = &clock;
        const auto end = [w = wait, c](bool readable) {
            if (w->ended)
                return;
            w->ended = true;
            w->readable = readable;
            if (w->timer)
                c->cancel(std::exchange(w->timer, 0));
            w->notifier->setEnabled(false);
            // resumed from the event loop, outside the notifier's own signal
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter = w->waiter] { waiter.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(wait->notifier, &QSocketNotifier::activated, wait->notifier, [end] { end(true); });
        wait->timer = clock.schedule(limit, [end, w = wait] {
            w->timer = 0;
            end(false);
        });
    }
    bool await_resume() {
        delete std::exchange(wait->notifier, nullptr);
        return wait->readable;
    }
};

} // namespace

QCoro::Task<bool> dbusServerAnswers(Clock &clock, QString address, Clock::Duration limit) {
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
    Readable readable{clock, fd, limit};
    if (!co_await readable)
        co_return false;
    char answer[64];
    co_return ::recv(fd, answer, sizeof answer, MSG_DONTWAIT) > 0;
}
