#include "Platform/X11/X11Windows.h"

#include "Platform/X11/X11Connection.h"

#include <QByteArray>

#include <xcb/res.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr std::uint32_t titleLimitBytes = 4096;

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    QByteArray bytes;
};

// One property read, at most `limitBytes` long; nothing when it is absent or the read failed.
std::optional<Property> readProperty(X11Connection &connection, xcb_window_t window, xcb_atom_t property,
                                     std::uint32_t limitBytes) {
    if (window == 0 || property == XCB_ATOM_NONE)
        return std::nullopt;
    const auto reply =
        connection.reply(xcb_get_property_reply, xcb_get_property(connection.xcb(), 0, window, property,
                                                                  XCB_GET_PROPERTY_TYPE_ANY, 0, (limitBytes + 3) / 4));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    Property out;
    out.type = reply->type;
    out.format = reply->format;
    const int length = xcb_get_property_value_length(reply.get());
    out.bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           std::min<int>(length, int(limitBytes)));
    return out;
}

std::optional<std::uint32_t> readCardinal(X11Connection &connection, xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type) {
    const std::optional<Property> value = readProperty(connection, window, property, 4);
    if (!value || value->type != type || value->format != 32 || value->bytes.size() != 4)
        return std::nullopt;
    std::uint32_t number = 0;
    std::memcpy(&number, value->bytes.constData(), 4);
    return number;
}

std::optional<std::int32_t> pidFromXRes(X11Connection &connection, xcb_window_t window) {
    if (!connection.extensions().xres)
        return std::nullopt;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto reply =
        connection.reply(xcb_res_query_client_ids_reply, xcb_res_query_client_ids(connection.xcb(), 1, &spec));
    if (!reply)
        return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0 ||
            xcb_res_client_id_value_value_length(it.data) != 1)
            continue;
        const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
        if (pid > 0 && pid <= std::uint32_t(INT32_MAX))
            return std::int32_t(pid);
    }
    return std::nullopt;
}

} // namespace

namespace X11Windows {

xcb_window_t activeWindow(X11Connection &connection) {
    return readCardinal(connection, connection.root(), connection.atom(X11Connection::Atom::netActiveWindow),
                        XCB_ATOM_WINDOW)
        .value_or(0);
}

std::optional<std::int32_t> windowPid(X11Connection &connection, xcb_window_t window) {
    if (window == 0)
        return std::nullopt;
    const std::optional<std::uint32_t> pid =
        readCardinal(connection, window, connection.atom(X11Connection::Atom::netWmPid), XCB_ATOM_CARDINAL);
    if (pid && *pid > 0 && *pid <= std::uint32_t(INT32_MAX))
        return std::int32_t(*pid);
    return pidFromXRes(connection, window);
}

std::optional<QString> windowTitle(X11Connection &connection, xcb_window_t window) {
    // Clients write _NET_WM_NAME as UTF-8 under whatever type they like, so its bytes decide.
    if (const std::optional<Property> name =
            readProperty(connection, window, connection.atom(X11Connection::Atom::netWmName), titleLimitBytes);
        name && name->format == 8)
        return QString::fromUtf8(name->bytes);
    const std::optional<Property> name = readProperty(connection, window, XCB_ATOM_WM_NAME, titleLimitBytes);
    if (!name || name->format != 8)
        return std::nullopt;
    if (name->type == connection.atom(X11Connection::Atom::utf8String))
        return QString::fromUtf8(name->bytes);
    if (name->type == XCB_ATOM_STRING)
        return QString::fromLatin1(name->bytes);
    return std::nullopt;
}

std::optional<QString> windowClass(X11Connection &connection, xcb_window_t window) {
    const std::optional<Property> value = readProperty(connection, window, XCB_ATOM_WM_CLASS, 1024);
    if (!value || value->type != XCB_ATOM_STRING || value->format != 8)
        return std::nullopt;
    // "instance\0class\0"
    const QList<QByteArray> parts = value->bytes.split('\0');
    if (parts.size() < 2 || parts[1].isEmpty())
        return std::nullopt;
    return QString::fromLatin1(parts[1]);
}

} // namespace X11Windows
