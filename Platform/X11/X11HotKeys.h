#pragma once

#include "Platform/Desktop.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class X11Connection;
class X11Input;

// Global hot keys as passive key grabs on the root window. A combination is grabbed four times,
// with and without Lock and NumLock, so the lock keys don't hide it. A press takes the keyboard
// until the key's release: the grab is let go at once, before the handler runs, so what the
// handler posts goes to the focused window and not back to us.
// `input` (for the modifier map and the key releases) must outlive it.
class X11HotKeys final : public HotKeys {
public:
    X11HotKeys(X11Connection &connection, X11Input &input);
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys &) = delete;
    X11HotKeys &operator=(const X11HotKeys &) = delete;

    bool installHotKeyHandler(Handler handler) override;
    std::optional<Ref> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id) override;
    void unregisterHotKey(Ref ref) override;

private:
    struct Registration {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        HotKeyID id;
        std::vector<std::uint16_t> grabbed;
    };

    void onKeyPress(std::uint8_t keycode, std::uint16_t state);
    void ungrab(const Registration &registration);
    void updateWatch();

    X11Connection &m_connection;
    X11Input &m_input;
    Handler m_handler;
    Ref m_nextRef = 1;
    std::map<Ref, Registration> m_registrations;
    // Keys whose press fired and that haven't been released since: their auto-repeat is ignored.
    std::set<std::uint8_t> m_fired;
    std::uint64_t m_coreListener = 0;
    std::uint64_t m_watch = 0;
};
