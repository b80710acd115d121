#include "Platform/KeyCodes.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

TEST(KeyCodes, EveryLookupColumnIsUnambiguous) {
    std::set<int> keyCodes, x11Keycodes;
    std::set<std::pair<std::uint32_t, bool>> keysyms;
    std::set<std::pair<int, bool>> qtKeys;
    for (const auto &key : KeyCodes::table()) {
        SCOPED_TRACE(key.name);
        EXPECT_TRUE(keyCodes.insert(key.keyCode).second);
        if (key.x11Keycode) {
            EXPECT_TRUE(x11Keycodes.insert(key.x11Keycode).second);
        }
        if (key.keysym) {
            EXPECT_TRUE(keysyms.insert({key.keysym, key.keypad}).second);
        }
        if (key.qtKey) {
            EXPECT_TRUE(qtKeys.insert({key.qtKey, key.keypad}).second);
        }
    }
}

TEST(KeyCodes, EveryKeyIsFoundAgainByEachOfItsCodes) {
    for (const auto &key : KeyCodes::table()) {
        SCOPED_TRACE(key.name);
        EXPECT_EQ(KeyCodes::byKeyCode(key.keyCode), key);
        if (key.x11Keycode) {
            EXPECT_EQ(KeyCodes::byX11Keycode(key.x11Keycode), key);
        }
        if (key.qtKey) {
            EXPECT_EQ(KeyCodes::byQtKey(key.qtKey, key.keypad), key);
        }
        if (key.keysym && !key.keypad) {
            EXPECT_EQ(KeyCodes::byKeysym(key.keysym), key);
        }
    }
}

struct KnownKey {
    int keyCode;
    int x11Keycode;
    std::uint32_t keysym;
    int qtKey;
};

// The keys the services and stored shortcuts name, against the standard PC keyboard.
TEST(KeyCodes, KnownKeys) {
    const KnownKey known[] = {
        {8, 54, 'c', Qt::Key_C},
        {9, 55, 'v', Qt::Key_V},
        {6, 52, 'z', Qt::Key_Z},
        {31, 32, 'o', Qt::Key_O},
        {53, 9, 0xff1b, Qt::Key_Escape},
        {49, 65, ' ', Qt::Key_Space},
        {36, 36, 0xff0d, Qt::Key_Return},
        {48, 23, 0xff09, Qt::Key_Tab},
        {51, 22, 0xff08, Qt::Key_Backspace},
        {117, 119, 0xffff, Qt::Key_Delete},
        {123, 113, 0xff51, Qt::Key_Left},
        {126, 111, 0xff52, Qt::Key_Up},
        {58, 64, 0xffe9, Qt::Key_Alt},
        {62, 105, 0xffe4, 0},
    };
    for (const auto &k : known) {
        SCOPED_TRACE(k.keyCode);
        const auto key = KeyCodes::byKeyCode(k.keyCode);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->x11Keycode, k.x11Keycode);
        EXPECT_EQ(key->keysym, k.keysym);
        EXPECT_EQ(key->qtKey, k.qtKey);
    }
}

TEST(KeyCodes, DigitsOfTheFreeShortcutsAndTheFunctionKeysOfTheRecorder) {
    const int digitCodes[] = {18, 19, 20, 21, 23, 22, 26, 28, 25, 29}; // "1" ... "9", "0"
    for (int i = 0; i < 10; ++i) {
        const char digit = i == 9 ? '0' : char('1' + i);
        EXPECT_EQ(KeyCodes::byKeyCode(digitCodes[i])->keysym, std::uint32_t(digit)) << digit;
        EXPECT_EQ(KeyCodes::byKeyCode(digitCodes[i])->x11Keycode, 10 + i) << digit;
    }
    const int functionCodes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111}; // F1 ... F12
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(KeyCodes::byKeyCode(functionCodes[i])->keysym, 0xffbeu + i) << "F" << i + 1;
        EXPECT_EQ(KeyCodes::byKeyCode(functionCodes[i])->qtKey, Qt::Key_F1 + i) << "F" << i + 1;
    }
}

