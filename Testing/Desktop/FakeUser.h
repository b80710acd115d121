#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace Testing {

// The user's hands in the private desktop: a connection of its own that presses keys, moves the
// pointer and clicks through XTest, and activates windows as a pager would. Every action returns
// once the server has handled it (a round trip after each request), so what it caused has
// happened when the call returns.
class FakeUser {
public:
    using Keysym = std::uint32_t;

    // Connects to `display` (e.g. ":12"). Check isConnected().
    explicit FakeUser(const QString &display);
    ~FakeUser();
    FakeUser(const FakeUser &) = delete;
    FakeUser &operator=(const FakeUser &) = delete;

    bool isConnected() const;

    // Keys by keysym in the current keyboard mapping (read again for every key, so layout changes
    // count). A keysym the keyboard lacks is bound to a spare keycode for the press. False when
    // there is no key for it.
    bool press(Keysym keysym);
    bool release(Keysym keysym);
    bool tap(Keysym keysym);
    // Presses `modifiers` in order, taps `key`, releases them in reverse.
    bool chord(const std::vector<Keysym> &modifiers, Keysym key);
    // Types each character, with Shift where the layout needs it.
    bool type(const QString &text);
    // The keycode that produces `keysym` in the first two levels of the current mapping.
    std::optional<std::uint8_t> keycodeOf(Keysym keysym);
    // Presses a key by its keycode (positions, independent of the layout).
    bool pressKeycode(std::uint8_t keycode);
    bool releaseKeycode(std::uint8_t keycode);
    // The key sent as a keyboard sends it: flushed, not waited for. For timing what a key causes
    // from the moment it leaves the hand; what it caused may not have happened on return.
    bool sendKeycode(std::uint8_t keycode, bool down);

    bool movePointer(int x, int y);
    bool pressButton(int button = 1);
    bool releaseButton(int button = 1);
    bool click(int button = 1);
    // Whether a click at (x, y) on the root would now go to `window` or a window inside it: the
    // server's pick, input shapes (and the window manager's frames) counted. A window that is
    // mapped may not take clicks yet: the window manager shapes its frame a moment later.
    bool clickReaches(std::uint32_t window, int x, int y);

    // Asks the window manager to activate `window` (the EWMH message a pager sends) and waits
    // until it is the active window and holds the X input focus: the window manager sets the
    // property and the focus one after the other, and a key goes where the focus is.
    bool activate(std::uint32_t window, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::uint32_t activeWindow();
    // Gives `window` the input focus straight away, as a program does to its own window (the
    // window manager isn't asked), once the server has done it.
    bool setInputFocus(std::uint32_t window);
    // The window with the X input focus (0 when there is none or it can't be read).
    std::uint32_t inputFocus();
    // Whether the input focus is on `window` or a window inside it.
    bool focusIsIn(std::uint32_t window);

    // A round trip: everything sent so far has been handled.
    bool sync();

private:
    bool fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0);
    struct Key {
        std::uint8_t keycode = 0;
        bool shift = false;
    };
    std::optional<Key> find(Keysym keysym);
    std::optional<Key> bind(Keysym keysym);
    void unbind(Keysym keysym);
    std::uint32_t atom(const char *name);

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_minKeycode = 8;
    std::uint8_t m_maxKeycode = 255;
    // Keysyms bound to spare keycodes while pressed.
    std::map<Keysym, std::uint8_t> m_bound;
};

} // namespace Testing
