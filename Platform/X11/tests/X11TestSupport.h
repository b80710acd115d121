#pragma once

#include "Base/Clock.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Desktop.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/Desktop/PrivateDesktop.h"
#include "Testing/Desktop/SharedDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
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

// The longest gap between the fires of a 50 ms timer while it runs.
class LoopWatch {
public:
    LoopWatch() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_elapsed.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_elapsed.start();
        m_timer.start(50);
    }
    qint64 longestGapMs() const { return std::max(m_longest, m_elapsed.elapsed() - m_last); }

private:
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The backend's own connection to the private display; a failure to open fails the test, with why.
inline std::unique_ptr<X11Connection> openBackendConnection(Testing::PrivateDesktop &desktop) {
    QString error;
    std::unique_ptr<X11Connection> connection = X11Connection::open(desktop.display(), &error);
    EXPECT_TRUE(connection) << error.toStdString();
    return connection;
}

// Starts the GTK helper, activates it and focuses its entry: the user is typing somewhere. A step
// that fails fails the test and answers null.
inline std::unique_ptr<Testing::FieldsClient> userTypingInGtk(Testing::PrivateDesktop &desktop,
                                                              Testing::FakeUser &user) {
    std::unique_ptr<Testing::FieldsClient> gtk = desktop.startGtkFields();
    EXPECT_TRUE(gtk) << desktop.lastError().toStdString();
    if (!gtk)
        return nullptr;
    const bool active = user.activate(gtk->window());
    EXPECT_TRUE(active);
    const bool focused = active && gtk->focus(QStringLiteral("entry"));
    EXPECT_TRUE(focused);
    return focused ? std::move(gtk) : nullptr;
}

// The real backend on the private desktop, with FakeUser as the user. A suite that builds on it
// returns from its own SetUp when this one skipped or failed.
class X11BackendTest : public Testing::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        QString error;
        m_desktop = X11Desktop::create(Clock::system(), &error);
        ASSERT_TRUE(m_desktop) << error.toStdString();
        m_user = std::make_unique<Testing::FakeUser>(desktop().display());
        ASSERT_TRUE(m_user->isConnected());
    }
    void TearDown() override {
        m_user.reset();
        m_desktop.reset();
    }

    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<Testing::FakeUser> m_user;
};
