#include "Tavlo/System/CallbackForwarder.h"

#include "Base/Clock.h"
#include "Base/PrivateFolders.h"

#include "Tavlo/System/Log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// How long a starting instance waits for the one already running, and for the start-up lock.
constexpr Clock::Duration waitLimit = Clock::milliseconds(2000);

enum class Delivery { noListener, sent, notSent, unknown, otherUser };

// The socket is the user's only, but a peer that isn't this user is refused all the same (on
// either end: a listener reports the user that made it listen).
bool peerIsThisUser(const QLocalSocket &socket) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == geteuid();
}

Delivery deliver(const QString &path, const QString &message) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(Clock::toMilliseconds(waitLimit))) {
        switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError:
        case QLocalSocket::ConnectionRefusedError:
            return Delivery::noListener;
        default:
            return Delivery::unknown; // someone may be there: never take the socket from them
        }
    }
    // Where the path is in a shared folder, another user may listen there first: the callback
    // carries a one-time code, so nothing goes to a listener that isn't this user.
    if (!peerIsThisUser(socket)) {
        socket.abort();
        return Delivery::otherUser;
    }
    socket.write(message.toUtf8() + '\n');
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(Clock::toMilliseconds(waitLimit))) {
    }
    const bool whole = socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(Clock::toMilliseconds(waitLimit));
    return whole ? Delivery::sent : Delivery::notSent;
}

// A folder of this user alone: a real folder (not a link), owned by the user, that nobody else
// may write to.
bool isPrivateFolder(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The start-up lock: an advisory lock on a regular file of this user, opened without following a
// link and without blocking (a FIFO there would hang the open), and waited for no longer than
// `waitLimit`. Anything else there is refused with one log line and start-up goes on.
class StartupLock {
public:
    explicit StartupLock(const QString &path) {
        const QByteArray name = QFile::encodeName(path);
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            refuse(path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        struct stat info {};
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
            refuse(path, QStringLiteral("not a file of this user"));
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                refuse(path, QStringLiteral("still held by another start"));
                return;
            }
            ::usleep(10000);
        }
    }
    ~StartupLock() {
        if (m_fd >= 0)
            ::close(m_fd); // also releases the lock
    }
    StartupLock(const StartupLock &) = delete;
    StartupLock &operator=(const StartupLock &) = delete;

private:
    void refuse(const QString &path, const QString &why) {
        Log::write(QStringLiteral("single instance: no start-up lock at ") + path + QStringLiteral(" (") + why +
                   QStringLiteral("); going on without"));
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
};

} // namespace

// One peer's connection: it has `connectionTimeout` to send one line.
class CallbackForwarder::Connection : public QObject {
public:
    Connection(QLocalSocket *socket, CallbackForwarder *owner) : QObject(owner), socket(socket) {
        socket->setParent(this);
    }

    void close() {
        if (closed)
            return;
        closed = true;
        timer.cancel();
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        deleteLater();
    }

    QLocalSocket *socket;
    QByteArray buffer;
    ScheduledTimer timer;
    bool closed = false;
};

CallbackForwarder::CallbackForwarder(QString socketPath, Clock &clock, QObject *parent)
    : QObject(parent), m_path(std::move(socketPath)), m_clock(clock), m_server(new QLocalServer(this)) {
    connect(m_server, &QLocalServer::newConnection, this, &CallbackForwarder::accept);
}

CallbackForwarder::~CallbackForwarder() {
    if (m_server->isListening())
        m_server->close(); // also removes the socket file
}

QString CallbackForwarder::defaultSocketPath() {
    // Only a folder no other user can create things in: there another user could plant the
    // socket or its lock first. Never the shared temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder;
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) {
        folder = runtime;
    } else {
        folder = Log::folderPath(); // under the user's home: $XDG_STATE_HOME/Tavlo
        makePrivateFolders(folder);
        if (!isPrivateFolder(folder)) {
            Log::write(QStringLiteral("single instance: ") + folder +
                       QStringLiteral(" is not a folder of this user only; going on without"));
            return QString();
        }
    }
    return folder + QStringLiteral("/tavlo-%1.socket").arg(geteuid());
}

