#pragma once

#include "X11TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <thread>

// Runs an outside program (xclip, xprop, xdotool) to its end while the event loop keeps running,
// so that it can fetch the clipboard we serve. Its standard output, or nothing when it failed.
inline std::optional<QByteArray> runOutside(const QString &program, const QStringList &arguments,
                                            int timeoutMs = 10000) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// xclip's reading of one type of the clipboard (or of "primary").
inline std::optional<QByteArray> xclipRead(const QString &type,
                                           const QString &selection = QStringLiteral("clipboard")) {
    return runOutside(QStringLiteral("xclip"),
                      {QStringLiteral("-o"), QStringLiteral("-selection"), selection, QStringLiteral("-t"), type});
}

// A plain xcb client of the test display, for writing other clients' properties by hand.
struct RawClient {
    explicit RawClient(const QString &display) {
        connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~RawClient() { xcb_disconnect(connection); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    xcb_atom_t atom(const char *name) {
        auto *r =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }
    void set(xcb_window_t window, const char *name, xcb_atom_t type, std::uint8_t format, const QByteArray &bytes) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(name), type, format,
                            uint32_t(bytes.size() / (format / 8)), bytes.constData());
        sync();
    }
    void setCardinals(xcb_window_t window, const char *name, xcb_atom_t type, const QList<std::uint32_t> &values) {
        set(window, name, type, 32, QByteArray(reinterpret_cast<const char *>(values.constData()), values.size() * 4));
    }
    void remove(xcb_window_t window, const char *name) {
        xcb_delete_property(connection, window, atom(name));
        sync();
    }
    xcb_window_t selectionOwner(const char *selection) {
        auto *r =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom(selection)), nullptr);
        const xcb_window_t owner = r ? r->owner : 0;
        free(r);
        return owner;
    }
    void sync() { free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }

    xcb_connection_t *connection;
    xcb_window_t root;
};

// Another client's server grab, which holds up every request of every other client. Should the
// code under test wait for the server, a watchdog thread ends the grab after `limit` so the test
// still ends; release() says whether it had to.
class WatchedServerGrab {
public:
    explicit WatchedServerGrab(const QString &display, std::chrono::seconds limit = std::chrono::seconds(6))
        : m_grabber(display) {
        xcb_grab_server(m_grabber.connection);
        m_grabber.sync();
        m_watchdog = std::thread([this, limit, over = m_ended.get_future()] {
            if (over.wait_for(limit) == std::future_status::timeout) {
                m_forced = true;
                xcb_ungrab_server(m_grabber.connection);
                xcb_flush(m_grabber.connection);
            }
        });
    }
    ~WatchedServerGrab() { release(); }
    WatchedServerGrab(const WatchedServerGrab &) = delete;
    WatchedServerGrab &operator=(const WatchedServerGrab &) = delete;

    // Ends the grab; true when the watchdog had ended it already.
    bool release() {
        if (m_watchdog.joinable()) {
            m_ended.set_value();
            m_watchdog.join();
            xcb_ungrab_server(m_grabber.connection);
            m_grabber.sync();
        }
        return m_forced;
    }
    // The client holding the grab, whose own requests the server still handles.
    RawClient &grabber() { return m_grabber; }

private:
    RawClient m_grabber;
    std::atomic<bool> m_forced = false;
    std::promise<void> m_ended;
    std::thread m_watchdog;
};
