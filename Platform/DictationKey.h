#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// Which key may play fn. The key is observed, not grabbed: it still reaches the focused
// application and repeats while held, so only keys that do nothing alone may play it.
namespace DictationKey {

// Right Ctrl, Right Alt (and AltGr), Right Super, Left Ctrl, Left Alt, Left Super, F13-F24.
std::span<const std::uint32_t> allowed();
bool isAllowed(std::uint32_t keysym);

// Why `keysym` can't be the dictation key, in one line; none when it can.
std::optional<QString> refusal(std::uint32_t keysym);

// The key by its X name ("Super_R"), as it is stored and as $TAVLO_FN_KEY names it; none for a
// name that is no key.
std::optional<std::uint32_t> fromName(const QString &name);
QString nameOf(std::uint32_t keysym);

// The stored key read tolerantly: missing, unknown or not allowed is Right Ctrl.
std::uint32_t fromStored(const std::optional<QString> &stored);

} // namespace DictationKey
