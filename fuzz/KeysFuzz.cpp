// Key codes, keysyms and shortcuts from outside (the settings file, the X server, TAVLO_FN_KEY):
// every lookup finds the key it was asked for, names are whole text, a shortcut's modifiers go
// to X11 and back unchanged, and a stored dictation key is one that may play fn and is stored
// again as itself.
#include "Base/Json.h"
#include "Platform/DictationKey.h"
#include "Platform/KeyCodes.h"
#include "TransformKit/Shortcut.h"
#include "fuzz/FuzzCheck.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size >= 8) {
        std::int32_t a;
        std::uint32_t b;
        std::memcpy(&a, data, 4);
        std::memcpy(&b, data + 4, 4);
        if (const auto key = KeyCodes::byKeyCode(a))
            fuzzCheck(key->keyCode == a, "a key code finds its key");
        if (const auto key = KeyCodes::byX11Keycode(a))
            fuzzCheck(key->x11Keycode == a, "an X11 keycode finds its key");
        if (const auto key = KeyCodes::byKeysym(b)) // a Latin letter in either case
            fuzzCheck(key->keysym == (b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b), "a keysym finds its key");
        if (const auto key = KeyCodes::byQtKey(a, b & 1))
            fuzzCheck(key->qtKey == a && key->keypad == bool(b & 1), "a Qt key finds its key");
        const QString name = KeyCodes::keyName(b);
        fuzzCheck(!name.isEmpty() && !hasLoneSurrogate(name), "a key has a name", name);
        const std::uint32_t mask =
            b & std::uint32_t(Shortcut::command | Shortcut::shift | Shortcut::option | Shortcut::control);
        fuzzCheck(KeyCodes::hotKeyModifiersFromX11(KeyCodes::x11Modifiers(mask)) == mask,
                  "a shortcut's modifiers go to X11 and back");
    }
    // A key's X name is a word; Tavlo.conf may hold anything.
    if (size <= 64) {
        const QString stored = QString::fromUtf8(fuzzBytes(data, size));
        const std::uint32_t keysym = DictationKey::fromStored(stored);
        fuzzCheck(DictationKey::isAllowed(keysym) && !DictationKey::refusal(keysym),
                  "a stored dictation key may play fn", stored);
        const QString name = DictationKey::nameOf(keysym);
        fuzzCheck(DictationKey::fromStored(name) == keysym, "a dictation key is stored again as itself", name);
        if (const std::optional<std::uint32_t> named = DictationKey::fromName(stored))
            fuzzCheck(DictationKey::isAllowed(*named) == !DictationKey::refusal(*named),
                      "a key is refused exactly when it may not play fn", stored);
    }
    const std::optional<QJsonObject> object = Json::parseObject(fuzzBytes(data, size));
    if (!object)
        return 0;
    QString error;
    const std::optional<Shortcut> shortcut = Shortcut::fromJson(*object, &error, QStringLiteral("shortcut"));
    if (!shortcut) {
        fuzzCheck(!error.isEmpty(), "a refused shortcut says why");
        return 0;
    }
    const std::optional<QJsonObject> reread = Json::parseObject(Json::toPrettyBytes(shortcut->toJson()));
    fuzzCheck(reread && Shortcut::fromJson(*reread) == shortcut, "a written shortcut reads back unchanged");
    const QString display = shortcut->display();
    fuzzCheck(display.isEmpty() ? shortcut->key.isEmpty() : display.endsWith(shortcut->key),
              "a shortcut shows its key last", display);
    return 0;
}
