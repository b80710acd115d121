#include "Testing/Desktop/FakeUser.h"

#include <QList>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace Testing {

namespace {

using Steady = std::chrono::steady_clock;

constexpr FakeUser::Keysym shiftL = 0xffe1;
constexpr FakeUser::Keysym returnKey = 0xff0d;
constexpr FakeUser::Keysym tabKey = 0xff09;

struct Free {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

FakeUser::Keysym keysymOf(char32_t c) {
    if (c == U'\n')
        return returnKey;
    if (c == U'\t')
        return tabKey;
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return FakeUser::Keysym(c);
    return 0x01000000u | FakeUser::Keysym(c);
}

} // namespace

FakeUser::FakeUser(const QString &display) {
    int screen = 0;
    m_connection = xcb_connect(display.toLocal8Bit().constData(), &screen);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    m_minKeycode = setup->min_keycode;
    m_maxKeycode = setup->max_keycode;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem)
        m_root = it.data->root;
    // Enables the extension for this client.
    Reply<xcb_test_get_version_reply_t> version(
        xcb_test_get_version_reply(m_connection, xcb_test_get_version(m_connection, 2, 2), nullptr));
    if (!version)
        m_root = 0;
}

FakeUser::~FakeUser() {
    for (const auto &[keysym, keycode] : std::map(m_bound)) {
        releaseKeycode(keycode);
        unbind(keysym);
    }
    xcb_disconnect(m_connection);
}

bool FakeUser::isConnected() const { return m_root != 0 && !xcb_connection_has_error(m_connection); }

bool FakeUser::sync() {
    if (!isConnected())
        return false;
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return reply != nullptr;
}

bool FakeUser::setInputFocus(std::uint32_t window) {
    if (!isConnected() || window == 0)
        return false;
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    return sync();
}

bool FakeUser::fake(std::uint8_t type, std::uint8_t detail, int x, int y) {
    if (!isConnected())
        return false;
    const xcb_void_cookie_t cookie =
        xcb_test_fake_input_checked(m_connection, type, detail, XCB_CURRENT_TIME,
                                    type == XCB_MOTION_NOTIFY ? m_root : XCB_NONE, std::int16_t(x), std::int16_t(y), 0);
    Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
    // The check is a round trip: the server has handled the event when it answers.
    return !error && sync();
}

std::optional<FakeUser::Key> FakeUser::find(Keysym keysym) {
    const int count = m_maxKeycode - m_minKeycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, m_minKeycode, std::uint8_t(count)), nullptr));
    if (!mapping)
        return std::nullopt;
    const int per = mapping->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    // Level one first over every key, then Shift: a keysym on both (digits on a keypad) takes
    // the plain one.
    for (int level = 0; level < std::min(per, 2); ++level) {
        for (int k = 0; k < count; ++k) {
            if (syms[k * per + level] == keysym)
                return Key{std::uint8_t(m_minKeycode + k), level == 1};
        }
    }
    return std::nullopt;
}

std::optional<FakeUser::Key> FakeUser::bind(Keysym keysym) {
    const int count = m_maxKeycode - m_minKeycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, m_minKeycode, std::uint8_t(count)), nullptr));
    if (!mapping)
        return std::nullopt;
    const int per = mapping->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    // The highest keycode with nothing on it: no real key sits there.
    for (int k = count - 1; k >= 0; --k) {
        bool empty = true;
        for (int level = 0; level < per && empty; ++level)
            empty = syms[k * per + level] == 0;
        const std::uint8_t keycode = std::uint8_t(m_minKeycode + k);
        bool taken = false;
        for (const auto &[sym, code] : m_bound)
            taken = taken || code == keycode;
        if (!empty || taken)
            continue;
        std::vector<xcb_keysym_t> row(size_t(per), keysym);
        Reply<xcb_generic_error_t> error(
            xcb_request_check(m_connection, xcb_change_keyboard_mapping_checked(m_connection, 1, keycode,
                                                                                std::uint8_t(per), row.data())));
        if (error)
            return std::nullopt;
        // Clients get the MappingNotify before the press that follows, so they read it right.
        m_bound[keysym] = keycode;
        return Key{keycode, false};
    }
    return std::nullopt;
}

void FakeUser::unbind(Keysym keysym) {
    const auto it = m_bound.find(keysym);
    if (it == m_bound.end())
        return;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(m_connection, xcb_get_keyboard_mapping(m_connection, it->second, 1), nullptr));
    const int per = mapping ? mapping->keysyms_per_keycode : 1;
    std::vector<xcb_keysym_t> row(size_t(per), 0);
    Reply<xcb_generic_error_t> error(xcb_request_check(
        m_connection, xcb_change_keyboard_mapping_checked(m_connection, 1, it->second, std::uint8_t(per), row.data())));
    m_bound.erase(it);
}

