#pragma once

#include "Base/Clock.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>

#include <optional>

// Sends `message` on `connection` and awaits its answer (a reply or an error) for at most `limit`
// on the holder's clock: none when the limit came first or the holder ended its waits, and at
// once when it had already. A caller gone early leaves no frame waiting on the bus: QtDBus keeps
// the call until its own time-out, `busTimeout` in whole milliseconds (a little beyond `limit`, so
// our deadline decides), and drops its answer. Main thread only.
QCoro::Task<std::optional<QDBusMessage>> heldCall(HeldWaits &waits, QDBusConnection connection, QDBusMessage message,
                                                  Clock::Duration limit, Clock::Duration busTimeout);
