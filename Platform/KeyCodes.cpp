#include "Platform/KeyCodes.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <utility>

namespace KeyCodes {
namespace {

// keysyms of the X protocol used below
constexpr std::uint32_t XK_BackSpace = 0xff08, XK_Tab = 0xff09, XK_Return = 0xff0d, XK_Escape = 0xff1b,
                        XK_Delete = 0xffff, XK_Home = 0xff50, XK_Left = 0xff51, XK_Up = 0xff52, XK_Right = 0xff53,
                        XK_Down = 0xff54, XK_Page_Up = 0xff55, XK_Page_Down = 0xff56, XK_End = 0xff57,
                        XK_Insert = 0xff63, XK_Num_Lock = 0xff7f, XK_KP_Enter = 0xff8d, XK_KP_Multiply = 0xffaa,
                        XK_KP_Add = 0xffab, XK_KP_Subtract = 0xffad, XK_KP_Decimal = 0xffae, XK_KP_Divide = 0xffaf,
                        XK_KP_0 = 0xffb0, XK_KP_Equal = 0xffbd, XK_F1 = 0xffbe, XK_Shift_L = 0xffe1,
                        XK_Shift_R = 0xffe2, XK_Control_L = 0xffe3, XK_Control_R = 0xffe4, XK_Caps_Lock = 0xffe5,
                        XK_Alt_L = 0xffe9, XK_Alt_R = 0xffea, XK_Super_L = 0xffeb, XK_Super_R = 0xffec,
                        XF86_AudioLowerVolume = 0x1008ff11, XF86_AudioMute = 0x1008ff12,
                        XF86_AudioRaiseVolume = 0x1008ff13;

constexpr std::uint32_t XK_F(int n) { return XK_F1 + static_cast<std::uint32_t>(n - 1); }
constexpr std::uint32_t XK_KP(int n) { return XK_KP_0 + static_cast<std::uint32_t>(n); }
constexpr int QtF(int n) { return Qt::Key_F1 + (n - 1); }

// key code, X11 keycode (evdev code + 8), keysym on a US layout, Qt key, keypad, name
constexpr std::array keys{
    Key{0, 38, 'a', Qt::Key_A, false, "A"},
    Key{1, 39, 's', Qt::Key_S, false, "S"},
    Key{2, 40, 'd', Qt::Key_D, false, "D"},
    Key{3, 41, 'f', Qt::Key_F, false, "F"},
    Key{4, 43, 'h', Qt::Key_H, false, "H"},
    Key{5, 42, 'g', Qt::Key_G, false, "G"},
    Key{6, 52, 'z', Qt::Key_Z, false, "Z"},
    Key{7, 53, 'x', Qt::Key_X, false, "X"},
    Key{8, 54, 'c', Qt::Key_C, false, "C"},
    Key{9, 55, 'v', Qt::Key_V, false, "V"},
    Key{10, 94, '<', Qt::Key_Less, false, "ISO section"},
    Key{11, 56, 'b', Qt::Key_B, false, "B"},
    Key{12, 24, 'q', Qt::Key_Q, false, "Q"},
    Key{13, 25, 'w', Qt::Key_W, false, "W"},
    Key{14, 26, 'e', Qt::Key_E, false, "E"},
    Key{15, 27, 'r', Qt::Key_R, false, "R"},
    Key{16, 29, 'y', Qt::Key_Y, false, "Y"},
    Key{17, 28, 't', Qt::Key_T, false, "T"},
    Key{18, 10, '1', Qt::Key_1, false, "1"},
    Key{19, 11, '2', Qt::Key_2, false, "2"},
    Key{20, 12, '3', Qt::Key_3, false, "3"},
    Key{21, 13, '4', Qt::Key_4, false, "4"},
    Key{22, 15, '6', Qt::Key_6, false, "6"},
    Key{23, 14, '5', Qt::Key_5, false, "5"},
    Key{24, 21, '=', Qt::Key_Equal, false, "="},
    Key{25, 18, '9', Qt::Key_9, false, "9"},
    Key{26, 16, '7', Qt::Key_7, false, "7"},
    Key{27, 20, '-', Qt::Key_Minus, false, "-"},
    Key{28, 17, '8', Qt::Key_8, false, "8"},
    Key{29, 19, '0', Qt::Key_0, false, "0"},
    Key{30, 35, ']', Qt::Key_BracketRight, false, "]"},
    Key{31, 32, 'o', Qt::Key_O, false, "O"},
    Key{32, 30, 'u', Qt::Key_U, false, "U"},
    Key{33, 34, '[', Qt::Key_BracketLeft, false, "["},
    Key{34, 31, 'i', Qt::Key_I, false, "I"},
    Key{35, 33, 'p', Qt::Key_P, false, "P"},
    Key{36, 36, XK_Return, Qt::Key_Return, false, "Return"},
    Key{37, 46, 'l', Qt::Key_L, false, "L"},
    Key{38, 44, 'j', Qt::Key_J, false, "J"},
    Key{39, 48, '\'', Qt::Key_Apostrophe, false, "'"},
    Key{40, 45, 'k', Qt::Key_K, false, "K"},
    Key{41, 47, ';', Qt::Key_Semicolon, false, ";"},
    Key{42, 51, '\\', Qt::Key_Backslash, false, "\\"},
    Key{43, 59, ',', Qt::Key_Comma, false, ","},
    Key{44, 61, '/', Qt::Key_Slash, false, "/"},
    Key{45, 57, 'n', Qt::Key_N, false, "N"},
    Key{46, 58, 'm', Qt::Key_M, false, "M"},
    Key{47, 60, '.', Qt::Key_Period, false, "."},
    Key{48, 23, XK_Tab, Qt::Key_Tab, false, "Tab"},
    Key{49, 65, ' ', Qt::Key_Space, false, "Space"},
    Key{50, 49, '`', Qt::Key_QuoteLeft, false, "`"},
    Key{51, 22, XK_BackSpace, Qt::Key_Backspace, false, "Delete"},
    Key{53, 9, XK_Escape, Qt::Key_Escape, false, "Escape"},
    Key{54, 134, XK_Super_R, Qt::Key_Super_R, false, "Right Command"},
    Key{55, 133, XK_Super_L, Qt::Key_Super_L, false, "Command"},
    Key{56, 50, XK_Shift_L, Qt::Key_Shift, false, "Shift"},
    Key{57, 66, XK_Caps_Lock, Qt::Key_CapsLock, false, "Caps Lock"},
    Key{58, 64, XK_Alt_L, Qt::Key_Alt, false, "Option"},
    Key{59, 37, XK_Control_L, Qt::Key_Control, false, "Control"},
    Key{60, 62, XK_Shift_R, 0, false, "Right Shift"},
    Key{61, 108, XK_Alt_R, Qt::Key_AltGr, false, "Right Option"},
    Key{62, 105, XK_Control_R, 0, false, "Right Control"},
    Key{63, 0, 0, 0, false, "fn"},
    Key{64, 195, XK_F(17), QtF(17), false, "F17"},
    Key{65, 91, XK_KP_Decimal, Qt::Key_Period, true, "Keypad ."},
    Key{67, 63, XK_KP_Multiply, Qt::Key_Asterisk, true, "Keypad *"},
    Key{69, 86, XK_KP_Add, Qt::Key_Plus, true, "Keypad +"},
    Key{71, 77, XK_Num_Lock, Qt::Key_NumLock, true, "Keypad Clear"},
    Key{72, 123, XF86_AudioRaiseVolume, Qt::Key_VolumeUp, false, "Volume Up"},
    Key{73, 122, XF86_AudioLowerVolume, Qt::Key_VolumeDown, false, "Volume Down"},
    Key{74, 121, XF86_AudioMute, Qt::Key_VolumeMute, false, "Mute"},
    Key{75, 106, XK_KP_Divide, Qt::Key_Slash, true, "Keypad /"},
    Key{76, 104, XK_KP_Enter, Qt::Key_Enter, true, "Keypad Enter"},
    Key{78, 82, XK_KP_Subtract, Qt::Key_Minus, true, "Keypad -"},
    Key{79, 196, XK_F(18), QtF(18), false, "F18"},
    Key{80, 197, XK_F(19), QtF(19), false, "F19"},
    Key{81, 125, XK_KP_Equal, Qt::Key_Equal, true, "Keypad ="},
    Key{82, 90, XK_KP(0), Qt::Key_0, true, "Keypad 0"},
    Key{83, 87, XK_KP(1), Qt::Key_1, true, "Keypad 1"},
    Key{84, 88, XK_KP(2), Qt::Key_2, true, "Keypad 2"},
    Key{85, 89, XK_KP(3), Qt::Key_3, true, "Keypad 3"},
    Key{86, 83, XK_KP(4), Qt::Key_4, true, "Keypad 4"},
    Key{87, 84, XK_KP(5), Qt::Key_5, true, "Keypad 5"},
    Key{88, 85, XK_KP(6), Qt::Key_6, true, "Keypad 6"},
    Key{89, 79, XK_KP(7), Qt::Key_7, true, "Keypad 7"},
    Key{90, 198, XK_F(20), QtF(20), false, "F20"},
    Key{91, 80, XK_KP(8), Qt::Key_8, true, "Keypad 8"},
    Key{92, 81, XK_KP(9), Qt::Key_9, true, "Keypad 9"},
    Key{96, 71, XK_F(5), QtF(5), false, "F5"},
    Key{97, 72, XK_F(6), QtF(6), false, "F6"},
    Key{98, 73, XK_F(7), QtF(7), false, "F7"},
    Key{99, 69, XK_F(3), QtF(3), false, "F3"},
    Key{100, 74, XK_F(8), QtF(8), false, "F8"},
    Key{101, 75, XK_F(9), QtF(9), false, "F9"},
    Key{103, 95, XK_F(11), QtF(11), false, "F11"},
    Key{105, 191, XK_F(13), QtF(13), false, "F13"},
    Key{106, 194, XK_F(16), QtF(16), false, "F16"},
    Key{107, 192, XK_F(14), QtF(14), false, "F14"},
    Key{109, 76, XK_F(10), QtF(10), false, "F10"},
    Key{111, 96, XK_F(12), QtF(12), false, "F12"},
    Key{113, 193, XK_F(15), QtF(15), false, "F15"},
    Key{114, 118, XK_Insert, Qt::Key_Insert, false, "Help"}, // the Insert position on PC keyboards
    Key{115, 110, XK_Home, Qt::Key_Home, false, "Home"},
    Key{116, 112, XK_Page_Up, Qt::Key_PageUp, false, "Page Up"},
    Key{117, 119, XK_Delete, Qt::Key_Delete, false, "Forward Delete"},
    Key{118, 70, XK_F(4), QtF(4), false, "F4"},
    Key{119, 115, XK_End, Qt::Key_End, false, "End"},
    Key{120, 68, XK_F(2), QtF(2), false, "F2"},
    Key{121, 117, XK_Page_Down, Qt::Key_PageDown, false, "Page Down"},
    Key{122, 67, XK_F(1), QtF(1), false, "F1"},
    Key{123, 113, XK_Left, Qt::Key_Left, false, "Left"},
    Key{124, 114, XK_Right, Qt::Key_Right, false, "Right"},
    Key{125, 116, XK_Down, Qt::Key_Down, false, "Down"},
    Key{126, 111, XK_Up, Qt::Key_Up, false, "Up"},
};

template <typename Pred> std::optional<Key> find(Pred pred) {
    const auto it = std::find_if(keys.begin(), keys.end(), pred);
    if (it == keys.end())
        return std::nullopt;
    return *it;
}

} // namespace

std::span<const Key> table() { return keys; }

QString keyName(std::uint32_t keysym) {
    constexpr std::uint32_t XK_ISO_Level3_Shift = 0xfe03, XK_space = 0x20, XK_Print = 0xff61, XK_Pause = 0xff13,
                            XK_Scroll_Lock = 0xff14, XK_Menu = 0xff67, XK_KP_Space = 0xff80;
    // The names the keys carry on a PC keyboard, as Linux desktops show them.
    static constexpr std::pair<std::uint32_t, const char *> names[] = {
        {XK_Control_R, "Right Ctrl"},
        {XK_Control_L, "Left Ctrl"},
        {XK_Alt_R, "Right Alt"},
        {XK_Super_R, "Right Super"},
        {XK_Alt_L, "Left Alt"},
        {XK_Super_L, "Left Super"},
        {XK_ISO_Level3_Shift, "AltGr"},
        {XK_Shift_L, "Left Shift"},
        {XK_Shift_R, "Right Shift"},
        {XK_Caps_Lock, "Caps Lock"},
        {XK_Num_Lock, "Num Lock"},
        {XK_Scroll_Lock, "Scroll Lock"},
        {XK_Return, "Enter"},
        {XK_KP_Enter, "Keypad Enter"},
        {XK_BackSpace, "Backspace"},
        {XK_Delete, "Delete"},
        {XK_Insert, "Insert"},
        {XK_Tab, "Tab"},
        {XK_Escape, "Esc"},
        {XK_space, "Space"},
        {XK_Home, "Home"},
        {XK_End, "End"},
        {XK_Page_Up, "Page Up"},
        {XK_Page_Down, "Page Down"},
        {XK_Left, "Left Arrow"},
        {XK_Right, "Right Arrow"},
        {XK_Up, "Up Arrow"},
        {XK_Down, "Down Arrow"},
        {XK_Print, "Print Screen"},
        {XK_Pause, "Pause"},
        {XK_Menu, "Menu"},
        {XF86_AudioMute, "Mute"},
        {XF86_AudioLowerVolume, "Volume Down"},
        {XF86_AudioRaiseVolume, "Volume Up"},
    };
    for (const auto &[sym, name] : names) {
        if (sym == keysym)
            return QString::fromLatin1(name);
    }
    const auto printable = [](std::uint32_t sym) -> QString {
        const char32_t character = xkb_keysym_to_utf32(sym);
        if (character <= 0x20)
            return {};
        const QString text = QString::fromUcs4(&character, 1);
        return text.at(0).isPrint() ? text : QString();
    };
    // the keypad's digits and operators, by the character they type
    if (keysym >= XK_KP_Space && keysym <= XK_KP_Equal) {
        if (const QString text = printable(keysym); !text.isEmpty())
            return QStringLiteral("Keypad ") + text;
    }
    // A key that types a character is named by it, in capitals as the key shows it ("A", "Ä", ";").
    if (const QString text = printable(xkb_keysym_to_upper(keysym)); !text.isEmpty())
        return text;
    char name[64];
    if (xkb_keysym_get_name(keysym, name, sizeof name) > 0 && name[0] != '\0')
        return QString::fromLatin1(name);
    return QStringLiteral("0x%1").arg(keysym, 0, 16);
}

std::optional<Key> byKeyCode(int keyCode) {
    return find([&](const Key &k) { return k.keyCode == keyCode; });
}

std::optional<Key> byX11Keycode(int x11Keycode) {
    if (x11Keycode <= 0)
        return std::nullopt;
    return find([&](const Key &k) { return k.x11Keycode == x11Keycode; });
}

std::optional<Key> byKeysym(std::uint32_t keysym) {
    if (keysym == 0)
        return std::nullopt;
    // Latin letters come as either case; the table holds the lower-case keysym
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    return find([&](const Key &k) { return k.keysym == keysym; });
}

std::optional<Key> byQtKey(int qtKey, bool keypad) {
    if (qtKey == 0)
        return std::nullopt;
    return find([&](const Key &k) { return k.qtKey == qtKey && k.keypad == keypad; });
}

ModifierFlags modifierFlag(std::uint16_t keyCode) {
    switch (keyCode) {
    case shift:
    case rightShift:
        return ModifierFlag::shift;
    case control:
    case rightControl:
        return ModifierFlag::control;
    case option:
    case rightOption:
        return ModifierFlag::option;
    case command:
    case rightCommand:
        return ModifierFlag::command;
    case capsLock:
        return ModifierFlag::capsLock;
    case fn:
        return ModifierFlag::fn;
    default:
        return 0;
    }
}

std::uint32_t x11Modifiers(std::uint32_t hotKeyModifiers) {
    std::uint32_t state = 0;
    if (hotKeyModifiers & HotKeyModifier::shift)
        state |= X11Mask::shift;
    if (hotKeyModifiers & HotKeyModifier::control)
        state |= X11Mask::control;
    if (hotKeyModifiers & HotKeyModifier::option)
        state |= X11Mask::mod1;
    if (hotKeyModifiers & HotKeyModifier::command)
        state |= X11Mask::mod4;
    return state;
}

std::uint32_t hotKeyModifiersFromX11(std::uint32_t state) {
    std::uint32_t mask = 0;
    if (state & X11Mask::shift)
        mask |= HotKeyModifier::shift;
    if (state & X11Mask::control)
        mask |= HotKeyModifier::control;
    if (state & X11Mask::mod1)
        mask |= HotKeyModifier::option;
    if (state & X11Mask::mod4)
        mask |= HotKeyModifier::command;
    return mask;
}

std::uint32_t hotKeyModifiersFromQt(Qt::KeyboardModifiers modifiers) {
    std::uint32_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= HotKeyModifier::shift;
    if (modifiers & Qt::ControlModifier)
        mask |= HotKeyModifier::control;
    if (modifiers & Qt::AltModifier)
        mask |= HotKeyModifier::option;
    if (modifiers & Qt::MetaModifier)
        mask |= HotKeyModifier::command;
    return mask;
}

std::uint32_t hotKeyModifiersFromFlags(ModifierFlags flags) {
    std::uint32_t mask = 0;
    if (flags & ModifierFlag::shift)
        mask |= HotKeyModifier::shift;
    if (flags & ModifierFlag::control)
        mask |= HotKeyModifier::control;
    if (flags & ModifierFlag::option)
        mask |= HotKeyModifier::option;
    if (flags & ModifierFlag::command)
        mask |= HotKeyModifier::command;
    return mask;
}

} // namespace KeyCodes
