#pragma once

#include "Testing/Desktop/PrivateDesktop.h"
#include "Testing/Desktop/SharedDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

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
