#include "Platform/X11/X11ActiveWindow.h"

#include "Platform/X11/X11Windows.h"

#include <xcb/res.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

X11ActiveWindow::X11ActiveWindow(X11Connection &connection) : m_connection(connection) {
    if (connection.isBroken())
        return;
    connection.intern({QByteArrayLiteral("_NET_WM_WINDOW_TYPE"), QByteArrayLiteral("_NET_WM_WINDOW_TYPE_NORMAL")});
    m_windowType = connection.atom(QByteArrayLiteral("_NET_WM_WINDOW_TYPE"));
    m_normalType = connection.atom(QByteArrayLiteral("_NET_WM_WINDOW_TYPE_NORMAL"));
    m_listener = connection.addListener(X11Connection::EventKind::core,
                                        [this](const xcb_generic_event_t &event) { onCore(event); });
    // Nothing else of ours selects core events on the root.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection.xcb(), connection.root(), XCB_CW_EVENT_MASK, &mask);
    askActive();
    askClients();
}

X11ActiveWindow::~X11ActiveWindow() {
    m_lifetime.end();
    if (m_listener)
        m_connection.removeListener(m_listener);
    if (m_connection.isBroken())
        return;
    const std::uint32_t none = 0;
    xcb_change_window_attributes(m_connection.xcb(), m_connection.root(), XCB_CW_EVENT_MASK, &none);
    for (const auto &[window, entry] : m_windows)
        xcb_change_window_attributes(m_connection.xcb(), window, XCB_CW_EVENT_MASK, &none);
    m_connection.flush();
}

std::optional<xcb_window_t> X11ActiveWindow::activeWindow() const {
    if (m_activeAnswered != m_activeAsked || m_activeAsked == 0)
        return std::nullopt;
    // A change the server has told of already, as a read now would see it.
    if (m_connection.hasPendingEvent([this](const xcb_generic_event_t &e) { return changes(e, XCB_WINDOW_NONE); }))
        return std::nullopt;
    return m_active;
}

const X11ActiveWindow::Facts *X11ActiveWindow::facts(xcb_window_t window) const {
    const auto it = m_windows.find(window);
    if (it == m_windows.end() || it->second.unanswered > 0)
        return nullptr;
    if (m_connection.hasPendingEvent([&](const xcb_generic_event_t &e) { return changes(e, window); }))
        return nullptr;
    return &it->second.facts;
}

std::optional<std::vector<X11ActiveWindow::Client>> X11ActiveWindow::clients() const {
    if (m_clientsAnswered != m_clientsAsked || m_clientsAsked == 0)
        return std::nullopt;
    std::vector<Client> clients;
    clients.reserve(m_clients.size());
    for (const xcb_window_t window : m_clients) {
        // Not read (one of ours), read again, or gone while still listed: a read now says.
        const auto it = m_windows.find(window);
        if (it == m_windows.end() || it->second.unanswered > 0)
            return std::nullopt;
        clients.push_back({window, &it->second.facts});
    }
    if (m_connection.hasPendingEvent([this](const xcb_generic_event_t &e) { return changesClients(e); }))
        return std::nullopt;
    return clients;
}

bool X11ActiveWindow::changesClients(const xcb_generic_event_t &event) const {
    switch (event.response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (notify.window == m_connection.root())
            return notify.atom == m_connection.atom(X11Connection::Atom::netClientList);
        return m_listed.contains(notify.window) && changes(event, notify.window);
    }
    case XCB_DESTROY_NOTIFY:
        return m_listed.contains(reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window);
    default:
        return false;
    }
}

bool X11ActiveWindow::changes(const xcb_generic_event_t &event, xcb_window_t window) const {
    switch (event.response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (window == XCB_WINDOW_NONE)
            return notify.window == m_connection.root() &&
                   notify.atom == m_connection.atom(X11Connection::Atom::netActiveWindow);
        return notify.window == window &&
               (notify.atom == m_connection.atom(X11Connection::Atom::netWmPid) ||
                notify.atom == m_connection.atom(X11Connection::Atom::wmClass) || notify.atom == m_windowType);
    }
    case XCB_DESTROY_NOTIFY:
        return window != XCB_WINDOW_NONE &&
               reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window == window;
    default:
        return false;
    }
}

