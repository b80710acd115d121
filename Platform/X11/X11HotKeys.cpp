#include "Platform/X11/X11HotKeys.h"

#include "Platform/KeyCodes.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11Input.h"

#include <algorithm>

X11HotKeys::X11HotKeys(X11Connection &connection, X11Input &input) : m_connection(connection), m_input(input) {
    m_coreListener = m_connection.addListener(X11Connection::EventKind::core, [this](const xcb_generic_event_t &event) {
        if ((event.response_type & 0x7f) != XCB_KEY_PRESS)
            return;
        const auto &press = reinterpret_cast<const xcb_key_press_event_t &>(event);
        onKeyPress(press.detail, press.state);
    });
}

X11HotKeys::~X11HotKeys() {
    m_connection.removeListener(m_coreListener);
    for (const auto &[ref, registration] : m_registrations)
        ungrab(registration);
    m_registrations.clear();
    updateWatch();
    m_connection.flush();
}

bool X11HotKeys::installHotKeyHandler(Handler handler) {
    m_handler = std::move(handler);
    return !m_connection.isBroken();
}

std::optional<HotKeys::Ref> X11HotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id) {
    if (m_connection.isBroken())
        return std::nullopt;
    // Stored shortcuts name positions.
    const auto key = KeyCodes::byKeyCode(int(std::min<std::uint32_t>(keyCode, 0xffff)));
    if (!key || key->x11Keycode == 0)
        return std::nullopt;
    std::uint16_t mask = 0;
    if (modifiers & HotKeyModifier::shift)
        mask |= KeyCodes::X11Mask::shift;
    if (modifiers & HotKeyModifier::control)
        mask |= KeyCodes::X11Mask::control;
    if (modifiers & HotKeyModifier::option)
        mask |= m_input.optionMask() ? m_input.optionMask() : std::uint16_t(KeyCodes::X11Mask::mod1);
    if (modifiers & HotKeyModifier::command)
        mask |= m_input.commandMask() ? m_input.commandMask() : std::uint16_t(KeyCodes::X11Mask::mod4);
    // X lets a client grab the same combination twice: refuse it here.
    for (const auto &[ref, registration] : m_registrations) {
        if (registration.keycode == key->x11Keycode && registration.modifiers == mask)
            return std::nullopt;
    }

    Registration registration{.keycode = key->x11Keycode, .modifiers = mask, .id = id, .grabbed = {}};
    const std::uint16_t lock = KeyCodes::X11Mask::lock;
    const std::uint16_t numLock = m_input.numLockMask();
    std::vector<std::uint16_t> variants{mask, std::uint16_t(mask | lock)};
    if (numLock) {
        variants.push_back(std::uint16_t(mask | numLock));
        variants.push_back(std::uint16_t(mask | lock | numLock));
    }
    for (const std::uint16_t variant : variants) {
        if (std::find(registration.grabbed.begin(), registration.grabbed.end(), variant) != registration.grabbed.end())
            continue;
        const bool ok =
            m_connection.check(xcb_grab_key_checked(m_connection.xcb(), 1, m_connection.root(), variant,
                                                    registration.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (!ok) {
            // Taken by another client (BadAccess): leave nothing of ours behind.
            ungrab(registration);
            m_connection.flush();
            return std::nullopt;
        }
        registration.grabbed.push_back(variant);
    }
    const Ref ref = m_nextRef++;
    m_registrations.emplace(ref, std::move(registration));
    updateWatch();
    return ref;
}

void X11HotKeys::unregisterHotKey(Ref ref) {
    const auto it = m_registrations.find(ref);
    if (it == m_registrations.end())
        return;
    ungrab(it->second);
    m_registrations.erase(it);
    m_connection.flush();
    updateWatch();
}

void X11HotKeys::ungrab(const Registration &registration) {
    for (const std::uint16_t variant : registration.grabbed)
        xcb_ungrab_key(m_connection.xcb(), registration.keycode, m_connection.root(), variant);
}

void X11HotKeys::updateWatch() {
    // The releases end the auto-repeat guard (X11Input's key watch, which also follows the ones
    // the server sends through our grab in place of raw ones); only asked for while keys are grabbed.
    if (!m_registrations.empty() && m_watch == 0 && m_input.hasRawEvents()) {
        m_watch = m_input.watchRawKeys([this](std::uint8_t keycode, bool down) {
            if (!down)
                m_fired.erase(keycode);
        });
    } else if (m_registrations.empty() && m_watch != 0) {
        m_input.unwatchRawKeys(m_watch);
        m_watch = 0;
        m_fired.clear();
    }
}

void X11HotKeys::onKeyPress(std::uint8_t keycode, std::uint16_t state) {
    const std::uint16_t mods = std::uint16_t(state & 0xff & ~(KeyCodes::X11Mask::lock | m_input.numLockMask()));
    const auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const auto &entry) {
        return entry.second.keycode == keycode && entry.second.modifiers == mods;
    });
    if (it == m_registrations.end())
        return;
    // The passive grab turned active and holds the keyboard until the release: let it go before
    // anything is posted.
    xcb_ungrab_keyboard(m_connection.xcb(), XCB_CURRENT_TIME);
    // The application saw the Alt (or Super) go down but not the key we took: released before
    // that key, it would be a modifier pressed alone (KDE then moves the focus to its menu). A
    // release while the grab held went to us; one after the ungrab reaches the application after
    // the masking key, which goes out with it.
    if (mods & (m_input.optionMask() | m_input.commandMask()))
        m_input.maskLoneModifier();
    m_connection.flush();
    if (m_watch != 0) {
        if (m_fired.contains(keycode))
            return; // auto-repeat of a press that fired
        m_fired.insert(keycode);
    }
    const HotKeyID id = it->second.id;
    if (m_handler) {
        const Handler handler = m_handler;
        handler(id);
    }
}