TEST(KeyCodes, LookupsThatNeedCare) {
    EXPECT_EQ(KeyCodes::byKeysym('C')->keyCode, 8); // a shifted letter is still the C key
    EXPECT_EQ(KeyCodes::byQtKey(Qt::Key_5)->keyCode, 23);
    EXPECT_EQ(KeyCodes::byQtKey(Qt::Key_5, true)->keyCode, 87);
    EXPECT_EQ(KeyCodes::byQtKey(Qt::Key_Enter, true)->keyCode, 76);
    EXPECT_EQ(KeyCodes::byKeysym(KeyCodes::defaultFnKeysym)->keyCode, KeyCodes::rightControl);
    EXPECT_EQ(KeyCodes::byKeyCode(KeyCodes::fn)->x11Keycode, 0); // the backend picks the key that plays fn
    EXPECT_FALSE(KeyCodes::byKeyCode(52));
    EXPECT_FALSE(KeyCodes::byX11Keycode(0));
    EXPECT_FALSE(KeyCodes::byKeysym(0));
}

// Every key is named as a PC keyboard and the Linux desktops name it, never by its X name where
// it has another.
TEST(KeyCodes, KeyNamesAreTheOnesTheUserSees) {
    const std::pair<std::uint32_t, const char *> cases[] = {
        {0xffe4, "Right Ctrl"},
        {0xffe3, "Left Ctrl"},
        {0xffea, "Right Alt"},
        {0xffec, "Right Super"},
        {0xffeb, "Left Super"},
        {0xfe03, "AltGr"},
        {0xffca, "F13"},
        {0xffe9, "Left Alt"},
        {0xffe1, "Left Shift"},
        {0xffe2, "Right Shift"},
        {0xffe5, "Caps Lock"},
        {0xff0d, "Enter"},
        {0xff08, "Backspace"},
        {0xff1b, "Esc"},
        {0xff55, "Page Up"},
        {0xff52, "Up Arrow"},
        {0xff67, "Menu"},
        {' ', "Space"},
        {'a', "A"},
        {';', ";"},
        {0xe4, "\u00c4"}, // adiaeresis
        {0xffb1, "Keypad 1"},
        {0xffab, "Keypad +"},
        {0x1008ff12, "Mute"},
        {0x1008ff2e, "XF86WWW"}, // no name of its own beside the X one
        {0xfe52, "dead_circumflex"},
    };
    for (const auto &[keysym, name] : cases)
        EXPECT_EQ(KeyCodes::keyName(keysym), QString::fromUtf8(name)) << std::hex << keysym;
    EXPECT_EQ(KeyCodes::keyName(KeyCodes::defaultFnKeysym), QStringLiteral("Right Ctrl"));
}

TEST(KeyCodes, ModifierMasksAgreeAcrossX11QtAndEventFlags) {
    struct Case {
        std::uint32_t hotKey;
        std::uint32_t x11;
        Qt::KeyboardModifiers qt;
        ModifierFlags flags;
    };
    const Case cases[] = {
        {HotKeyModifier::option, KeyCodes::X11Mask::mod1, Qt::AltModifier, ModifierFlag::option},
        {HotKeyModifier::command, KeyCodes::X11Mask::mod4, Qt::MetaModifier, ModifierFlag::command},
        {HotKeyModifier::control | HotKeyModifier::shift, KeyCodes::X11Mask::control | KeyCodes::X11Mask::shift,
         Qt::ControlModifier | Qt::ShiftModifier, ModifierFlag::control | ModifierFlag::shift},
        {4864, KeyCodes::X11Mask::mod4 | KeyCodes::X11Mask::shift | KeyCodes::X11Mask::control,
         Qt::MetaModifier | Qt::ShiftModifier | Qt::ControlModifier,
         ModifierFlag::command | ModifierFlag::shift | ModifierFlag::control},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hotKey);
        EXPECT_EQ(KeyCodes::x11Modifiers(c.hotKey), c.x11);
        EXPECT_EQ(KeyCodes::hotKeyModifiersFromX11(c.x11), c.hotKey);
        EXPECT_EQ(KeyCodes::hotKeyModifiersFromQt(c.qt), c.hotKey);
        EXPECT_EQ(KeyCodes::hotKeyModifiersFromFlags(c.flags), c.hotKey);
    }
    // lock keys, NumLock, the keypad and fn are no part of a combination
    EXPECT_EQ(
        KeyCodes::hotKeyModifiersFromX11(KeyCodes::X11Mask::lock | KeyCodes::X11Mask::mod2 | KeyCodes::X11Mask::mod1),
        HotKeyModifier::option);
    EXPECT_EQ(KeyCodes::hotKeyModifiersFromQt(Qt::KeypadModifier | Qt::AltModifier), HotKeyModifier::option);
    EXPECT_EQ(KeyCodes::hotKeyModifiersFromFlags(ModifierFlag::fn | ModifierFlag::capsLock), 0u);
}

} // namespace
