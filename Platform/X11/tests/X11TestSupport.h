#pragma once

#include "Base/Clock.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Desktop.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/Desktop/PrivateDesktop.h"
#include "Testing/Desktop/SharedDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMargins>
#include <QRect>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <csignal>
#include <sys/types.h>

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
            ++m_fires;
        });
        m_elapsed.start();
        m_timer.start(50);
    }
    qint64 longestGapMs() const { return std::max(m_longest, m_elapsed.elapsed() - m_last); }
    int fires() const { return m_fires; }

private:
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_fires = 0;
};

// The backend's own connection to the private display; a failure to open fails the test, with why.
inline std::unique_ptr<X11Connection> openBackendConnection(Testing::PrivateDesktop &desktop) {
    QString error;
    std::unique_ptr<X11Connection> connection = X11Connection::open(desktop.display(), &error);
    EXPECT_TRUE(connection) << error.toStdString();
    return connection;
}

// Where the server has `window`, on the root; nothing when it is gone.
inline std::optional<QRect> serverGeometry(X11Connection &x11, std::uint32_t window) {
    const auto size = x11.reply(xcb_get_geometry_reply, xcb_get_geometry(x11.xcb(), window));
    const auto origin =
        x11.reply(xcb_translate_coordinates_reply, xcb_translate_coordinates(x11.xcb(), window, x11.root(), 0, 0));
    if (!size || !origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, size->width, size->height);
}

// Moves the window manager's frame around `window` so that its top-left is at `topLeft`, and
// nobody tells the window: as openbox does when it frames a new window, building the frame at 0,0,
// reparenting the window into it and only then moving the frame where the window asked to be
// (the window never moved, so no notice goes to it), whereupon Qt keeps whatever place it read in
// between. The frame is made override-redirect for the move, so the window manager doesn't step
// in. False when `window` has no frame.
inline bool moveFrameUntold(X11Connection &x11, std::uint32_t window, QPoint topLeft) {
    const auto tree = x11.reply(xcb_query_tree_reply, xcb_query_tree(x11.xcb(), window));
    if (!tree || tree->parent == tree->root)
        return false;
    const xcb_window_t frame = tree->parent;
    const auto inFrame = x11.reply(xcb_get_geometry_reply, xcb_get_geometry(x11.xcb(), window));
    const auto outer = x11.reply(xcb_get_geometry_reply, xcb_get_geometry(x11.xcb(), frame));
    if (!inFrame || !outer)
        return false;
    // the frame's outer corner: the window sits inside both borders
    const int inset = inFrame->border_width + outer->border_width;
    const std::uint32_t on = 1, off = 0;
    const std::uint32_t place[] = {std::uint32_t(topLeft.x() - inFrame->x - inset),
                                   std::uint32_t(topLeft.y() - inFrame->y - inset)};
    xcb_change_window_attributes(x11.xcb(), frame, XCB_CW_OVERRIDE_REDIRECT, &on);
    xcb_configure_window(x11.xcb(), frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    return x11.check(xcb_change_window_attributes_checked(x11.xcb(), frame, XCB_CW_OVERRIDE_REDIRECT, &off));
}

// What the window manager's frame adds around `window` (_NET_FRAME_EXTENTS); nothing until the
// window manager has framed it.
inline std::optional<QMargins> frameExtents(X11Connection &x11, std::uint32_t window) {
    const auto reply =
        x11.reply(xcb_get_property_reply,
                  xcb_get_property(x11.xcb(), 0, window, x11.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    // left, right, top, bottom
    const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
}

inline bool isViewable(X11Connection &x11, std::uint32_t window) {
    const auto reply = x11.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x11.xcb(), window));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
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

// The accessibility bus launcher the desktop started last; nothing when none runs.
inline std::optional<pid_t> accessibilityLauncherPid(Testing::PrivateDesktop &desktop) {
    std::optional<pid_t> launcher;
    for (const pid_t pid : desktop.startedPids()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("at-spi-bus-laun"))
            launcher = pid;
    }
    return launcher;
}

// Stops a process for the life of the object (SIGSTOP): its calls wait, unanswered.
class StoppedProcess {
public:
    explicit StoppedProcess(pid_t pid) : m_pid(pid), m_stopped(::kill(pid, SIGSTOP) == 0) {}
    ~StoppedProcess() {
        if (m_stopped)
            ::kill(m_pid, SIGCONT);
    }
    StoppedProcess(const StoppedProcess &) = delete;
    StoppedProcess &operator=(const StoppedProcess &) = delete;
    bool stopped() const { return m_stopped; }

private:
    pid_t m_pid;
    bool m_stopped;
};

// A test on the private desktop with an X connection of its own, to see what the server has.
class OwnConnectionDesktopTest : public Testing::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        m_x11 = openBackendConnection(desktop());
        ASSERT_TRUE(m_x11);
    }
    void TearDown() override { m_x11.reset(); }

    std::unique_ptr<X11Connection> m_x11;
};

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
