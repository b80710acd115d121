#include "Platform/X11/X11Overlays.h"

#include "Platform/X11/X11Screens.h"

#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// _NET_ACTIVE_WINDOW's source indication for pagers and the like: window managers that keep new
// windows from stealing the focus still honour it.
constexpr std::uint32_t sourcePager = 2;
constexpr std::uint32_t stateAdd = 1;
constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

int screenNumber(const X11Connection &connection) {
    int number = 0;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.xcb())); it.rem;
         xcb_screen_next(&it), ++number) {
        if (it.data->root == connection.root())
            return number;
    }
    return 0;
}

xcb_window_t nativeWindow(QWindow &window) { return static_cast<xcb_window_t>(window.winId()); }

} // namespace

X11Overlays::X11Overlays(X11Connection &connection) : m_connection(connection) {
    if (connection.isBroken())
        return;
    m_compositorSelection = connection.atom("_NET_WM_CM_S" + QByteArray::number(screenNumber(connection)));
    if (connection.extensions().xfixes) {
        m_listener = connection.addListener(X11Connection::EventKind::xfixes,
                                            [this](const xcb_generic_event_t &event) { onXFixes(event); });
        xcb_xfixes_select_selection_input(connection.xcb(), connection.root(), m_compositorSelection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    m_coreListener = connection.addListener(X11Connection::EventKind::core,
                                            [this](const xcb_generic_event_t &event) { onCore(event); });
    // The one question asked of the server; from here on the notifications keep the answer.
    const auto owner = connection.reply(xcb_get_selection_owner_reply,
                                        xcb_get_selection_owner(connection.xcb(), m_compositorSelection));
    m_compositing = owner && owner->owner != XCB_WINDOW_NONE;
}

X11Overlays::~X11Overlays() {
    m_lifetime.end();
    if (m_listener)
        m_connection.removeListener(m_listener);
    if (m_coreListener)
        m_connection.removeListener(m_coreListener);
}

void X11Overlays::onCore(const xcb_generic_event_t &event) {
    onPlaceEvent(event);
    switch (event.response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
        const auto &map = reinterpret_cast<const xcb_map_notify_event_t &>(event);
        if (map.event != map.window)
            return;
        // The window manager has the window now and listens to its shape.
        if (const auto known = m_regions.find(map.window); known != m_regions.end())
            sendShape(map.window, known->second.rectangles);
        if (m_prepared.contains(map.window))
            requestOverlayStates(map.window);
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto &destroyed = reinterpret_cast<const xcb_destroy_notify_event_t &>(event);
        if (destroyed.event == destroyed.window) {
            m_regions.erase(destroyed.window);
            m_prepared.erase(destroyed.window);
        }
        return;
    }
    default:
        return;
    }
}

void X11Overlays::onPlaceEvent(const xcb_generic_event_t &event) {
    // The place of a window we watch, or of the frame one sits in.
    const auto ours = [&](xcb_window_t window) {
        const auto found = m_places.find(window);
        return found == m_places.end() ? nullptr : &*found;
    };
    const auto framedBy = [&](xcb_window_t frame) -> std::pair<const xcb_window_t, Place> * {
        for (auto &entry : m_places) {
            if (entry.second.frame == frame)
                return &entry;
        }
        return nullptr;
    };
    switch (event.response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
        const auto &map = reinterpret_cast<const xcb_map_notify_event_t &>(event);
        if (map.event != map.window)
            return;
        if (auto *entry = ours(map.window)) {
            entry->second.mapped = true;
            askPlace(entry->first);
        }
        return;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto &unmap = reinterpret_cast<const xcb_unmap_notify_event_t &>(event);
        if (unmap.event != unmap.window)
            return;
        if (auto *entry = ours(unmap.window)) {
            entry->second.mapped = false;
            entry->second.heard.reset();
        }
        return;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto &reparent = reinterpret_cast<const xcb_reparent_notify_event_t &>(event);
        if (reparent.event != reparent.window)
            return;
        if (auto *entry = ours(reparent.window)) {
            const xcb_window_t frame =
                reparent.parent == m_connection.root() ? xcb_window_t(XCB_WINDOW_NONE) : reparent.parent;
            entry->second.frame = frame;
            if (frame != XCB_WINDOW_NONE) {
                // The frame's own moves leave the window where it is in its parent: the window
                // hears nothing of them unless the window manager says so. A frame already gone
                // is no matter.
                const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_discard_reply(m_connection.xcb(), xcb_change_window_attributes_checked(m_connection.xcb(), frame,
                                                                                           XCB_CW_EVENT_MASK, &events)
                                                          .sequence);
            }
            if (entry->second.mapped)
                askPlace(entry->first);
        }
        return;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto &configure = reinterpret_cast<const xcb_configure_notify_event_t &>(event);
        if (configure.event != configure.window)
            return;
        auto *entry = ours(configure.window);
        if (!entry)
            entry = framedBy(configure.window);
        if (entry && entry->second.mapped)
            askPlace(entry->first);
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto &destroyed = reinterpret_cast<const xcb_destroy_notify_event_t &>(event);
        if (destroyed.event != destroyed.window)
            return;
        m_places.erase(destroyed.window);
        if (auto *entry = framedBy(destroyed.window))
            entry->second.frame = XCB_WINDOW_NONE;
        return;
    }
    default:
        return;
    }
}

