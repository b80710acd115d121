#include "Platform/X11/X11Windows.h"

#include <xcb/res.h>

#include <cstring>

namespace {

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    QByteArray bytes;
};

// At most `maxBytes` of the property; nothing when the window has none (or is gone).
std::optional<Property> readProperty(X11Connection &connection, xcb_window_t window, xcb_atom_t name,
                                     std::uint32_t maxBytes) {
    if (window == XCB_WINDOW_NONE || name == XCB_ATOM_NONE)
        return std::nullopt;
    auto reply =
        connection.reply(xcb_get_property_reply, xcb_get_property(connection.xcb(), 0, window, name,
                                                                  XCB_GET_PROPERTY_TYPE_ANY, 0, (maxBytes + 3) / 4));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    Property property{reply->type, reply->format, QByteArray()};
    if (length > 0)
        property.bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                    std::min<qsizetype>(length, maxBytes));
    return property;
}

// The 32-bit values of a property of `type`, or nothing when it is of another type or format.
std::optional<QList<std::uint32_t>> readCardinals(X11Connection &connection, xcb_window_t window, xcb_atom_t name,
                                                  xcb_atom_t type, std::uint32_t maxValues) {
    const auto property = readProperty(connection, window, name, maxValues * 4);
    if (!property || property->type != type || property->format != 32)
        return std::nullopt;
    QList<std::uint32_t> values;
    const qsizetype count = property->bytes.size() / 4;
    values.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        std::uint32_t value = 0;
        std::memcpy(&value, property->bytes.constData() + i * 4, 4);
        values.append(value);
    }
    return values;
}

std::optional<std::int32_t> pidFromXRes(X11Connection &connection, xcb_window_t window) {
    if (!connection.extensions().xres)
        return std::nullopt;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto reply = connection.reply(xcb_res_query_client_ids_reply, xcb_res_query_client_ids(connection.xcb(), 1, &spec));
    if (!reply)
        return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || it.data->length != 4)
            continue;
        const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
        if (pid > 0 && pid <= std::uint32_t(INT32_MAX))
            return std::int32_t(pid);
    }
    return std::nullopt;
}

QString decodeUtf8(const QByteArray &bytes) {
    // fromUtf8 puts U+FFFD for every invalid sequence
    return QString::fromUtf8(bytes);
}

} // namespace

namespace X11Windows {

std::optional<xcb_window_t> activeWindow(X11Connection &connection) {
    const auto values = readCardinals(connection, connection.root(),
                                      connection.atom(X11Connection::Atom::netActiveWindow), XCB_ATOM_WINDOW, 1);
    if (!values || values->size() != 1 || values->front() == XCB_WINDOW_NONE)
        return std::nullopt;
    return values->front();
}

QList<xcb_window_t> clientList(X11Connection &connection) {
    const auto values = readCardinals(connection, connection.root(),
                                      connection.atom(X11Connection::Atom::netClientList), XCB_ATOM_WINDOW, maxWindows);
    QList<xcb_window_t> windows;
    if (values) {
        for (const std::uint32_t w : *values)
            if (w != XCB_WINDOW_NONE)
                windows.append(w);
    }
    return windows;
}

std::optional<std::int32_t> pidOf(X11Connection &connection, xcb_window_t window) {
    // Two values read, so a longer property is told apart from a single one.
    const auto values =
        readCardinals(connection, window, connection.atom(X11Connection::Atom::netWmPid), XCB_ATOM_CARDINAL, 2);
    if (values && values->size() == 1 && values->front() > 0 && values->front() <= std::uint32_t(INT32_MAX))
        return std::int32_t(values->front());
    return pidFromXRes(connection, window);
}

std::optional<QString> wmClass(X11Connection &connection, xcb_window_t window) {
    const auto property = readProperty(connection, window, connection.atom(X11Connection::Atom::wmClass), 4096);
    if (!property)
        return std::nullopt;
    return wmClassFrom(property->type, property->format, property->bytes);
}

std::optional<QString> wmClassFrom(xcb_atom_t type, std::uint8_t format, const QByteArray &bytes) {
    if (type != XCB_ATOM_STRING || format != 8)
        return std::nullopt;
    // "instance\0class\0"
    const qsizetype gap = bytes.indexOf('\0');
    if (gap < 0)
        return std::nullopt;
    QByteArray cls = bytes.mid(gap + 1);
    if (const qsizetype end = cls.indexOf('\0'); end >= 0)
        cls.truncate(end);
    if (cls.isEmpty())
        return std::nullopt;
    return QString::fromLatin1(cls);
}

std::optional<QString> title(X11Connection &connection, xcb_window_t window) {
    const auto netName =
        readProperty(connection, window, connection.atom(X11Connection::Atom::netWmName), maxTitleBytes);
    if (netName && netName->format == 8)
        return decodeUtf8(netName->bytes);
    const auto name = readProperty(connection, window, connection.atom(X11Connection::Atom::wmName), maxTitleBytes);
    if (!name || name->format != 8)
        return std::nullopt;
    if (name->type == XCB_ATOM_STRING)
        return QString::fromLatin1(name->bytes);
    if (name->type == connection.atom(X11Connection::Atom::utf8String))
        return decodeUtf8(name->bytes);
    return std::nullopt;
}

bool isNormal(X11Connection &connection, xcb_window_t window) {
    const auto types =
        readCardinals(connection, window, connection.atom(QByteArrayLiteral("_NET_WM_WINDOW_TYPE")), XCB_ATOM_ATOM, 32);
    if (!types || types->isEmpty())
        return true;
    return types->contains(connection.atom(QByteArrayLiteral("_NET_WM_WINDOW_TYPE_NORMAL")));
}

} // namespace X11Windows
