#pragma once

#include "Base/Clock.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <optional>

// Whether the D-Bus server at `address` takes a new client now, asked without blocking.
//
// QtDBus makes a connection to a bus by address in one blocking call (the socket, the
// authentication and the bus's Hello, with libdbus's 25 s time-out), and a bus daemon that is
// stopped still accepts the socket: the call would hold the event loop until that time-out. So
// before it, the server's socket is opened here, the authentication's first line sent, and the
// answer awaited on the holder's clock within `limit` (false when the holder ends its waits
// first); the socket is closed again at once. A server that answers is connected to right after,
// and the blocking call then costs a few round trips to a server that has just shown it is there.
//
// Unix sockets (path= and abstract=) are probed; an address of another transport answers true
// (left to QtDBus). Main thread only.
QCoro::Task<bool> dbusServerAnswers(HeldWaits &waits, QString address, Clock::Duration limit);

// A connection named `name` to the bus at `address`, made only once the bus answered the probe
// above within `limit` (a connection of that name already open is taken as it is). None when the
// bus didn't answer or QtDBus couldn't connect, with `failure` saying which, for the log.
struct BusConnection {
    std::optional<QDBusConnection> connection;
    QString failure; // "does not answer", or "refused the connection (<QtDBus's error>)"
};
QCoro::Task<BusConnection> connectWhenAnswering(HeldWaits &waits, QString address, QString name, Clock::Duration limit);