void X11Overlays::askPlace(xcb_window_t window) {
    if (m_connection.isBroken())
        return;
    // The answers come in the order they were asked: each is the latest the server has.
    m_connection.replyThen(
        xcb_translate_coordinates_reply,
        xcb_translate_coordinates(m_connection.xcb(), window, m_connection.root(), 0, 0),
        [this, window, alive = m_lifetime.watch()](X11Connection::Reply<xcb_translate_coordinates_reply_t> reply) {
            if (!alive || !reply)
                return;
            const auto found = m_places.find(window);
            if (found == m_places.end() || !found->second.mapped)
                return;
            Place &place = found->second;
            const QPoint heard = X11Screens::toLogical(QPoint(reply->dst_x, reply->dst_y)).toPoint();
            place.heard = heard;
            // There at last, or somewhere no move asked for (the window manager put it there on
            // its own): the move is over. A place asked for before (a drag's earlier step, late)
            // leaves the last move standing.
            if (place.moving && (place.asked.back() == heard ||
                                 std::find(place.asked.begin(), place.asked.end(), heard) == place.asked.end()))
                place.moving = false;
        });
}

void X11Overlays::moving(QWindow &window, QPoint topLeft) {
    if (m_connection.isBroken())
        return;
    Place &place = m_places[nativeWindow(window)];
    if (place.asked.empty() || place.asked.back() != topLeft)
        place.asked.push_back(topLeft);
    // Places asked for longer ago than this are taken for the window manager's own.
    constexpr std::size_t remembered = 256;
    if (place.asked.size() > remembered)
        place.asked.pop_front();
    place.moving = !(place.mapped && place.heard == topLeft);
}

std::optional<QPoint> X11Overlays::placeOf(const QWindow &window) const {
    // (a window never created has no place, and asking must not create it)
    if (!window.handle())
        return std::nullopt;
    const auto found = m_places.find(static_cast<xcb_window_t>(window.winId()));
    if (found == m_places.end() || !found->second.mapped)
        return std::nullopt;
    const Place &place = found->second;
    return place.moving ? place.asked.back() : place.heard;
}

void X11Overlays::onXFixes(const xcb_generic_event_t &event) {
    if ((event.response_type & 0x7f) != m_connection.extensions().xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return;
    const auto &notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t &>(event);
    if (notify.selection != m_compositorSelection)
        return;
    m_compositing = notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify.owner != XCB_WINDOW_NONE;
}

void X11Overlays::prepare(QWindow &window) {
    if (m_connection.isBroken())
        return;
    xcb_connection_t *c = m_connection.xcb();
    const xcb_window_t id = nativeWindow(window);
    const std::array<xcb_atom_t, 4> states = overlayStates();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_connection.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        std::uint32_t(states.size()), states.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_connection.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    setAcceptsFocus(id, false);
    // Told of the window's maps (the states and the shape go again), moves and end.
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &events);
    m_prepared.insert(id);
    m_places.try_emplace(id);
    // Qt merges its own states into the property when it maps the window, reading it on its own
    // connection: the server must have ours by then, or they are lost.
    m_connection.sync();
}

std::array<xcb_atom_t, 4> X11Overlays::overlayStates() {
    return {
        m_connection.atom("_NET_WM_STATE_ABOVE"),
        m_connection.atom("_NET_WM_STATE_STICKY"),
        m_connection.atom("_NET_WM_STATE_SKIP_TASKBAR"),
        m_connection.atom("_NET_WM_STATE_SKIP_PAGER"),
    };
}

