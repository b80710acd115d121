#pragma once

#include "Platform/Desktop.h"

#include <QString>
#include <Qt>

#include <cstdint>
#include <optional>
#include <span>

// The key-code table. Shortcuts and the services store key codes by the position of the key on
// an ANSI keyboard layout (18 is the "1" key, 8 the "C" key, 53 Escape); the X11 backend, the hot
// keys, the synthetic keys and the shortcut recorder translate through this one table.
//
// For each key: its X11 keycode on the standard evdev keyboard (the position), the keysym it
// carries on a US layout (how to find the key on another layout: a backend that posts "C" looks
// up the keysym c in the current layout rather than trusting the position), and the Qt key a Qt
// key event reports for it.
namespace KeyCodes {

// The key codes the services name.
inline constexpr std::uint16_t a = 0;
inline constexpr std::uint16_t z = 6;
inline constexpr std::uint16_t c = 8;
inline constexpr std::uint16_t v = 9;
inline constexpr std::uint16_t o = 31;
// The digit keys 1 to 9 in order (5 and 6 are out of code order).
inline constexpr std::uint16_t digits[] = {18, 19, 20, 21, 23, 22, 26, 28, 25};
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t deleteKey = 51; // backspace
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t rightCommand = 54;
inline constexpr std::uint16_t command = 55;
inline constexpr std::uint16_t shift = 56;
inline constexpr std::uint16_t capsLock = 57;
inline constexpr std::uint16_t option = 58;
inline constexpr std::uint16_t control = 59;
inline constexpr std::uint16_t rightShift = 60;
inline constexpr std::uint16_t rightOption = 61;
inline constexpr std::uint16_t rightControl = 62;
inline constexpr std::uint16_t fn = 63;
inline constexpr std::uint16_t forwardDelete = 117;

// Keysym of the key that plays fn when the session names no other. Most PC keyboards never send
// fn to the system, so the X11 backend lets another key stand in for it.
inline constexpr std::uint32_t defaultFnKeysym = 0xffe4; // Control_R
// Environment variable naming the keysym (by its X name, such as "Super_R") that plays fn instead.
inline constexpr const char *fnKeyVariable = "TAVLO_FN_KEY";

// The name texts give a key (one that plays fn, or one refused for it): its name on a PC keyboard
// as Linux desktops show it ("Right Ctrl", "AltGr", "Left Shift", "Enter", "Page Up"), the
// character a key types in capitals ("A", ";"), the X name for any other keysym ("F13"), and the
// keysym in hex when it has no name.
QString keyName(std::uint32_t keysym);

struct Key {
    std::uint16_t keyCode = 0;
    std::uint8_t x11Keycode = 0; // 0: no X11 key (fn, which the backend assigns)
    std::uint32_t keysym = 0;    // 0: none
    int qtKey = 0;               // Qt::Key; 0: none
    bool keypad = false;         // on the numeric keypad (Qt reports it with Qt::KeypadModifier)
    const char *name = "";       // for logs and test output

    bool operator==(const Key &) const = default;
};

// Every key of the table, in key-code order. Each key code, X11 keycode and (keysym, keypad)
// pair occurs once.
std::span<const Key> table();

std::optional<Key> byKeyCode(int keyCode);
std::optional<Key> byX11Keycode(int x11Keycode);
std::optional<Key> byKeysym(std::uint32_t keysym);
// A letter arrives as its upper-case Qt key; keypad keys share Qt keys with the main block and
// differ by the keypad modifier.
std::optional<Key> byQtKey(int qtKey, bool keypad = false);

// The flag a modifier key sets in key events (0 for other keys).
ModifierFlags modifierFlag(std::uint16_t keyCode);

// Hot-key modifier masks and X11 modifier state (the conventional assignment: Alt on Mod1,
// Super on Mod4). Option is Alt, Command is Super.
namespace X11Mask {
inline constexpr std::uint32_t shift = 1 << 0;
inline constexpr std::uint32_t lock = 1 << 1;
inline constexpr std::uint32_t control = 1 << 2;
inline constexpr std::uint32_t mod1 = 1 << 3;
inline constexpr std::uint32_t mod2 = 1 << 4; // usually NumLock
inline constexpr std::uint32_t mod4 = 1 << 6;
} // namespace X11Mask

std::uint32_t x11Modifiers(std::uint32_t hotKeyModifiers);
// The hot-key mask of an X11 state; lock keys and other modifiers are dropped.
std::uint32_t hotKeyModifiersFromX11(std::uint32_t state);
// The hot-key mask of a Qt key event's modifiers (Meta is the Super key on Linux).
std::uint32_t hotKeyModifiersFromQt(Qt::KeyboardModifiers modifiers);
// The hot-key mask of key-event flags.
std::uint32_t hotKeyModifiersFromFlags(ModifierFlags flags);

} // namespace KeyCodes