bool X11ActiveWindow::isOurs(xcb_window_t window) const {
    const xcb_setup_t *setup = xcb_get_setup(m_connection.xcb());
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

void X11ActiveWindow::askActive() {
    const std::uint64_t asked = ++m_activeAsked;
    m_connection.replyThen(
        xcb_get_property_reply,
        xcb_get_property(m_connection.xcb(), 0, m_connection.root(),
                         m_connection.atom(X11Connection::Atom::netActiveWindow), XCB_ATOM_WINDOW, 0, 1),
        [this, asked, watch = m_lifetime.watch()](X11Connection::Reply<xcb_get_property_reply_t> reply) {
            if (!watch)
                return;
            xcb_window_t active = XCB_WINDOW_NONE;
            if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
                xcb_get_property_value_length(reply.get()) == 4)
                std::memcpy(&active, xcb_get_property_value(reply.get()), 4);
            // A later change's answer is still to come: only the last one counts.
            if (asked != m_activeAsked)
                return;
            m_activeAnswered = asked;
            m_active = active;
            if (active != XCB_WINDOW_NONE)
                learn(active);
            prune();
        });
}

void X11ActiveWindow::askClients() {
    const std::uint64_t asked = ++m_clientsAsked;
    m_connection.replyThen(
        xcb_get_property_reply,
        xcb_get_property(m_connection.xcb(), 0, m_connection.root(),
                         m_connection.atom(X11Connection::Atom::netClientList), XCB_ATOM_WINDOW, 0,
                         X11Windows::maxWindows),
        [this, asked, watch = m_lifetime.watch()](X11Connection::Reply<xcb_get_property_reply_t> reply) {
            if (!watch || asked != m_clientsAsked)
                return;
            m_clientsAnswered = asked;
            m_clients.clear();
            if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
                const int count = xcb_get_property_value_length(reply.get()) / 4;
                const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
                for (int i = 0; i < count; ++i)
                    if (windows[i] != XCB_WINDOW_NONE)
                        m_clients.push_back(windows[i]);
            }
            m_listed = std::set<xcb_window_t>(m_clients.begin(), m_clients.end());
            for (const xcb_window_t window : m_clients)
                learn(window);
            prune();
        });
}

void X11ActiveWindow::prune() {
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        const xcb_window_t window = (it++)->first;
        if (window != m_active && !m_listed.contains(window))
            forget(window);
    }
}

void X11ActiveWindow::learn(xcb_window_t window) {
    if (m_windows.contains(window) || isOurs(window) || m_connection.isBroken())
        return;
    m_windows[window];
    // Selected before the reads, so no change after them goes unheard.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection.xcb(), window, XCB_CW_EVENT_MASK, &mask);
    ask(window);
}

void X11ActiveWindow::forget(xcb_window_t window) {
    if (m_windows.erase(window) && !m_connection.isBroken()) {
        const std::uint32_t none = 0;
        xcb_change_window_attributes(m_connection.xcb(), window, XCB_CW_EVENT_MASK, &none);
    }
}

