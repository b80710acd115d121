#pragma once

#include "Platform/X11/X11Connection.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

// Reading the window manager's and the clients' window properties (EWMH and ICCCM) on the
// backend's connection. Every read is bounded, and a property of the wrong type or format counts
// as absent: other clients write these, and nothing they write is reinterpreted.
namespace X11Windows {

// Longest title read, in bytes; a longer one is cut there.
inline constexpr std::uint32_t maxTitleBytes = 4096;
// Most windows read from a window list.
inline constexpr std::uint32_t maxWindows = 4096;

// The window of _NET_ACTIVE_WINDOW; nothing when there is none or it is 0.
std::optional<xcb_window_t> activeWindow(X11Connection &connection);
// The managed windows of _NET_CLIENT_LIST, in the window manager's order.
QList<xcb_window_t> clientList(X11Connection &connection);
// The process of the window's client: _NET_WM_PID when it is one CARDINAL, else the pid the
// server knows for a local client (XRes). Nothing when neither says.
std::optional<std::int32_t> pidOf(X11Connection &connection, xcb_window_t window);
// The class string of WM_CLASS (its second string), exactly as written.
std::optional<QString> wmClass(X11Connection &connection, xcb_window_t window);
// The same from the property's type, format and bytes as read.
std::optional<QString> wmClassFrom(xcb_atom_t type, std::uint8_t format, const QByteArray &bytes);
// The window's title: _NET_WM_NAME read as UTF-8 whatever its type (some tools write it as
// STRING), else WM_NAME (STRING as Latin-1, UTF8_STRING as UTF-8). Invalid UTF-8 reads as U+FFFD.
std::optional<QString> title(X11Connection &connection, xcb_window_t window);
// Whether the window is an ordinary one: its _NET_WM_WINDOW_TYPE names the normal type, or it
// gives none.
bool isNormal(X11Connection &connection, xcb_window_t window);

} // namespace X11Windows
