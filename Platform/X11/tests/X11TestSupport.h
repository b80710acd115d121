#pragma once

#include "Platform/X11/X11Connection.h"
#include "Testing/Desktop/PrivateDesktop.h"
#include "Testing/Desktop/SharedDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Runs the event loop as the application does, sleeping between events, until `done` holds or
// `timeoutMs` passes; answers whether it holds. A 10 ms tick wakes it to look again.
inline bool processEventsUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The backend's own connection to the private display; a failure to open fails the test, with why.
inline std::unique_ptr<X11Connection> openBackendConnection(Testing::PrivateDesktop &desktop) {
    QString error;
    std::unique_ptr<X11Connection> connection = X11Connection::open(desktop.display(), &error);
    EXPECT_TRUE(connection) << error.toStdString();
    return connection;
}
