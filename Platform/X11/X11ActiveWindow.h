#pragma once

#include "Base/Lifetime.h"
#include "Platform/X11/X11Connection.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

// The active window, the managed windows, and the facts about each that the paste path and the
// running applications need (its client's pid, WM_CLASS, whether it is an ordinary window),
// followed on our connection so that nobody asks the server for them on the main thread:
// _NET_ACTIVE_WINDOW and _NET_CLIENT_LIST from the root's property notices, each window's facts
// read asynchronously when it becomes active or managed and again when one of its properties
// changes, forgotten when it goes or is neither active nor managed any more. Until the answers
// are in, nothing is known and the callers read as before. Main thread only.
class X11ActiveWindow {
public:
    struct Facts {
        // _NET_WM_PID when it is one CARDINAL, else the pid the server knows (XRes).
        std::optional<std::int32_t> pid;
        // WM_CLASS as the server has it (nothing: the window has none).
        std::optional<xcb_atom_t> wmClassType;
        std::uint8_t wmClassFormat = 0;
        QByteArray wmClass; // at most maxWmClassBytes
        bool isNormal = true;
    };
    static constexpr std::uint32_t maxWmClassBytes = 4096;

    explicit X11ActiveWindow(X11Connection &connection);
    ~X11ActiveWindow();
    X11ActiveWindow(const X11ActiveWindow &) = delete;
    X11ActiveWindow &operator=(const X11ActiveWindow &) = delete;

    // The active window (XCB_WINDOW_NONE: none) once the last change of it is answered; nothing
    // while it is not, nor while the notice of a change has arrived and waits for the loop.
    std::optional<xcb_window_t> activeWindow() const;
    // The facts of `window` once all are answered since its last change; nullptr before (as
    // while the notice of a change waits).
    const Facts *facts(xcb_window_t window) const;

    struct Client {
        xcb_window_t window;
        const Facts *facts;
    };
    // The managed windows of _NET_CLIENT_LIST in the window manager's order, each with its facts,
    // once the list and every one of its windows are answered since their last change; nothing
    // before (as while the notice of a change waits).
    std::optional<std::vector<Client>> clients() const;

private:
    struct Entry {
        std::uint64_t generation = 0;
        int unanswered = 0;
        Facts facts;
    };
    void askActive();
    void askClients();
    // Drops the windows neither active nor managed.
    void prune();
    void learn(xcb_window_t window);
    void ask(xcb_window_t window);
    void forget(xcb_window_t window);
    void onCore(const xcb_generic_event_t &event);
    bool isOurs(xcb_window_t window) const;
    // A notice that changes what `window` (XCB_WINDOW_NONE: the root) answers.
    bool changes(const xcb_generic_event_t &event, xcb_window_t window) const;
    // A notice that changes what clients() answers.
    bool changesClients(const xcb_generic_event_t &event) const;

    X11Connection &m_connection;
    X11Connection::ListenerId m_listener = 0;
    xcb_atom_t m_windowType = XCB_ATOM_NONE;
    xcb_atom_t m_normalType = XCB_ATOM_NONE;
    std::uint64_t m_activeAsked = 0;
    std::uint64_t m_activeAnswered = 0;
    xcb_window_t m_active = XCB_WINDOW_NONE;
    std::uint64_t m_clientsAsked = 0;
    std::uint64_t m_clientsAnswered = 0;
    std::vector<xcb_window_t> m_clients;
    std::set<xcb_window_t> m_listed;         // m_clients' windows
    std::map<xcb_window_t, Entry> m_windows; // the active window and the managed ones
    std::uint64_t m_nextGeneration = 1;
    Lifetime m_lifetime;
};