bool CallbackForwarder::isListening() const { return m_server->isListening(); }

CallbackForwarder::Start CallbackForwarder::start(const QStringList &arguments) {
    if (m_server->isListening())
        return Start::listening;
    const std::optional<QUrl> url = callbackIn(arguments);
    const QString message = url ? url->toString(QUrl::FullyEncoded) : QString();

    if (m_path.isEmpty())
        return Start::failed; // no private folder for the socket (already logged)

    // Two instances starting at once must not both decide that nobody listens.
    const StartupLock lock(m_path + QStringLiteral(".lock"));

    switch (deliver(m_path, message)) {
    case Delivery::sent:
        return Start::forwarded;
    case Delivery::notSent:
        Log::write(QStringLiteral("single instance: the running instance didn't take the message"));
        return Start::forwarded;
    case Delivery::unknown:
        Log::write(QStringLiteral("single instance: can't tell whether Tavlo already runs"));
        return Start::failed;
    case Delivery::otherUser:
        Log::write(QStringLiteral("single instance: another user listens at ") + m_path +
                   QStringLiteral("; going on without"));
        return Start::failed;
    case Delivery::noListener:
        break;
    }

    QLocalServer::removeServer(m_path); // left behind by an instance that ended without closing it
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        Log::write(QStringLiteral("single instance: can't listen: ") + m_server->errorString());
        return Start::failed;
    }
    return Start::listening;
}

std::optional<QUrl> CallbackForwarder::callbackURL(const QString &text) {
    if (text.isEmpty() || text.size() > maxURLLength)
        return std::nullopt;
    for (const QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c.isSpace() || c.category() == QChar::Other_Control)
            return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QStringLiteral("tavlo"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // measured as it goes over the socket, so the receiver's limit on the line is the same one
    if (url.toEncoded(QUrl::FullyEncoded).size() > maxURLLength)
        return std::nullopt;
    return url;
}

std::optional<QUrl> CallbackForwarder::callbackIn(const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (std::optional<QUrl> url = callbackURL(arguments[i]))
            return url;
    return std::nullopt;
}

std::optional<bool> CallbackForwarder::send(const QString &socketPath, const QString &message) {
    switch (deliver(socketPath, message)) {
    case Delivery::noListener:
        return std::nullopt;
    case Delivery::sent:
        return true;
    case Delivery::notSent:
    case Delivery::unknown:
    case Delivery::otherUser:
        break;
    }
    return false;
}

void CallbackForwarder::accept() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            Log::write(QStringLiteral("single instance: refused a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new Connection(socket, this);
        connection->timer.start(m_clock, connectionTimeout, [connection] { connection->close(); });
        connect(socket, &QLocalSocket::readyRead, connection, [this, connection] { read(connection); });
        connect(socket, &QLocalSocket::disconnected, connection, [this, connection] {
            read(connection); // what came just before the end
            connection->close();
        });
        read(connection); // it may have written everything before we got to it
    }
}

void CallbackForwarder::read(Connection *connection) {
    if (connection->closed)
        return;
    const qsizetype room = maxURLLength + 1 - connection->buffer.size();
    connection->buffer += connection->socket->read(room);
    const qsizetype end = connection->buffer.indexOf('\n');
    if (end >= 0) {
        const QByteArray line = connection->buffer.left(end);
        connection->close(); // one message per connection
        received(line);
    } else if (connection->buffer.size() > maxURLLength) {
        Log::write(QStringLiteral("single instance: refused an overlong message"));
        connection->close();
    }
}

void CallbackForwarder::received(const QByteArray &line) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(line);
    if (decoder.hasError()) {
        Log::write(QStringLiteral("single instance: refused a message that isn't text"));
        return;
    }
    // Handed on from the event loop: the receiver may do anything, even end this object.
    if (text.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { onReopen(); }, Qt::QueuedConnection);
        return;
    }
    const std::optional<QUrl> url = callbackURL(text);
    if (!url) {
        // (its text is not logged: a real callback carries a one-time code)
        Log::write(QStringLiteral("single instance: refused a message that isn't a tavlo: link"));
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, callback = *url] { onCallback(callback); }, Qt::QueuedConnection);
}