void X11ActiveWindow::ask(xcb_window_t window) {
    Entry &entry = m_windows[window];
    const std::uint64_t generation = entry.generation = m_nextGeneration++;
    entry.facts = Facts{};
    xcb_connection_t *c = m_connection.xcb();
    // The answer for the current generation of the window's entry, if it is still kept.
    const auto current = [this, window, generation, watch = m_lifetime.watch()]() -> Entry * {
        if (!watch)
            return nullptr;
        const auto it = m_windows.find(window);
        return it != m_windows.end() && it->second.generation == generation ? &it->second : nullptr;
    };
    // A property read fails only when the window is gone (or was never made: the window manager can
    // name a window its client has just destroyed). Nothing is kept of it then: a client made later
    // can be given the same id, and its window must be read afresh when it becomes active or managed.
    const auto gone = [this, window, current] {
        if (current())
            m_windows.erase(window);
    };
    // The pid comes from XRes only without _NET_WM_PID: both are asked at once.
    struct Pid {
        std::optional<std::int32_t> fromProperty;
        std::optional<std::int32_t> fromServer;
    };
    auto pid = std::make_shared<Pid>();
    const bool xres = m_connection.extensions().xres;
    entry.unanswered = xres ? 4 : 3;
    const auto answered = [pid](Entry &e) {
        if (--e.unanswered == 0)
            e.facts.pid = pid->fromProperty ? pid->fromProperty : pid->fromServer;
    };
    m_connection.replyThen(xcb_get_property_reply,
                           xcb_get_property(c, 0, window, m_connection.atom(X11Connection::Atom::netWmPid),
                                            XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
                           [current, gone, pid, answered](X11Connection::Reply<xcb_get_property_reply_t> reply) {
                               Entry *e = current();
                               if (!e)
                                   return;
                               if (!reply)
                                   return gone();
                               // one CARDINAL: a longer property is no pid
                               if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
                                   xcb_get_property_value_length(reply.get()) == 4) {
                                   std::uint32_t value = 0;
                                   std::memcpy(&value, xcb_get_property_value(reply.get()), 4);
                                   if (value > 0 && value <= std::uint32_t(INT32_MAX))
                                       pid->fromProperty = std::int32_t(value);
                               }
                               answered(*e);
                           });
    if (xres) {
        xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        m_connection.replyThen(xcb_res_query_client_ids_reply, xcb_res_query_client_ids(c, 1, &spec),
                               [current, pid, answered](X11Connection::Reply<xcb_res_query_client_ids_reply_t> reply) {
                                   Entry *e = current();
                                   if (!e)
                                       return;
                                   if (reply) {
                                       for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
                                            xcb_res_client_id_value_next(&it)) {
                                           if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
                                               it.data->length != 4)
                                               continue;
                                           const std::uint32_t value = *xcb_res_client_id_value_value(it.data);
                                           if (value > 0 && value <= std::uint32_t(INT32_MAX)) {
                                               pid->fromServer = std::int32_t(value);
                                               break;
                                           }
                                       }
                                   }
                                   answered(*e);
                               });
    }
    m_connection.replyThen(
        xcb_get_property_reply,
        xcb_get_property(c, 0, window, m_connection.atom(X11Connection::Atom::wmClass), XCB_GET_PROPERTY_TYPE_ANY, 0,
                         (maxWmClassBytes + 3) / 4),
        [current, gone, answered](X11Connection::Reply<xcb_get_property_reply_t> reply) {
            Entry *e = current();
            if (!e)
                return;
            if (!reply)
                return gone();
            if (reply && reply->type != XCB_ATOM_NONE) {
                e->facts.wmClassType = reply->type;
                e->facts.wmClassFormat = reply->format;
                e->facts.wmClass =
                    QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                               std::min<qsizetype>(xcb_get_property_value_length(reply.get()), maxWmClassBytes));
            }
            answered(*e);
        });
    m_connection.replyThen(
        xcb_get_property_reply, xcb_get_property(c, 0, window, m_windowType, XCB_GET_PROPERTY_TYPE_ANY, 0, 32),
        [this, current, gone, answered](X11Connection::Reply<xcb_get_property_reply_t> reply) {
            Entry *e = current();
            if (!e)
                return;
            if (!reply)
                return gone();
            // Ordinary when it names the normal type, or gives none.
            if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
                const int count = xcb_get_property_value_length(reply.get()) / 4;
                if (count > 0) {
                    std::vector<xcb_atom_t> types(static_cast<std::size_t>(count));
                    std::memcpy(types.data(), xcb_get_property_value(reply.get()), std::size_t(count) * 4);
                    e->facts.isNormal = std::find(types.begin(), types.end(), m_normalType) != types.end();
                }
            }
            answered(*e);
        });
}

void X11ActiveWindow::onCore(const xcb_generic_event_t &event) {
    switch (event.response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (changes(event, XCB_WINDOW_NONE))
            askActive();
        else if (notify.window == m_connection.root() &&
                 notify.atom == m_connection.atom(X11Connection::Atom::netClientList))
            askClients();
        else if (m_windows.contains(notify.window) && changes(event, notify.window))
            ask(notify.window);
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto &destroyed = reinterpret_cast<const xcb_destroy_notify_event_t &>(event);
        // gone: nothing to put back
        m_windows.erase(destroyed.window);
        return;
    }
    default:
        return;
    }
}
