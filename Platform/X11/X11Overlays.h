#pragma once

#include "Base/Lifetime.h"
#include "Platform/Desktop.h"
#include "Platform/X11/X11Connection.h"

#include <QPoint>
#include <QRegion>

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

// Overlay windows on an EWMH window manager, over the backend's one connection:
// - prepare sets the window's states (above, sticky, out of task bar and pager), puts it on every
//   workspace and tells the window manager never to give it the focus; each time the window is
//   mapped the states and the workspace are requested again;
// - the input region is the window's XShape input shape, sent only when it changed, and again
//   each time the window is mapped: the window manager shapes its frame only on a change it is
//   told of after it took the window on, and clicks on an unshaped frame never fall through;
// - compositing means some client owns _NET_WM_CM_S<screen>; XFixes tells us of every change of
//   owner, so the answer is kept here and a query costs no round trip;
// - the focus is handed over with _NET_ACTIVE_WINDOW requests, and the window that was active
//   before is remembered so it gets the focus back;
// - a prepared window's place is asked of the server (TranslateCoordinates, answered on the side)
//   whenever it is mapped, moved or reparented, or the window manager's frame around it moves:
//   the frame is watched too, since a frame moved without the client hearing of it is how Qt's
//   idea of the place falls behind.
class X11Overlays final : public Overlays {
public:
    explicit X11Overlays(X11Connection &connection);
    ~X11Overlays() override;
    X11Overlays(const X11Overlays &) = delete;
    X11Overlays &operator=(const X11Overlays &) = delete;

    void prepare(QWindow &window) override;
    void setInputRegion(QWindow &window, const QRegion &region) override;
    bool isCompositing() const override { return m_compositing; }
    void takeFocus(QWindow &window) override;
    void returnFocus(QWindow &window) override;
    void moving(QWindow &window, QPoint topLeft) override;
    std::optional<QPoint> placeOf(const QWindow &window) const override;

private:
    void onXFixes(const xcb_generic_event_t &event);
    void onCore(const xcb_generic_event_t &event);
    void onPlaceEvent(const xcb_generic_event_t &event);
    void askPlace(xcb_window_t window);
    std::array<xcb_atom_t, 4> overlayStates();
    void requestOverlayStates(xcb_window_t window);
    void sendShape(xcb_window_t window, const std::vector<xcb_rectangle_t> &rectangles);
    void setAcceptsFocus(xcb_window_t window, bool accepts);
    xcb_window_t activeWindow();
    void requestActivation(xcb_window_t window);

    X11Connection &m_connection;
    xcb_atom_t m_compositorSelection = XCB_ATOM_NONE;
    X11Connection::ListenerId m_listener = 0;
    X11Connection::ListenerId m_coreListener = 0;
    bool m_compositing = false;
    struct Shape {
        QRegion region;
        // In the server's pixels, as sent.
        std::vector<xcb_rectangle_t> rectangles;
    };
    std::map<xcb_window_t, Shape> m_regions;
    std::set<xcb_window_t> m_prepared;
    struct Place {
        bool mapped = false;
        // The window manager's frame the window sits in (none: a child of the root).
        xcb_window_t frame = XCB_WINDOW_NONE;
        // The server's last answer, in Qt's pixels.
        std::optional<QPoint> heard;
        // The places last asked for, the latest last, and whether the server has yet to show
        // the window at that one.
        std::deque<QPoint> asked;
        bool moving = false;
    };
    std::map<xcb_window_t, Place> m_places;
    Lifetime m_lifetime;
    xcb_window_t m_focusBefore = XCB_WINDOW_NONE;
};
