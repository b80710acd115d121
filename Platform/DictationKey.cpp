#include "Platform/DictationKey.h"

#include "Platform/KeyCodes.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace DictationKey {

namespace {
constexpr std::array<std::uint32_t, 19> allowedKeysyms = {
    XKB_KEY_Control_R, XKB_KEY_Alt_R,     XKB_KEY_ISO_Level3_Shift,
    XKB_KEY_Super_R,   XKB_KEY_Control_L, XKB_KEY_Alt_L,
    XKB_KEY_Super_L,   XKB_KEY_F13,       XKB_KEY_F14,
    XKB_KEY_F15,       XKB_KEY_F16,       XKB_KEY_F17,
    XKB_KEY_F18,       XKB_KEY_F19,       XKB_KEY_F20,
    XKB_KEY_F21,       XKB_KEY_F22,       XKB_KEY_F23,
    XKB_KEY_F24,
};
} // namespace

std::span<const std::uint32_t> allowed() { return allowedKeysyms; }

bool isAllowed(std::uint32_t keysym) {
    return std::find(allowedKeysyms.begin(), allowedKeysyms.end(), keysym) != allowedKeysyms.end();
}

std::optional<QString> refusal(std::uint32_t keysym) {
    if (isAllowed(keysym))
        return std::nullopt;
    return u"%1 does something when pressed alone: choose Right Ctrl, Right Alt, Right Super, Left Ctrl, "
           u"Left Alt, Left Super or F13-F24."_s.arg(KeyCodes::keyName(keysym));
}

std::optional<std::uint32_t> fromName(const QString &name) {
    const QByteArray bytes = name.trimmed().toLatin1();
    if (bytes.isEmpty())
        return std::nullopt;
    const xkb_keysym_t keysym = xkb_keysym_from_name(bytes.constData(), XKB_KEYSYM_NO_FLAGS);
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    return keysym;
}

QString nameOf(std::uint32_t keysym) {
    char name[64] = {};
    if (xkb_keysym_get_name(keysym, name, sizeof name) > 0 && name[0] != '\0')
        return QString::fromLatin1(name);
    return u"0x%1"_s.arg(keysym, 0, 16);
}

std::uint32_t fromStored(const std::optional<QString> &stored) {
    if (!stored)
        return KeyCodes::defaultFnKeysym;
    const std::optional<std::uint32_t> keysym = fromName(*stored);
    return keysym && isAllowed(*keysym) ? *keysym : KeyCodes::defaultFnKeysym;
}

} // namespace DictationKey