std::optional<std::uint8_t> FakeUser::keycodeOf(Keysym keysym) {
    const std::optional<Key> key = find(keysym);
    return key ? std::optional<std::uint8_t>(key->keycode) : std::nullopt;
}

bool FakeUser::pressKeycode(std::uint8_t keycode) { return fake(XCB_KEY_PRESS, keycode); }
bool FakeUser::sendKeycode(std::uint8_t keycode, bool down) {
    if (!isConnected())
        return false;
    xcb_test_fake_input(m_connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    return xcb_flush(m_connection) > 0;
}
bool FakeUser::releaseKeycode(std::uint8_t keycode) { return fake(XCB_KEY_RELEASE, keycode); }

bool FakeUser::press(Keysym keysym) {
    if (!isConnected())
        return false;
    std::optional<Key> key = find(keysym);
    if (!key)
        key = bind(keysym);
    if (!key)
        return false;
    // A keysym on the Shift level is pressed as the user would: Shift and the key.
    if (key->shift) {
        const std::optional<Key> shift = find(shiftL);
        if (!shift || !pressKeycode(shift->keycode))
            return false;
    }
    return pressKeycode(key->keycode);
}

bool FakeUser::release(Keysym keysym) {
    if (!isConnected())
        return false;
    if (const auto it = m_bound.find(keysym); it != m_bound.end()) {
        const bool ok = releaseKeycode(it->second);
        unbind(keysym);
        return ok;
    }
    const std::optional<Key> key = find(keysym);
    if (!key || !releaseKeycode(key->keycode))
        return false;
    if (key->shift) {
        const std::optional<Key> shift = find(shiftL);
        return shift && releaseKeycode(shift->keycode);
    }
    return true;
}

bool FakeUser::tap(Keysym keysym) { return press(keysym) && release(keysym); }

bool FakeUser::chord(const std::vector<Keysym> &modifiers, Keysym key) {
    bool ok = true;
    size_t pressed = 0;
    for (; pressed < modifiers.size() && ok; ++pressed)
        ok = press(modifiers[pressed]);
    if (ok)
        ok = tap(key);
    // Let go of whatever went down, also after a failure, so no key stays held.
    while (pressed > 0)
        ok = release(modifiers[--pressed]) && ok;
    return ok;
}

bool FakeUser::type(const QString &text) {
    for (const char32_t c : text.toUcs4()) {
        if (!tap(keysymOf(c)))
            return false;
    }
    return true;
}

bool FakeUser::movePointer(int x, int y) { return fake(XCB_MOTION_NOTIFY, 0, x, y); }
bool FakeUser::pressButton(int button) { return fake(XCB_BUTTON_PRESS, std::uint8_t(button)); }
bool FakeUser::releaseButton(int button) { return fake(XCB_BUTTON_RELEASE, std::uint8_t(button)); }
bool FakeUser::click(int button) { return pressButton(button) && releaseButton(button); }

bool FakeUser::clickReaches(std::uint32_t window, int x, int y) {
    if (!isConnected() || window == 0)
        return false;
    // Down from the root, one child at a time: the server names the mapped child under the point
    // whose input shape holds it, as it does when it picks a click's window.
    std::uint32_t parent = m_root;
    for (int depth = 0; depth < 32; ++depth) {
        Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, m_root, parent, std::int16_t(x), std::int16_t(y)),
            nullptr));
        if (!reply || reply->child == XCB_WINDOW_NONE)
            return false;
        if (reply->child == window)
            return true;
        parent = reply->child;
    }
    return false;
}

std::uint32_t FakeUser::atom(const char *name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::uint32_t FakeUser::activeWindow() {
    if (!isConnected())
        return 0;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<std::uint32_t *>(xcb_get_property_value(reply.get()));
}

std::uint32_t FakeUser::inputFocus() {
    if (!isConnected())
        return 0;
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // None (0) and PointerRoot (1) are no window
    return reply && reply->focus > 1 ? reply->focus : 0;
}

bool FakeUser::focusIsIn(std::uint32_t window) {
    std::uint32_t at = inputFocus();
    while (at != 0 && at != m_root) {
        if (at == window)
            return true;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, at), nullptr));
        at = tree ? tree->parent : 0;
    }
    return false;
}

bool FakeUser::activate(std::uint32_t window, std::chrono::milliseconds timeout) {
    if (!isConnected() || window == 0)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // from a pager: the user asked for it
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    const auto deadline = Steady::now() + timeout;
    while (activeWindow() != window || !focusIsIn(window)) {
        if (Steady::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return sync();
}

} // namespace Testing
