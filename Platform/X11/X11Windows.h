#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

class X11Connection;

// What EWMH and ICCCM say about top-level windows, read on the backend's connection. Property
// reads are bounded (titles at 4 KB), and a property of the wrong type or format counts as
// absent, except for the titles, whose type clients get wrong (see windowTitle).
namespace X11Windows {

// The window of _NET_ACTIVE_WINDOW; 0 when there is none or the window manager doesn't say.
xcb_window_t activeWindow(X11Connection &connection);

// The process of a window: _NET_WM_PID when it is one 32-bit CARDINAL, else the local client pid
// that XRes knows for the window's client. Nothing when neither is known.
std::optional<std::int32_t> windowPid(X11Connection &connection, xcb_window_t window);

// The title: _NET_WM_NAME read as UTF-8 whatever its type (xdotool writes it as STRING), else
// WM_NAME (STRING as Latin-1, UTF8_STRING as UTF-8). Invalid UTF-8 becomes U+FFFD. Nothing when
// the window has neither.
std::optional<QString> windowTitle(X11Connection &connection, xcb_window_t window);

// The class string of WM_CLASS (its second part), exactly as written.
std::optional<QString> windowClass(X11Connection &connection, xcb_window_t window);

} // namespace X11Windows