void X11Overlays::requestOverlayStates(xcb_window_t window) {
    // The properties set before the map are only read when the window manager takes the window
    // on, and it erases them when it lets a withdrawn window go, which it may do after a quick
    // hide and show wrote them again. Once the window is mapped, requests are what it honours.
    const auto send = [&](xcb_atom_t type, std::array<std::uint32_t, 4> data) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        std::copy(data.begin(), data.end(), message.data.data32);
        xcb_send_event(m_connection.xcb(), 0, m_connection.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&message));
    };
    const std::array<xcb_atom_t, 4> states = overlayStates();
    const xcb_atom_t wmState = m_connection.atom("_NET_WM_STATE");
    // Two states a message; the fourth field is the source (a pager: policy-free).
    send(wmState, {stateAdd, states[0], states[1], sourcePager});
    send(wmState, {stateAdd, states[2], states[3], sourcePager});
    send(m_connection.atom("_NET_WM_DESKTOP"), {allDesktops, sourcePager, 0, 0});
    m_connection.flush();
}

void X11Overlays::setInputRegion(QWindow &window, const QRegion &region) {
    if (m_connection.isBroken())
        return;
    const xcb_window_t id = nativeWindow(window);
    const auto known = m_regions.find(id);
    if (known != m_regions.end() && known->second.region == region)
        return;
    // The region is in Qt's device-independent pixels, the shape in the server's.
    const double scale = window.devicePixelRatio();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect &r : region) {
        const int left = int(std::floor(r.left() * scale));
        const int top = int(std::floor(r.top() * scale));
        const int right = int(std::ceil((r.right() + 1) * scale));
        const int bottom = int(std::ceil((r.bottom() + 1) * scale));
        rectangles.push_back(
            {std::int16_t(left), std::int16_t(top), std::uint16_t(right - left), std::uint16_t(bottom - top)});
    }
    sendShape(id, rectangles);
    m_regions[id] = Shape{region, std::move(rectangles)};
}

void X11Overlays::sendShape(xcb_window_t window, const std::vector<xcb_rectangle_t> &rectangles) {
    xcb_shape_rectangles(m_connection.xcb(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window,
                         0, 0, std::uint32_t(rectangles.size()), rectangles.data());
    m_connection.flush();
}

void X11Overlays::setAcceptsFocus(xcb_window_t window, bool accepts) {
    // WM_HINTS with the input field set: false, and the window manager never focuses the window.
    const std::uint32_t inputHint = 1;
    const std::uint32_t hints[9] = {inputHint, accepts ? 1u : 0u, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(m_connection.xcb(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
}

xcb_window_t X11Overlays::activeWindow() {
    const auto reply = m_connection.reply(xcb_get_property_reply,
                                          xcb_get_property(m_connection.xcb(), 0, m_connection.root(),
                                                           m_connection.atom(X11Connection::Atom::netActiveWindow),
                                                           XCB_ATOM_WINDOW, 0, 1));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

void X11Overlays::requestActivation(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_connection.atom(X11Connection::Atom::netActiveWindow);
    message.data.data32[0] = sourcePager;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection.xcb(), 0, m_connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    m_connection.flush();
}

void X11Overlays::takeFocus(QWindow &window) {
    if (m_connection.isBroken())
        return;
    const xcb_window_t id = nativeWindow(window);
    const xcb_window_t active = activeWindow();
    if (active != id)
        m_focusBefore = active;
    // QWindow::setFlag keeps the native window (QWidget::setWindowFlag would re-create it), and
    // Qt refuses to activate a window that is flagged as never taking the focus.
    window.setFlag(Qt::WindowDoesNotAcceptFocus, false);
    setAcceptsFocus(id, true);
    requestActivation(id);
}

void X11Overlays::returnFocus(QWindow &window) {
    window.setFlag(Qt::WindowDoesNotAcceptFocus, true);
    if (m_connection.isBroken())
        return;
    setAcceptsFocus(nativeWindow(window), false);
    const xcb_window_t before = m_focusBefore;
    m_focusBefore = XCB_WINDOW_NONE;
    // Only while the window still has the focus: when the user moved on, their choice stands.
    if (before != XCB_WINDOW_NONE && activeWindow() == nativeWindow(window))
        requestActivation(before);
}
